// The line arena: one reservation of address space, used from its start for each line.
#include "vx_line_arena.h"

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <initializer_list>

#include "libvx.h"

// The programs built for allocation-failure injection define this: each record and text is
// then asked for through it (true: this one fails), so that every allocation of the arena
// can be made to fail as a malloc can. Elsewhere it is not defined and its address is null.
extern "C" __attribute__((weak)) bool vx_line_arena_alloc_fails(size_t n);

namespace vx_arena {

s_state g_state = {};

} // namespace vx_arena

namespace {

using namespace vx_arena;

// The part of the arena every line reuses: past it, a reset returns the pages to the system
// and a line makes them ahead as it grows. Less when the reservation is smaller.
constexpr size_t k_kept_max = size_t{4} << 20;
size_t g_kept = k_kept_max;

enum class t_setup { not_tried, tried };
t_setup g_setup = t_setup::not_tried;
// Read once when the arena is reserved (a function-local static would need the C++ runtime's
// guard, and with it libstdc++ at every start-up).
size_t g_page = 4096;
// Failures are injected: no record is bumped or reused on the fast paths, each one goes
// through the slow path, which asks vx_line_arena_alloc_fails first.
bool g_injecting = false;

// Past the part every line reuses, a line is large (a long generated script, a big file
// given to the parse driver): there the pages are made ahead in steps of this size, one
// system call for each step instead of a page fault for each page.
constexpr size_t k_populate_step = size_t{128} << 10;

// Moves the limit of free bumping past `needed` (bytes from the start), making the pages
// of each step at once where the system can; false when the reservation is exhausted.
bool extend_limit(size_t needed) {
    if (needed > g_state.reserved)
        return false;
    while (g_state.limit < needed) {
        const size_t step = g_state.reserved - g_state.limit < k_populate_step
                                ? g_state.reserved - g_state.limit
                                : k_populate_step;
#if defined(MADV_POPULATE_WRITE)
        // Only a hint: a refusal (an older kernel) leaves the pages to be made on first touch.
        (void)madvise(g_state.base + g_state.limit, step, MADV_POPULATE_WRITE);
#endif
        ASAN_POISON_MEMORY_REGION(g_state.base + g_state.limit, step);
        g_state.limit += step;
    }
    return true;
}

// How much address space to reserve: all of k_reserved without a limit, a share of the
// lower of the address-space and data limits otherwise (0: too little to be worth it).
size_t reservation_size(size_t page) {
    size_t size = k_reserved;
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit;
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            limit.rlim_cur / k_reserved_share < size)
            size = static_cast<size_t>(limit.rlim_cur / k_reserved_share);
    }
    size = size / page * page;
    return size >= 16 * page ? size : 0;
}

// Reserves the address space at the first record; once refused, never again.
bool arena_ready(void) {
    if (g_state.ready)
        return true;
    if (g_setup == t_setup::not_tried) {
        g_setup = t_setup::tried;
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t size = reservation_size(page);
        void *p = size == 0 ? MAP_FAILED
                            : mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED) {
            g_page = page;
            g_state.base = static_cast<char *>(p);
            g_state.reserved = size;
            g_kept = size < k_kept_max ? size : k_kept_max;
            g_state.ready = true;
            g_injecting = &vx_line_arena_alloc_fails != nullptr;
            if (!g_injecting) {
                g_state.limit = g_kept;
                g_state.recycled = k_largest_recycled;
            }
            ASAN_POISON_MEMORY_REGION(g_state.base, g_kept);
        }
    }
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

// While failures are injected: the record is asked for first, then bumped past the limit
// (the limit stays at the start, so that nothing is taken on the fast paths).
void *injected_alloc(size_t n, size_t align) {
    if (vx_line_arena_alloc_fails(n)) {
        errno = ENOMEM;
        return nullptr;
    }
    if constexpr (k_asan)
        align = k_asan_step;
    const size_t at = (g_state.used + align - 1) & ~(align - 1);
    const size_t taken = (k_asan ? (n + k_asan_step - 1) & ~(k_asan_step - 1) : n) + k_redzone;
    if (taken < n || at > g_state.reserved || taken > g_state.reserved - at)
        return vx_calloc(1, n);
    char *p = g_state.base + at;
    if (at + taken > g_kept)
        ASAN_POISON_MEMORY_REGION(p, taken);
    g_state.used = at + taken;
    ASAN_UNPOISON_MEMORY_REGION(p, n);
    return handed_out(p);
}

[[noreturn]] void release_fault(const char *what) {
    const char prefix[] = "vandrilox: line arena: ";
    (void)!write(2, prefix, sizeof prefix - 1);
    (void)!write(2, what, strlen(what));
    (void)!write(2, "\n", 1);
    abort();
}

// Under AddressSanitizer: a read of the first poisoned byte of the area, so that a release
// of memory already released (or reset) is reported where it happens, with its stack.
void report_if_poisoned(const void *p, size_t n) {
    if constexpr (k_asan)
        if (void *bad = __asan_region_is_poisoned(const_cast<void *>(p), n); bad != nullptr)
            (void)*static_cast<volatile char *>(bad);
}

} // namespace

void *vx_arena::alloc_slow(size_t n, size_t align) {
    if (n == 0)
        return malloc(0);
    // The first record of the process reserves the arena; then the fast path takes it.
    if (!g_state.ready && g_setup == t_setup::not_tried && arena_ready() && !g_injecting)
        if (void *p = bumped(n, align); p != nullptr)
            return p;
    if (g_injecting)
        return injected_alloc(n, align);
    // Room for the record past its boundary and its gap.
    const size_t taken = n + 8 + 2 * k_redzone;
    if (g_state.ready && taken >= n && taken <= g_state.reserved - g_state.used &&
        extend_limit(g_state.used + taken))
        if (void *p = bumped(n, align); p != nullptr)
            return p;
    return vx_calloc(1, n);
}

void vx_arena::check_release(void *p, size_t n) {
    report_if_poisoned(p, n);
    if (g_state.live == 0)
        release_fault("a record is released that is not in use");
    --g_state.live;
    if constexpr (k_asan) {
        // The byte after the record's own size must be its gap, and the byte before it the
        // gap of the record before (but at the arena's start): anything else means the size or
        // the start is not the record's.
        if (!__asan_address_is_poisoned(static_cast<char *>(p) + n))
            release_fault("a record is released with a size that is not its own");
        if (p != g_state.base && !__asan_address_is_poisoned(static_cast<char *>(p) - 1))
            release_fault("a record is released from an address that is not its start");
    }
}

void vx_arena::check_release_text(char *text) {
    if constexpr (k_asan) {
        // The text is a record of its own here; strlen itself reports a released one.
        const size_t len = strlen(text) + 1;
        report_if_poisoned(text, len);
        // Its end: the first poisoned byte at or after the string's terminator.
        const size_t span = ((len + 7) & ~size_t{7}) + k_redzone;
        auto *end = static_cast<char *>(__asan_region_is_poisoned(text, span));
        ASAN_POISON_MEMORY_REGION(text, end != nullptr ? static_cast<size_t>(end - text) : len);
    }
    if (g_state.live == 0)
        release_fault("a text is released that is not in use");
    --g_state.live;
}

void vx_line_reset_to(t_line_mark mark) {
    if (!g_state.ready)
        return;
    if constexpr (k_count)
        if (g_state.live != mark.live)
            release_fault("a record of the line is still in use at its end (a leak)");
    // The released records are chained through one another, those before the mark too: the
    // table is cleared whole. One released before the mark only waits for the next reset.
    for (void *&head : g_state.released)
        head = nullptr;
    const size_t from = mark.used < g_state.used ? mark.used : g_state.used;
    char *const start = g_state.base + from;
    const size_t n = g_state.used - from;
    // What the line's records used is cleared for the next line; a large line's pages
    // beyond the first few megabytes go back to the system instead.
    ASAN_UNPOISON_MEMORY_REGION(start, n);
    if (g_state.used <= g_kept) {
        memset(start, 0, n);
        g_state.limit = g_injecting ? 0 : g_kept;
    } else if (from < g_kept) {
        memset(start, 0, g_kept - from);
        give_back(g_state.base + g_kept, g_state.used - g_kept);
        g_state.limit = g_injecting ? 0 : g_kept;
    } else {
        // All of it is past the kept part: its pages go back, the limit stays above the mark.
        give_back(start, n);
    }
    // Anything kept past the reset is reported when it is touched.
    ASAN_POISON_MEMORY_REGION(start, n);
    g_state.used = from;
}

void vx_line_reset(void) {
    vx_line_reset_to({0, 0});
}
