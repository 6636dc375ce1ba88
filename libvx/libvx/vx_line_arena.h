// The line arena: memory for the records of one command line's tokens (their text, marks,
// descriptors and list nodes), taken by bumping a pointer and given back whole when the line
// is done. A record in it is released like any other (free is wrapped at link time and
// ignores arena addresses), so no owner needs to know where its memory came from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vx_arena {

// Address space only: pages are made as the bump pointer reaches them.
inline constexpr size_t k_reserved = size_t{1} << 30;
// Records released before the line ends are kept by size for the line's later records:
// every word pass replaces each list node, and a long line would otherwise grow by one node
// per word and pass. Sizes are multiples of 8 up to this.
inline constexpr size_t k_largest_recycled = 64;

struct s_released {
    s_released *next;
};

// Records and text are taken upwards from the start, text from slabs of the same stream so
// that strings need no alignment and pack byte to byte, and a line's memory stays in one
// run of pages (what a fork copies the page tables of). Everything from `used` on is zero: a
// reset clears what the line used. Only vx_line_arena.cpp changes the state, but the fast
// paths below read it: they run for every token of every line.
struct s_state {
    bool ready;
    char *base;
    size_t used;
    size_t limit;    // records are bumped freely below this; beyond it the slow path looks first
    char *text_next; // the free part of the current text slab
    char *text_end;
    s_released *released[k_largest_recycled / 8 + 1];
};

extern s_state g_state;

[[nodiscard]] void *alloc_slow(size_t n);
[[nodiscard]] void *alloc_text_slow(size_t n);
void free_slow(void *p, size_t n);

} // namespace vx_arena

// n zeroed bytes from the arena, or from malloc when the arena is off, full or could not be
// reserved; null only when neither can give them.
[[nodiscard]] inline void *vx_line_alloc(size_t n) {
    using namespace vx_arena;
    const size_t rounded = (n + 7) & ~size_t{7}; // pointers need no more alignment
    if (rounded >= n && rounded <= k_largest_recycled) {
        // A released record of this size, or else of the next (a token's descriptor serves a
        // tree node: the grammar releases operators as it builds the tree).
        size_t k = rounded / 8;
        if (g_state.released[k] == nullptr && rounded < k_largest_recycled)
            ++k;
        if (s_released *p = g_state.released[k]; p != nullptr) {
            g_state.released[k] = p->next;
            memset(p, 0, n);
            return p;
        }
    }
    if (g_state.ready && rounded >= n && rounded <= g_state.limit - g_state.used) {
        char *p = g_state.base + g_state.used;
        g_state.used += rounded;
        return p;
    }
    return alloc_slow(n);
}

// n bytes for text (no alignment, not cleared: the caller writes them all), from the arena or
// from malloc like vx_line_alloc.
[[nodiscard]] inline void *vx_line_alloc_text(size_t n) {
    using namespace vx_arena;
    if (n != 0 && n <= static_cast<size_t>(g_state.text_end - g_state.text_next)) {
        char *p = g_state.text_next;
        g_state.text_next += n;
        return p;
    }
    return alloc_text_slow(n);
}

[[nodiscard]] inline bool vx_line_owns(const void *p) {
    using namespace vx_arena;
    return g_state.ready &&
           reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(g_state.base) < k_reserved;
}

// Releases a record of n bytes taken with vx_line_alloc (or any malloc'd block): an arena
// record's memory serves the line's later records of its size.
inline void vx_line_free(void *p, size_t n) {
    using namespace vx_arena;
    const size_t rounded = (n + 7) & ~size_t{7};
    if (p != nullptr && vx_line_owns(p) && rounded >= sizeof(s_released) &&
        rounded <= k_largest_recycled) {
        auto *released = static_cast<s_released *>(p);
        released->next = g_state.released[rounded / 8];
        g_state.released[rounded / 8] = released;
        return;
    }
    free_slow(p, n);
}

// Everything taken from the arena is free again. Only the command loop calls it, once the
// line's tree has been released.
void vx_line_reset(void);
