// The settings jemalloc reads at its start (its documented malloc_conf symbol).
//
// Why jemalloc: a hunspell dictionary is some 400,000 small allocations (an
// entry per word and its flags). The C library's allocator puts a header on
// each and rounds it up to 16 bytes, about a third more than hunspell asks
// for; jemalloc's size classes carry no header, which keeps both dictionaries
// some 5 MB smaller and loads them faster.
//
// One arena: the programs allocate on one thread mostly, and every arena
// keeps pages of its own. Freed pages go back to the system at once (no
// decay), so memory a correction used is not kept while nothing happens: the
// purging that decay leaves for later runs only on the next allocation, which
// an idle program may not make for hours, and no background thread is wanted.
extern "C" {
// NOLINTNEXTLINE: the name and type are jemalloc's.
const char* malloc_conf = "narenas:1,dirty_decay_ms:0,muzzy_decay_ms:0";
}
