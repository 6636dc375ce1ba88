// The line arena: memory for the records of one command line's tokens and tree (descriptors,
// list nodes, tree nodes, their text), taken by bumping a pointer and given back from a mark
// (the line's start) when the line is done. Owners release their records through it
// (vx_line_release, vx_line_release_text), which also accepts memory that came from malloc instead:
// a record is the C library's when the arena was full or could not be made.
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
// Records released before the line ends are kept by their very size for the line's later
// records of that size: every word pass replaces each list node, the grammar releases
// operators as it builds the tree, and a long line would otherwise grow by one record per
// word and pass. Sizes up to this; text is never reused (it waits for the reset).
inline constexpr size_t k_largest_recycled = 64;
// Under AddressSanitizer every record and text starts an 8-byte granule of the shadow and is
// followed by a poisoned gap; elsewhere only records that need it are aligned.
inline constexpr size_t k_asan_step = 8;

// One stream: records and text are bumped upwards from the start, byte to byte where no
// alignment is needed, so that they pack, and a line's memory stays in one run of pages
// (what a fork copies the page tables of). Everything from `used` on is zero: a reset clears
// what the line used. Only vx_line_arena.cpp changes the state, but the fast paths below
// read it: they run for every token of every line.
struct s_state {
    bool ready;
    char *base;
    size_t reserved; // bytes of address space from base
    size_t used;
    size_t limit;    // records are bumped freely below this; beyond it the slow path looks first
    size_t recycled; // the largest size kept for reuse (0 while failures are injected)
    size_t live;     // records and texts handed out and not released (k_count builds)
    // The released records by size; each holds the next one's address in its first bytes
    // (written and read with memcpy: a record may start at any byte).
    void *released[k_largest_recycled + 1];
};

extern s_state g_state;

// Takes n bytes at `align` when the room below the limit is used up (or the arena is not
// made yet, or failures are injected); from malloc (zeroed) when the arena cannot give them.
[[nodiscard]] void *alloc_slow(size_t n, size_t align);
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

// n bytes bumped at `align` (1 or 8) below the limit, zero; null when they do not fit.
[[nodiscard]] inline void *bumped(size_t n, size_t align) {
    if constexpr (k_asan)
        align = k_asan_step;
    const size_t at = (g_state.used + align - 1) & ~(align - 1);
    const size_t gap = k_asan ? ((n + k_asan_step - 1) & ~(k_asan_step - 1)) - n + k_redzone : 0;
    if (!g_state.ready || at > g_state.limit || n > g_state.limit - at ||
        gap > g_state.limit - at - n)
        return nullptr;
    char *p = g_state.base + at;
    g_state.used = at + n + gap;
    ASAN_UNPOISON_MEMORY_REGION(p, n);
    return handed_out(p);
}

// A released record of exactly n bytes at `align`, taken again and cleared; null when none.
[[nodiscard]] inline void *reused(size_t n, size_t align) {
    if (n < sizeof(void *) || n > g_state.recycled)
        return nullptr;
    void *p = g_state.released[n];
    if (p == nullptr || (reinterpret_cast<uintptr_t>(p) & (align - 1)) != 0)
        return nullptr;
    ASAN_UNPOISON_MEMORY_REGION(p, n);
    memcpy(&g_state.released[n], p, sizeof(void *));
    memset(p, 0, n);
    return handed_out(p);
}

// n zeroed bytes at `align`: a released record of that size, else bumped, else the slow path.
[[nodiscard]] inline void *alloc(size_t n, size_t align) {
    if (void *p = reused(n, align); p != nullptr)
        return p;
    if (void *p = bumped(n, align); p != nullptr)
        return p;
    return alloc_slow(n, align);
}

// Gives back a record of n bytes: an arena record serves the line's later records of its size,
// anything else goes to free. Null is accepted.
inline void release(void *p, size_t n) {
    if (p == nullptr)
        return;
    if (!owns(p)) {
        free(p);
        return;
    }
    if constexpr (k_count)
        check_release(p, n);
    if (n >= sizeof(void *) && n <= g_state.recycled) {
        memcpy(p, &g_state.released[n], sizeof(void *));
        g_state.released[n] = p;
    }
    ASAN_POISON_MEMORY_REGION(p, n);
}

} // namespace vx_arena

// n zeroed bytes for a record that needs no alignment (bumped byte to byte), from the arena, or
// from malloc when the arena is full or could not be reserved; null only when neither can give
// them. Records of a type are taken through vx_line_new, so that the size the arena is given
// back is the record's own; one taken here goes back with exactly n (vx_line_release_block).
[[nodiscard]] inline void *vx_line_alloc_packed(size_t n) {
    return vx_arena::alloc(n, 1);
}

// A zeroed record of type T (a plain struct), from the arena or from malloc; a packed
// struct is taken without alignment.
template <class T> [[nodiscard]] inline T *vx_line_new() {
    return static_cast<T *>(vx_arena::alloc(sizeof(T), alignof(T) == 1 ? 1 : 8));
}

// Releases a record taken with vx_line_new<T> (or a malloc'd one): an arena record's memory
// serves the line's later records of its size; anything else goes to free. Null is accepted.
template <class T> inline void vx_line_release(T *record) {
    vx_arena::release(record, sizeof(T));
}

// Releases a record of n bytes taken with vx_line_alloc_packed(n), a
// record whose size its owner works out from its content (a descriptor with its text in the
// same block).
inline void vx_line_release_block(void *record, size_t n) {
    vx_arena::release(record, n);
}

// n bytes for text (no alignment; zero, and the caller writes them all, a string with its
// terminating NUL), from the arena or from malloc like vx_line_alloc_packed.
[[nodiscard]] inline void *vx_line_alloc_text(size_t n) {
    if (n != 0)
        if (void *p = vx_arena::bumped(n, 1); p != nullptr)
            return p;
    return vx_arena::alloc_slow(n, 1);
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

// A place in the arena's stream: where a line's records start, and in the builds that count
// them, how many records and texts were in use there.
typedef struct s_line_mark {
    size_t used;
    size_t live;
} t_line_mark;

// Where the next record would be bumped now. Costs nothing per record: the stream only
// grows between a mark and the reset to it.
[[nodiscard]] inline t_line_mark vx_line_mark(void) {
    return {vx_arena::g_state.used, vx_arena::g_state.live};
}

// Everything taken from the arena after the mark is free again: cleared (or its pages given
// back) and poisoned, and no record released since serves a later one. Called once every
// record taken after the mark has been released; the debug and sanitizer builds stop the
// process when more records are in use than at the mark (a leak).
void vx_line_reset_to(t_line_mark mark);

// Everything taken from the arena is free again: the reset to its start. The line record's
// mark is where the command loop resets each line to; the parse driver and the tests reset
// the arena whole.
void vx_line_reset(void);
