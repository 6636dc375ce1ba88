// Random names for here-document files under /tmp, drawn from /dev/urandom.
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "buffer.h"
#include "here_doc_internal.h"
#include "libvx.h"
#include "vx_errno.h"

namespace {

constexpr std::string_view k_prefix = "/tmp/vandrilox_here_doc_";
constexpr size_t k_random_chars = 11;
constexpr size_t k_name_length = k_prefix.size() + k_random_chars;
static_assert(k_prefix.size() == 24 && k_name_length == 35);

char *random_filename_failed(int fd, t_buffer *buf, int err) {
    vx_buffer_free(buf);
    if (fd >= 0)
        close(fd);
    errno = err;
    vx_errno(VX_EERRNO);
    return nullptr;
}

} // namespace

// Bytes that are not ASCII letters or digits are drawn again, so every name character is
// equally likely among the 62.
char *here_doc_random_filename(void) {
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return random_filename_failed(-1, nullptr, errno);
    t_buffer *buf = vx_buffer_new();
    if (buf != nullptr)
        buf = vx_buffer_push_buf(buf, k_prefix.data(), k_prefix.size());
    if (buf == nullptr)
        return random_filename_failed(fd, nullptr, ENOMEM);
    while (buf->length < k_name_length) {
        unsigned char byte = 0;
        const ssize_t n = read(fd, &byte, 1);
        if (n != 1)
            return random_filename_failed(fd, buf, n == 0 ? EIO : errno);
        if (!vx_isalnum(byte))
            continue;
        buf = vx_buffer_pushchar(buf, static_cast<char>(byte));
        if (buf == nullptr)
            return random_filename_failed(fd, nullptr, ENOMEM);
    }
    close(fd);
    return vx_buffer_to_charptr(buf);
}
