// The line reader: one line per call, reading no byte past the line's newline.
#include "get_next_line.h"

#include "libvx.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {
typedef struct s_gnl_buffer {
    char buffer[1];
    char *start;
    char *end;
} t_gnl_buffer;

// One read area for the process: a byte left pending by a failed allocation begins the next
// line, whatever descriptor that call names.
t_gnl_buffer buffer = {{0}, nullptr, nullptr};

constexpr int k_max_fd = 1023;

int g_last_error = 0;
constexpr size_t k_first_capacity = 64;

char *find_newline(char *from, char *through) {
    for (char *p = from; p <= through; ++p)
        if (*p == '\n')
            return p;
    return nullptr;
}

// Makes room for `needed` bytes, doubling, so that a long line costs linear time in all.
bool line_reserve(char **line, size_t *capacity, size_t needed) {
    if (needed <= *capacity)
        return true;
    size_t grown = *capacity == 0 ? k_first_capacity : *capacity;
    while (grown < needed) {
        if (grown > SIZE_MAX / 2)
            return false;
        grown *= 2;
    }
    auto *block = static_cast<char *>(realloc(*line, grown));
    if (block == nullptr)
        return false;
    *line = block;
    *capacity = grown;
    return true;
}

// Appends the bytes from `start` through *copy_til to *line. 0 on allocation failure, with
// the line released and `start` left on the byte that could not be taken.
int line_aggregation(t_gnl_buffer *buf, char **copy_til, char **line, size_t *len,
                     size_t *capacity) {
    if (buf->start == nullptr)
        return 1;
    const auto chunk = static_cast<size_t>(*copy_til - buf->start + 1);
    if (chunk > SIZE_MAX - *len - 1 || !line_reserve(line, capacity, *len + chunk + 1)) {
        g_last_error = ENOMEM;
        free(*line);
        *line = nullptr;
        return 0;
    }
    vx_memcpy(*line + *len, buf->start, chunk);
    *len += chunk;
    (*line)[*len] = '\0';
    buf->start = *copy_til < buf->end ? *copy_til + 1 : nullptr;
    return 1;
}

char *vx_read_line(int fd, t_gnl_buffer *buf, char **line) {
    size_t line_length = 0;
    size_t capacity = 0;
    char *copy_til = nullptr;
    while (true) {
        if (buf->start != nullptr) {
            char *newline = find_newline(buf->start, buf->end);
            if (newline != nullptr)
                break;
            copy_til = buf->end;
        }
        if (!line_aggregation(buf, &copy_til, line, &line_length, &capacity))
            return nullptr;
        // One byte at a time: whatever follows the line stays unread for the next reader.
        const ssize_t got = read(fd, buf->buffer, 1);
        if (got == -1) {
            g_last_error = errno;
            buf->start = nullptr;
            free(*line);
            *line = nullptr;
            return nullptr;
        }
        if (got == 0) {
            buf->start = nullptr;
            break;
        }
        buf->start = buf->buffer;
        buf->end = buf->buffer + got - 1;
    }
    if (buf->start != nullptr) {
        copy_til = find_newline(buf->start, buf->end);
        if (copy_til == nullptr)
            copy_til = buf->end;
        if (!line_aggregation(buf, &copy_til, line, &line_length, &capacity))
            return nullptr;
    }
    return *line;
}
} // namespace

char *get_next_line(int fd) {
    g_last_error = 0;
    if (static_cast<unsigned int>(fd) > k_max_fd) {
        g_last_error = EBADF;
        return nullptr;
    }
    char *line = nullptr;
    return vx_read_line(fd, &buffer, &line);
}

int get_next_line_error(void) {
    return g_last_error;
}
