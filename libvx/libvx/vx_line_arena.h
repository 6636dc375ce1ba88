// The line arena: memory for the records of one command line's tokens and tree (descriptors,
// list nodes, tree nodes, their text), taken by bumping a pointer and given back whole when
// the line is done. Owners release their records through it (vx_line_release,
// vx_line_release_text), which also accepts memory that came from malloc instead: a record is
// the C library's when the arena was full or could not be made.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
// ASAN_POISON_MEMORY_REGION and ASAN_UNPOISON_MEMORY_REGION: no-ops outside AddressSanitizer.
#include <sanitizer/asan_interface.h>

namespace vx_arena {

// Under AddressSanitizer the arena poisons what is not in use (a released record, the whole
// line at its reset, the room not yet handed out) and puts a poisoned gap after each record,
// so a use after release or reset and an overrun are reported like the C library's.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool k_asan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool k_asan = true;
#else
inline constexpr bool k_asan = false;
#endif
#else
inline constexpr bool k_asan = false;
#endif
// The debug and sanitizer builds count the records in use: the line must be empty at its
// reset, which is the leak check the C library's leak detector cannot make for arena memory.
#if defined(NDEBUG)
inline constexpr bool k_count = k_asan;
#else
inline constexpr bool k_count = true;
#endif
inline constexpr size_t k_redzone = k_asan ? 8 : 0;

// Address space only: pages are made as the bump pointer reaches them. Under a limit of
// address space or data (ulimit -v, -d) the reservation is a sixteenth of the limit, at
// most this: the rest stays for malloc, so that a higher limit never leaves less room.
inline constexpr size_t k_reserved = size_t{1} << 30;
inline constexpr size_t k_reserved_share = 16;
// Records released before the line ends are kept by size for the line's later records:
// every word pass replaces each list node, and a long line would otherwise grow by one node
// per word and pass. Sizes are multiples of 8 up to this.
inline constexpr size_t k_largest_recycled = 64;
// Records that need no alignment (packed structs such as the tree's nodes) are bumped with the
// text, in its slabs, byte to byte, and kept by their very size; other records in steps of 8.
// Under AddressSanitizer every record is bumped on its own at steps of 8: its shadow marks
// whole 8-byte granules, so each record and its gap start one.
inline constexpr size_t k_packed_step = k_asan ? 8 : 1;

struct s_released {
    s_released *next;
};

// Records and text are taken upwards from the start, text (and records without alignment)
// from slabs of the same stream so that they pack byte to byte, and a line's memory stays in one
// run of pages (what a fork copies the page tables of). Everything from `used` on is zero: a
// reset clears what the line used. Only vx_line_arena.cpp changes the state, but the fast
// paths below read it: they run for every token of every line.
struct s_state {
    bool ready;
    char *base;
    size_t reserved; // bytes of address space from base
    size_t used;
    size_t limit;    // records are bumped freely below this; beyond it the slow path looks first
    size_t recycled; // the largest size kept for reuse (0 while failures are injected)
    char *text_next; // the free part of the current text slab
    char *text_end;
    size_t live; // records and texts handed out and not released (k_count builds)
    s_released *released[k_largest_recycled / 8 + 1];
    // The released records without alignment, by size in steps of k_packed_step; each holds
    // the next one's address in its first bytes (written and read with memcpy: the record
    // may start at any byte).
    void *released_packed[k_largest_recycled / k_packed_step + 1];
};

extern s_state g_state;

[[nodiscard]] void *alloc_slow(size_t n);
[[nodiscard]] void *alloc_text_slow(size_t n);
[[nodiscard]] void *alloc_packed_slow(size_t n);
// The sanitizer and debug builds' checks of a release (a record released twice, after the
// reset, or with a size other than its own is reported there, and the process stops).
void check_release(void *p, size_t n);
void check_release_text(char *text);

[[nodiscard]] inline bool owns(const void *p) {
    return g_state.ready &&
           reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(g_state.base) <
               g_state.reserved;
}

// A record or text handed out, counted in the builds that count them.
[[nodiscard]] inline void *handed_out(void *p) {
    if constexpr (k_count)
        ++g_state.live;
    return p;
}

// A released record of `rounded` bytes taken again for n of them, cleared.
[[nodiscard]] inline void *taken_again(void *p, size_t n, size_t rounded) {
    ASAN_UNPOISON_MEMORY_REGION(p, rounded);
    memset(p, 0, rounded);
    ASAN_POISON_MEMORY_REGION(static_cast<char *>(p) + n, rounded - n);
    return handed_out(p);
}

// n bytes bumped in the current text slab (no alignment; zero until written), or null when
// the slab has no room for them or the sanitizer build keeps every record apart.
[[nodiscard]] inline void *text_bumped(size_t n) {
    if (k_asan || n == 0 || n > static_cast<size_t>(g_state.text_end - g_state.text_next))
        return nullptr;
    char *p = g_state.text_next;
    g_state.text_next += n;
    return handed_out(p);
}

// The first steps of every release: true when p is an arena record to put back, after the
// checks of the builds that count; null is ignored and anything else goes to free.
[[nodiscard]] inline bool releasing(void *p, size_t n) {
    if (p == nullptr)
        return false;
    if (!owns(p)) {
        free(p);
        return false;
    }
    if constexpr (k_count)
        check_release(p, n);
    return true;
}

inline void release(void *p, size_t n) {
    if (!releasing(p, n))
        return;
    const size_t rounded = (n + 7) & ~size_t{7};
    if (rounded >= sizeof(s_released) && rounded <= g_state.recycled) {
        auto *released = static_cast<s_released *>(p);
        released->next = g_state.released[rounded / 8];
        g_state.released[rounded / 8] = released;
    }
    ASAN_POISON_MEMORY_REGION(p, rounded);
}

inline size_t packed_size(size_t n) {
    return (n + k_packed_step - 1) & ~(k_packed_step - 1);
}

inline void release_packed(void *p, size_t n) {
    if (!releasing(p, n))
        return;
    const size_t rounded = packed_size(n);
    if (rounded >= sizeof(void *) && rounded <= g_state.recycled) {
        void **head = &g_state.released_packed[rounded / k_packed_step];
        memcpy(p, head, sizeof(void *));
        *head = p;
    }
    ASAN_POISON_MEMORY_REGION(p, rounded);
}

} // namespace vx_arena

// n zeroed bytes from the arena, or from malloc when the arena is full or could not be
// reserved; null only when neither can give them. Callers take records through
// vx_line_new, so that the size the arena is given back is the record's own, or give back
// exactly n through vx_line_release_block.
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
            ASAN_UNPOISON_MEMORY_REGION(p, sizeof(s_released));
            g_state.released[k] = p->next;
            return taken_again(p, n, rounded);
        }
    }
    // Only records of 8-byte steps are bumped here; the pad keeps the boundary should any
    // other size ever be.
    const size_t pad = g_state.used & 7;
    if (g_state.ready && rounded >= n &&
        rounded + pad + k_redzone <= g_state.limit - g_state.used) {
        char *p = g_state.base + g_state.used + pad;
        g_state.used += pad + rounded + k_redzone;
        ASAN_UNPOISON_MEMORY_REGION(p, n);
        return handed_out(p);
    }
    return alloc_slow(n);
}

// As vx_line_alloc, for a record that needs no alignment (taken in steps of k_packed_step),
// given back through vx_line_release_packed with the same n.
[[nodiscard]] inline void *vx_line_alloc_packed(size_t n) {
    using namespace vx_arena;
    const size_t rounded = packed_size(n);
    if (rounded >= n && rounded <= k_largest_recycled) {
        // A released record of this very size: at these steps the sizes of a long line's
        // records are few and recur (an operator's descriptor serves a tree node or a later
        // token), and a larger one would leave its rest unused until the reset.
        const size_t k = rounded / k_packed_step;
        if (void *p = g_state.released_packed[k]; p != nullptr) {
            ASAN_UNPOISON_MEMORY_REGION(p, sizeof(void *));
            memcpy(&g_state.released_packed[k], p, sizeof(void *));
            return taken_again(p, n, rounded);
        }
    }
    // Bumped in the text slab, whose bytes are zero until written: the records of the
    // aligned stream then never wait behind a pad for their 8-byte boundary.
    if (rounded >= n)
        if (void *p = text_bumped(rounded); p != nullptr)
            return p;
    return alloc_packed_slow(n);
}

// A zeroed record of type T (a plain struct), from the arena or from malloc; a packed
// struct takes the steps of a record without alignment.
template <class T> [[nodiscard]] inline T *vx_line_new() {
    if constexpr (alignof(T) == 1)
        return static_cast<T *>(vx_line_alloc_packed(sizeof(T)));
    else
        return static_cast<T *>(vx_line_alloc(sizeof(T)));
}

// Releases a record taken with vx_line_new<T> (or a malloc'd one): an arena record's memory
// serves the line's later records of its size; anything else goes to free. Null is accepted.
template <class T> inline void vx_line_release(T *record) {
    if constexpr (alignof(T) == 1)
        vx_arena::release_packed(record, sizeof(T));
    else
        vx_arena::release(record, sizeof(T));
}

// Releases a record of n bytes taken with vx_line_alloc_packed(n).
inline void vx_line_release_packed(void *record, size_t n) {
    vx_arena::release_packed(record, n);
}

// Releases a record of n bytes taken with vx_line_alloc(n), a record whose size its owner
// works out from its content (a descriptor with its text in the same block).
inline void vx_line_release_block(void *record, size_t n) {
    vx_arena::release(record, n);
}

// n bytes for text (no alignment, not cleared: the caller writes them all, a string with its
// terminating NUL), from the arena or from malloc like vx_line_alloc.
[[nodiscard]] inline void *vx_line_alloc_text(size_t n) {
    if (void *p = vx_arena::text_bumped(n); p != nullptr)
        return p;
    return vx_arena::alloc_text_slow(n);
}

// Releases a string taken with vx_line_alloc_text, or any malloc'd one; null is accepted.
// Arena text waits for the reset.
inline void vx_line_release_text(char *text) {
    using namespace vx_arena;
    if (text == nullptr)
        return;
    if (!owns(text)) {
        free(text);
        return;
    }
    if constexpr (k_count)
        check_release_text(text);
}

[[nodiscard]] inline bool vx_line_owns(const void *p) {
    return vx_arena::owns(p);
}

// Records and texts of the arena not yet released (counted in the debug and sanitizer
// builds only; 0 elsewhere).
[[nodiscard]] inline size_t vx_line_live(void) {
    return vx_arena::g_state.live;
}

// Everything taken from the arena is free again. Only the command loop calls it, once the
// line's tree has been released; the debug and sanitizer builds stop the process when a
// record of the line is still in use (a leak).
void vx_line_reset(void);
