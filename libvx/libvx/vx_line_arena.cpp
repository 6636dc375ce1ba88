// The line arena: one reservation of address space, used from its start for each line.
#include "vx_line_arena.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#include "libvx.h"

extern "C" void __real_free(void *p);
extern "C" void __wrap_free(void *p);

// The programs built for allocation-failure injection define this to true, so that each of
// their records is a malloc that can be made to fail.
extern "C" __attribute__((weak)) bool vx_line_arena_forbidden(void) {
    return false;
}

namespace {

// Address space only: pages are made as the bump pointer reaches them.
constexpr size_t k_reserved = size_t{1} << 30;
// Above this much, the pages a reset gives back are returned to the system.
constexpr size_t k_kept_dirty = size_t{4} << 20;

struct s_arena {
    char *base; // null: not reserved yet; MAP_FAILED: cannot be
    size_t used;
    size_t dirty; // beyond this, pages are as the system made them: zero
};

s_arena g_arena = {nullptr, 0, 0};

bool arena_ready(void) {
#if defined(VX_NO_LINE_ARENA)
    return false;
#else
    if (g_arena.base == nullptr && vx_line_arena_forbidden())
        g_arena.base = static_cast<char *>(MAP_FAILED);
    if (g_arena.base == nullptr) {
        void *p = mmap(nullptr, k_reserved, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        g_arena.base = static_cast<char *>(p);
    }
    return g_arena.base != MAP_FAILED;
#endif
}

} // namespace

void *vx_line_alloc(size_t n) {
    const size_t rounded = (n + 7) & ~size_t{7}; // pointers need no more alignment
    if (rounded >= n && arena_ready() && rounded <= k_reserved - g_arena.used) {
        char *p = g_arena.base + g_arena.used;
        if (g_arena.used < g_arena.dirty)
            memset(p, 0, n);
        g_arena.used += rounded;
        if (g_arena.used > g_arena.dirty)
            g_arena.dirty = g_arena.used;
        return p;
    }
    return vx_calloc(1, n);
}

void vx_line_reset(void) {
    if (g_arena.base == nullptr || g_arena.base == MAP_FAILED)
        return;
    if (g_arena.dirty > k_kept_dirty &&
        madvise(g_arena.base + k_kept_dirty, g_arena.dirty - k_kept_dirty, MADV_DONTNEED) == 0)
        g_arena.dirty = k_kept_dirty; // given back, and zero when touched again
    g_arena.used = 0;
}

bool vx_line_owns(const void *p) {
    const char *c = static_cast<const char *>(p);
    return g_arena.base != nullptr && g_arena.base != MAP_FAILED && c >= g_arena.base &&
           c < g_arena.base + k_reserved;
}

// Every free of the programs comes here (--wrap=free): arena memory is given back by the
// reset, anything else goes to the C library.
void __wrap_free(void *p) {
    if (p == nullptr || vx_line_owns(p))
        return;
    __real_free(p);
}
