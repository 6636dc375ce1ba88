// Allocation-failure injection for the test programs: linked with --wrap=malloc, calloc and
// realloc, so that only the shell's own allocations pass through here (the C library's and
// Readline's do not), and so do the line arena's records and texts (vx_line_arena_alloc_fails).
// Settings, read from the environment at the first allocation:
//   VX_FAIL_ALLOC=N       the Nth allocation (from 1) fails, once
//   VX_FAIL_ALLOC_SIZE=S  the first allocation of exactly S bytes fails, once
//   VX_FAIL_ALLOC_SKIP=K  with VX_FAIL_ALLOC_SIZE: the K allocations of that size before it pass
//   VX_ALLOC_COUNT=PATH   at exit, the number of allocations made is written to PATH
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t nmemb, size_t size);
void *__real_realloc(void *ptr, size_t size);
void *__wrap_malloc(size_t size);
void *__wrap_calloc(size_t nmemb, size_t size);
void *__wrap_realloc(void *ptr, size_t size);
// The line arena asks here before each of its records and texts, so that each can be failed.
bool vx_line_arena_alloc_fails(size_t n);
}

namespace {

struct s_settings {
    bool read;
    unsigned long fail_at;   // 0: none
    unsigned long fail_size; // 0: none
    unsigned long fail_skip;
    const char *count_path;
    unsigned long count;
};

s_settings g = {};

unsigned long number(const char *name) {
    const char *v = getenv(name);
    return v != nullptr ? strtoul(v, nullptr, 10) : 0;
}

void write_count() {
    const int fd = open(g.count_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char text[32];
    int len = 0;
    unsigned long n = g.count;
    char rev[32];
    do {
        rev[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    for (int i = 0; i < len; i++)
        text[i] = rev[len - 1 - i];
    text[len++] = '\n';
    (void)!write(fd, text, static_cast<size_t>(len));
    close(fd);
}

// True when this allocation is the one to fail.
bool must_fail(size_t size) {
    if (!g.read) {
        g.read = true; // first, so that getenv's own needs cannot recurse here
        g.fail_at = number("VX_FAIL_ALLOC");
        g.fail_size = number("VX_FAIL_ALLOC_SIZE");
        g.fail_skip = number("VX_FAIL_ALLOC_SKIP");
        g.count_path = getenv("VX_ALLOC_COUNT");
        if (g.count_path != nullptr)
            atexit(write_count);
    }
    g.count++;
    if (g.fail_at != 0 && g.count == g.fail_at) {
        g.fail_at = 0;
        return true;
    }
    if (g.fail_size != 0 && size == g.fail_size) {
        if (g.fail_skip > 0) {
            g.fail_skip--;
            return false;
        }
        g.fail_size = 0;
        return true;
    }
    return false;
}

} // namespace

bool vx_line_arena_alloc_fails(size_t n) {
    return must_fail(n);
}

void *__wrap_malloc(size_t size) {
    if (must_fail(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_malloc(size);
}

void *__wrap_calloc(size_t nmemb, size_t size) {
    if (must_fail(nmemb * size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_calloc(nmemb, size);
}

void *__wrap_realloc(void *ptr, size_t size) {
    if (must_fail(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_realloc(ptr, size);
}
