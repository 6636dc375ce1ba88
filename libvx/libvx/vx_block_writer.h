// Output gathered in a block and written whole a block at a time, instead of a write per
// piece: the here-document body on its way to its file, the environment that env prints, the
// words of echo.
#pragma once
#include <cstddef>

struct vx_block_writer {
    int fd;
    char *data; // the block, of `capacity` bytes, owned by the caller
    size_t capacity;
    size_t length;
};

// Appends n bytes, writing the block out first when they do not fit; a piece longer than the
// block goes out on its own. False (errno set) when a write fails.
[[nodiscard]] bool vx_block_put(vx_block_writer *out, const char *text, size_t n);
// Writes out what the block holds and empties it, whatever the outcome.
[[nodiscard]] bool vx_block_flush(vx_block_writer *out);
