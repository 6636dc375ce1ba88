// The line arena: one reservation of address space, used from its start for each line.
#include "vx_line_arena.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "libvx.h"

extern "C" void __real_free(void *p);
extern "C" void __wrap_free(void *p);

// The programs built for allocation-failure injection define this to true, so that each of
// their records is a malloc that can be made to fail.
extern "C" __attribute__((weak)) bool vx_line_arena_forbidden(void) {
    return false;
}

namespace vx_arena {

s_state g_state = {};

} // namespace vx_arena

namespace {

using namespace vx_arena;

// The part of the arena every line reuses: past it, a reset returns the pages to the system
// and a line makes them ahead as it grows.
constexpr size_t k_kept = size_t{4} << 20;

enum class t_setup { not_tried, tried };
t_setup g_setup = t_setup::not_tried;
// Read once when the arena is reserved (a function-local static would need the C++ runtime's
// guard, and with it libstdc++ at every start-up).
size_t g_page = 4096;

// Past the part every line reuses, a line is large (a long generated script, a big file
// given to the parse driver): there the pages are made ahead in steps of this size, one
// system call for each step instead of a page fault for each page.
constexpr size_t k_populate_step = size_t{512} << 10;

// Moves the limit of free bumping past `needed` (bytes from the start), making the pages
// of each step at once where the system can; false when the reservation is exhausted.
bool extend_limit(size_t needed) {
    if (needed > k_reserved)
        return false;
    while (g_state.limit < needed) {
        const size_t step = k_reserved - g_state.limit < k_populate_step
                                ? k_reserved - g_state.limit
                                : k_populate_step;
#if defined(MADV_POPULATE_WRITE)
        // Only a hint: a refusal (an older kernel) leaves the pages to be made on first touch.
        (void)madvise(g_state.base + g_state.limit, step, MADV_POPULATE_WRITE);
#endif
        g_state.limit += step;
    }
    return true;
}

// Reserves the address space at the first record; once refused (or forbidden), never again.
bool arena_ready(void) {
    if (g_state.ready)
        return true;
#if !defined(VX_NO_LINE_ARENA)
    if (g_setup == t_setup::not_tried) {
        g_setup = t_setup::tried;
        if (!vx_line_arena_forbidden()) {
            void *p = mmap(nullptr, k_reserved, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p != MAP_FAILED) {
                g_page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
                g_state.base = static_cast<char *>(p);
                g_state.ready = true;
                g_state.limit = k_kept;
            }
        }
    }
#endif
    return g_state.ready;
}

// Returns the pages from `from` on to the system (they read as zero again); clears them by
// hand when that is refused.
void give_back(char *from, size_t n) {
    const size_t skip = (g_page - reinterpret_cast<uintptr_t>(from) % g_page) % g_page;
    if (n > skip && madvise(from + skip, n - skip, MADV_DONTNEED) == 0)
        n = skip;
    memset(from, 0, n);
}

} // namespace

void *vx_arena::alloc_slow(size_t n) {
    // The first record of the process reserves the arena; then the fast path takes it.
    if (!g_state.ready && g_setup == t_setup::not_tried && arena_ready())
        return vx_line_alloc(n);
    const size_t rounded = (n + 7) & ~size_t{7};
    if (g_state.ready && rounded >= n && rounded <= k_reserved - g_state.used &&
        extend_limit(g_state.used + rounded))
        return vx_line_alloc(n);
    return vx_calloc(1, n);
}

// A line's text slabs grow from the first size to the largest (or the size of a longer
// string): a short line then has little to clear at the reset. What a slab has left when
// the next one starts stays unused until the reset.
constexpr size_t k_first_text_slab = 256;
constexpr size_t k_largest_text_slab = 4096;
size_t g_next_text_slab = k_first_text_slab;

void *vx_arena::alloc_text_slow(size_t n) {
    if (arena_ready()) {
        const size_t slab = n > g_next_text_slab ? n : g_next_text_slab;
        if (g_next_text_slab < k_largest_text_slab)
            g_next_text_slab *= 2;
        auto *start = static_cast<char *>(slab >= n ? vx_line_alloc(slab) : nullptr);
        if (start != nullptr && vx_line_owns(start)) {
            g_state.text_next = start + n;
            g_state.text_end = start + slab;
            return start;
        }
        free(start);
    }
    return malloc(n);
}

// Not from the arena (or too large to keep): the C library's. Arena memory of other sizes
// waits for the reset.
void vx_arena::free_slow(void *p, size_t) {
    if (p != nullptr && !vx_line_owns(p))
        __real_free(p);
}

void vx_line_reset(void) {
    if (!g_state.ready)
        return;
    for (s_released *&head : g_state.released)
        head = nullptr;
    // What the line's records used is cleared for the next line; a large line's pages
    // beyond the first few megabytes go back to the system instead.
    if (g_state.used > k_kept) {
        memset(g_state.base, 0, k_kept);
        give_back(g_state.base + k_kept, g_state.used - k_kept);
    } else {
        memset(g_state.base, 0, g_state.used);
    }
    g_state.used = 0;
    g_state.limit = k_kept;
    g_state.text_next = nullptr;
    g_state.text_end = nullptr;
    g_next_text_slab = k_first_text_slab;
}

// Every free of the programs comes here (--wrap=free): arena memory is given back by the
// reset, anything else goes to the C library.
void __wrap_free(void *p) {
    if (p == nullptr || vx_line_owns(p))
        return;
    __real_free(p);
}
