// The settings jemalloc reads at its start (its documented malloc_conf symbol).
//
// Why jemalloc: the two hunspell dictionaries are some 410,000 small
// allocations (an entry per word and its flags), 16 MB asked for. The C
// library's allocator puts a header on each and rounds it up to 16 bytes:
// 22.6 MB of heap. jemalloc's size classes carry no header: about 5 MB less
// resident, and the dictionaries load in 0.11 s instead of 0.18 s.
//
// One arena: the programs allocate on one thread mostly, and every arena
// keeps pages of its own. Freed pages go back to the system at once (no
// decay), so memory a correction used is not kept while nothing happens: the
// purging that decay leaves for later runs only on the next allocation, which
// an idle program may not make for hours, and no background thread is wanted.
//
// The tray program also goes without per-thread caches: it allocates a little
// at a time on several threads (Qt's, GLib's, the keyboard monitor's), and
// each thread's cache kept freed blocks for that thread alone, some 0.45 MB
// in all; the converter, which allocates fast on one thread, keeps its cache.
extern "C" {
// NOLINTNEXTLINE: the name and type are jemalloc's.
const char* malloc_conf =
    "narenas:1,dirty_decay_ms:0,muzzy_decay_ms:0"
#if KORAVEL_RESIDENT_PROGRAM
    ",tcache:false"
#endif
    ;
}
