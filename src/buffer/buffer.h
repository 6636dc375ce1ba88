// Growable byte buffer: capacity 64, grown by 1.5, always zero beyond `length`.
#pragma once
#include <cstddef>

typedef struct s_buffer {
    size_t length;
    size_t capacity;
    char *buffer;
} t_buffer;

[[nodiscard]] t_buffer *vx_buffer_new(void);
void vx_buffer_free(t_buffer *buf);
// Push and grow operations return the buffer to use from then on; after a null
// result the old buffer has already been released.
[[nodiscard]] t_buffer *vx_buffer_grow(t_buffer *buf);
[[nodiscard]] t_buffer *vx_buffer_pushchar(t_buffer *buf, char c);
[[nodiscard]] t_buffer *vx_buffer_push_buf(t_buffer *buf, const char *src, size_t n);
// Releases the record and hands its block to the caller.
[[nodiscard]] char *vx_buffer_to_charptr(t_buffer *buf);
