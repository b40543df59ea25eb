// Fontconfig keeps caches for the life of the process, which the leak checker
// reports at exit; they are not the program's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
