// The growable byte buffer: geometric growth, appends, hand-over as a string.
#include "buffer.h"

#include "libvx.h"

#include <cstdint>
#include <cstdlib>

namespace {
constexpr size_t k_initial_capacity = 64;

// One step of the capacity sequence 64, 96, 144, 216, ...; 0 when the product would not
// fit (the bound keeps the double safely below 2^64, where the conversion back is defined).
size_t next_capacity(size_t capacity) {
    if (capacity > SIZE_MAX / 2)
        return 0;
    return static_cast<size_t>(static_cast<double>(capacity) * 1.5);
}

// Moves the buffer to `capacity` (larger than the current one), zero-filling the new tail.
// Releases everything and gives null when the block cannot be had.
t_buffer *buffer_resize(t_buffer *buf, size_t capacity) {
    auto *block = static_cast<char *>(realloc(buf->buffer, capacity));
    if (block == nullptr) {
        free(buf->buffer);
        free(buf);
        return nullptr;
    }
    vx_bzero(block + buf->capacity, capacity - buf->capacity);
    buf->buffer = block;
    buf->capacity = capacity;
    return buf;
}

// Grows along the sequence until `needed` bytes fit, with a single reallocation, so a
// large push costs one copy rather than one per step.
t_buffer *buffer_reserve(t_buffer *buf, size_t needed) {
    size_t capacity = buf->capacity;
    while (needed > capacity) {
        capacity = next_capacity(capacity);
        if (capacity == 0) {
            vx_buffer_free(buf);
            return nullptr;
        }
    }
    if (capacity == buf->capacity)
        return buf;
    return buffer_resize(buf, capacity);
}
} // namespace

t_buffer *vx_buffer_new(void) {
    auto *buf = static_cast<t_buffer *>(vx_calloc(1, sizeof(t_buffer)));
    if (buf == nullptr)
        return nullptr;
    buf->buffer = static_cast<char *>(vx_calloc(k_initial_capacity, 1));
    if (buf->buffer == nullptr) {
        free(buf);
        return nullptr;
    }
    buf->capacity = k_initial_capacity;
    return buf;
}

void vx_buffer_free(t_buffer *buf) {
    if (buf == nullptr)
        return;
    free(buf->buffer);
    free(buf);
}

t_buffer *vx_buffer_grow(t_buffer *buf) {
    if (buf == nullptr)
        return nullptr;
    const size_t capacity = next_capacity(buf->capacity);
    if (capacity == 0) {
        vx_buffer_free(buf);
        return nullptr;
    }
    return buffer_resize(buf, capacity);
}

t_buffer *vx_buffer_pushchar(t_buffer *buf, char c) {
    if (buf == nullptr)
        return nullptr;
    // length + 1 must stay below capacity, so length + 2 bytes must fit.
    if (buf->length + 2 > buf->capacity)
        buf = buffer_reserve(buf, buf->length + 2);
    if (buf == nullptr)
        return nullptr;
    buf->buffer[buf->length] = c;
    buf->length += 1;
    return buf;
}

namespace {

// Room for n more bytes and the terminating NUL; null (the buffer released) when there is
// none to be had.
t_buffer *buffer_room(t_buffer *buf, size_t n) {
    if (buf == nullptr)
        return nullptr;
    if (n > SIZE_MAX - buf->length - 1) {
        vx_buffer_free(buf);
        return nullptr;
    }
    return buffer_reserve(buf, buf->length + n + 1);
}

} // namespace

t_buffer *vx_buffer_push_buf(t_buffer *buf, const char *src, size_t n) {
    buf = buffer_room(buf, n);
    if (buf == nullptr)
        return nullptr;
    vx_memcpy(buf->buffer + buf->length, src, n);
    buf->length += n;
    buf->buffer[buf->length] = '\0';
    return buf;
}

char *vx_buffer_to_charptr(t_buffer *buf) {
    if (buf == nullptr)
        return nullptr;
    char *block = buf->buffer;
    free(buf);
    return block;
}
