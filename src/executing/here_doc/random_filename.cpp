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

// Random bytes, read a block at a time rather than one per call: a line of many
// here-documents then costs one read for several names. The pool belongs to one process (a
// child starts with none, so no two processes draw from the same bytes).
struct s_pool {
    pid_t owner;
    size_t next;
    size_t end;
    unsigned char bytes[256];
};

s_pool g_pool = {0, 0, 0, {}};

// The next random byte; false (errno set) when /dev/urandom cannot be read.
bool next_random_byte(unsigned char *byte) {
    if (g_pool.next == g_pool.end) {
        const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        ssize_t n;
        do {
            n = read(fd, g_pool.bytes, sizeof g_pool.bytes);
        } while (n < 0 && errno == EINTR);
        const int err = n == 0 ? EIO : errno;
        close(fd);
        if (n <= 0) {
            errno = err;
            return false;
        }
        g_pool.next = 0;
        g_pool.end = static_cast<size_t>(n);
    }
    *byte = g_pool.bytes[g_pool.next++];
    return true;
}

char *random_filename_failed(t_buffer *buf, int err) {
    vx_buffer_free(buf);
    errno = err;
    vx_errno(VX_EERRNO);
    return nullptr;
}

} // namespace

// Bytes that are not ASCII letters or digits are drawn again, so every name character is
// equally likely among the 62.
char *here_doc_random_filename(void) {
    const pid_t self = getpid();
    if (g_pool.owner != self)
        g_pool = {self, 0, 0, {}};
    t_buffer *buf = vx_buffer_new();
    if (buf != nullptr)
        buf = vx_buffer_push_buf(buf, k_prefix.data(), k_prefix.size());
    if (buf == nullptr)
        return random_filename_failed(nullptr, ENOMEM);
    while (buf->length < k_name_length) {
        unsigned char byte = 0;
        if (!next_random_byte(&byte))
            return random_filename_failed(buf, errno);
        if (!vx_isalnum(byte))
            continue;
        buf = vx_buffer_pushchar(buf, static_cast<char>(byte));
        if (buf == nullptr)
            return random_filename_failed(nullptr, ENOMEM);
    }
    return vx_buffer_to_charptr(buf);
}
