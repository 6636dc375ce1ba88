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

namespace {

// Address space only: pages are made as the bump pointer reaches them.
constexpr size_t k_reserved = size_t{1} << 30;
// Above this much, the pages a reset gives back are returned to the system.
constexpr size_t k_kept_dirty = size_t{4} << 20;
// Records released before the line ends are kept by size for the line's later records:
// every word pass replaces each list node, and a long line would otherwise grow by one node
// per word and pass. Sizes are multiples of 8 up to this.
constexpr size_t k_largest_recycled = 64;

struct s_released {
    s_released *next;
};

enum class t_arena_state { unset, ready, unavailable };

// Records are taken upwards from the start, text downwards from the end, so that strings
// need no alignment and pack byte to byte. Everything in [used, k_reserved - text_dirty) is
// zero: a reset clears what the records used, and records never grow into pages the text
// has written since they were last given back.
struct s_arena {
    t_arena_state state;
    char *base;
    size_t used;
    size_t text_used;  // bytes in use below the end
    size_t text_dirty; // the most text_used has been since those pages were given back
    s_released *released[k_largest_recycled / 8 + 1];
};

s_arena g_arena = {};

bool arena_setup(void) {
#if defined(VX_NO_LINE_ARENA)
    g_arena.state = t_arena_state::unavailable;
#else
    g_arena.state = t_arena_state::unavailable;
    if (vx_line_arena_forbidden())
        return false;
    void *p = mmap(nullptr, k_reserved, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    g_arena.base = static_cast<char *>(p);
    g_arena.state = t_arena_state::ready;
#endif
    return g_arena.state == t_arena_state::ready;
}

bool arena_ready(void) {
    if (g_arena.state == t_arena_state::ready)
        return true;
    return g_arena.state == t_arena_state::unset && arena_setup();
}

// Returns the pages from `from` on to the system (they read as zero again); clears them by
// hand when that is refused.
void give_back(char *from, size_t n) {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t skip = (page - reinterpret_cast<uintptr_t>(from) % page) % page;
    if (n > skip && madvise(from + skip, n - skip, MADV_DONTNEED) == 0)
        n = skip;
    memset(from, 0, n);
}

} // namespace

void *vx_line_alloc(size_t n) {
    const size_t rounded = (n + 7) & ~size_t{7}; // pointers need no more alignment
    if (rounded <= k_largest_recycled && rounded >= n) {
        s_released *&head = g_arena.released[rounded / 8];
        if (head != nullptr) {
            s_released *p = head;
            head = p->next;
            memset(p, 0, n);
            return p;
        }
    }
    if (rounded >= n && arena_ready() &&
        rounded <= k_reserved - g_arena.text_dirty - g_arena.used) {
        char *p = g_arena.base + g_arena.used;
        g_arena.used += rounded;
        return p;
    }
    return vx_calloc(1, n);
}

void *vx_line_alloc_text(size_t n) {
    if (arena_ready() && n <= k_reserved - g_arena.used - g_arena.text_used) {
        g_arena.text_used += n;
        if (g_arena.text_used > g_arena.text_dirty)
            g_arena.text_dirty = g_arena.text_used;
        return g_arena.base + k_reserved - g_arena.text_used;
    }
    return malloc(n);
}

void vx_line_free(void *p, size_t n) {
    if (p == nullptr)
        return;
    if (!vx_line_owns(p)) {
        free(p);
        return;
    }
    const size_t rounded = (n + 7) & ~size_t{7};
    if (rounded < sizeof(s_released) || rounded > k_largest_recycled)
        return;
    auto *released = static_cast<s_released *>(p);
    released->next = g_arena.released[rounded / 8];
    g_arena.released[rounded / 8] = released;
}

void vx_line_reset(void) {
    if (g_arena.state != t_arena_state::ready)
        return;
    for (s_released *&head : g_arena.released)
        head = nullptr;
    // What the line's records used is cleared for the next line; a large line's pages
    // beyond the first few megabytes go back to the system instead.
    if (g_arena.used > k_kept_dirty) {
        memset(g_arena.base, 0, k_kept_dirty);
        give_back(g_arena.base + k_kept_dirty, g_arena.used - k_kept_dirty);
    } else {
        memset(g_arena.base, 0, g_arena.used);
    }
    g_arena.used = 0;
    if (g_arena.text_dirty > k_kept_dirty) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t start = (k_reserved - g_arena.text_dirty) / page * page;
        if (madvise(g_arena.base + start, k_reserved - k_kept_dirty - start, MADV_DONTNEED) == 0)
            g_arena.text_dirty = k_kept_dirty;
    }
    g_arena.text_used = 0;
}

bool vx_line_owns(const void *p) {
    return g_arena.state == t_arena_state::ready &&
           reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(g_arena.base) < k_reserved;
}

// Every free of the programs comes here (--wrap=free): arena memory is given back by the
// reset, anything else goes to the C library.
void __wrap_free(void *p) {
    if (p == nullptr || vx_line_owns(p))
        return;
    __real_free(p);
}
