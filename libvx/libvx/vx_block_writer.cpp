// The block writer: pieces gathered in the caller's block, written whole by vx_write_all.
#include "vx_block_writer.h"

#include <cstring>

#include "libvx.h"

bool vx_block_flush(vx_block_writer *out) {
    const bool ok = vx_write_all(out->fd, out->data, out->length);
    out->length = 0;
    return ok;
}

bool vx_block_put(vx_block_writer *out, const char *text, size_t n) {
    if (out->length + n > out->capacity && !vx_block_flush(out))
        return false;
    if (n > out->capacity)
        return vx_write_all(out->fd, text, n);
    if (n != 0)
        memcpy(out->data + out->length, text, n);
    out->length += n;
    return true;
}
