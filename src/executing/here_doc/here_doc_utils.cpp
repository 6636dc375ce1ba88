// Here-document steps: creating the file, matching the delimiter, writing lines, closing.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "get_next_line.h"
#include "here_doc_internal.h"
#include "libvx.h"
#include "sig.h"
#include "vx_errno.h"

namespace {

constexpr int k_name_attempts = 64;

// Writes the whole line or reports why not: a short write is continued, and a failure
// (a full disk, a file size limit) is never taken for a complete body.
bool write_line(int fd, const char *line) {
    size_t left = vx_strlen(line);
    while (left > 0) {
        const ssize_t n = write(fd, line, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        line += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// Close-on-exec: no program started later inherits the body's descriptor.
int setup_here_doc(t_worddesc *marker, int infd, char **filename) {
    if (marker == nullptr || infd < 0 || marker->word == nullptr || filename == nullptr) {
        vx_errno(VX_EINVAL);
        return -1;
    }
    // O_EXCL: a file or a symbolic link planted at the drawn name is never opened or
    // followed; another name is drawn instead.
    for (int attempt = 0; attempt < k_name_attempts; attempt++) {
        *filename = here_doc_random_filename();
        if (*filename == nullptr) {
            vx_errno(VX_EERRNO);
            return -1;
        }
        const int fd = open(*filename, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        const int err = errno;
        free(*filename);
        *filename = nullptr;
        errno = err;
        if (err != EEXIST)
            break;
    }
    vx_errno(VX_EERRNO);
    return -1;
}

// Only the one newline that ends the line is ignored; blanks and carriage returns count.
bool is_marker(char *line, t_worddesc *marker) {
    if (line == nullptr || marker == nullptr || marker->word == nullptr)
        return false;
    char *const stripped = strip_newline(line);
    if (stripped == nullptr) {
        free(line);
        errno = ENOMEM;
        vx_errno(VX_EERRNO);
        return true;
    }
    const bool matches = vx_strcmp(stripped, marker->word) == 0;
    free(stripped);
    if (matches)
        free(line);
    return matches;
}

char *output_line_and_next(int infd, int outfd, char *line) {
    const bool written = write_line(outfd, line);
    const int err = errno;
    free(line);
    if (!written) {
        errno = err;
        vx_errno(VX_EERRNO);
        return nullptr;
    }
    // An interrupt that came while writing would otherwise wait for one more line.
    if (g_signum != 0)
        return nullptr;
    return get_next_line(infd);
}

char *finalize(int outfd, char *filename) {
    if (close(outfd) == -1 && errno != EINTR)
        return here_doc_failed(-1, filename, errno);
    (void)set_interactive_mode_sig_handling();
    // The caller's copy; the list keeps the file's own path.
    char *const copy = vx_strdup(filename);
    if (copy == nullptr)
        return here_doc_failed(-1, filename, ENOMEM);
    return copy;
}

void skip_rest_of_body(int infd, t_worddesc *marker) {
    if (g_signum != 0)
        return;
    for (char *line = get_next_line(infd); line != nullptr; line = get_next_line(infd)) {
        if (is_marker(line, marker))
            return;
        free(line);
        if (g_signum != 0)
            return;
    }
}
