// Here-document steps: creating the file, matching the delimiter, writing lines, closing.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "get_command.h"
#include "get_next_line.h"
#include "here_doc_internal.h"
#include "libvx.h"
#include "matchers.h"
#include "vx_block_writer.h"
#include "vx_printf.h"
#include "sig.h"
#include "vx_errno.h"

namespace {

constexpr int k_name_attempts = 64;

// The body on its way to the file: lines are gathered and written a block at a time (all of
// it or a report why not: a failure, a full disk or a file size limit, is never taken for a
// complete body). A memory document's body (fd -1) waits in the block, and gets its file only
// when it outgrows the block.
char g_body_block[65536];
vx_block_writer g_out = {-1, g_body_block, sizeof g_body_block, 0};

// A memory document's writer has no descriptor but while its block is flushed to its file.
bool out_to_memory(void) {
    return g_out.fd < 0;
}

// The block's bytes go to the memory document's file, made for them now.
bool flush_to_file(void) {
    const int fd = here_doc_files_file_of_last();
    if (fd < 0) {
        g_out.length = 0;
        return false;
    }
    g_out.fd = fd;
    const bool written = vx_block_flush(&g_out);
    g_out.fd = -1;
    return written;
}

bool write_line(const char *line) {
    const size_t n = vx_strlen(line);
    if (out_to_memory() && g_out.length + n > g_out.capacity) {
        if (!flush_to_file())
            return false;
        if (n > g_out.capacity) {
            const int file = here_doc_files_file_of_last();
            return file >= 0 && vx_write_all(file, line, n);
        }
    }
    return vx_block_put(&g_out, line, n);
}

// The end of a memory document's body: kept in memory when it has no file yet (a file is
// made only for a redirection that reads it), written to its file otherwise.
bool finish_memory_body(void) {
    if (here_doc_files_keep_body(g_out.data, g_out.length)) {
        g_out.length = 0;
        return true;
    }
    return flush_to_file();
}

} // namespace

void here_doc_out_start(int fd) {
    g_out.fd = fd;
    g_out.length = 0;
}

// Close-on-exec: no program started later inherits the body's descriptor.
int setup_here_doc(t_worddesc *marker, int infd, char **filename) {
    if (marker == nullptr || infd < 0 || marker->word == nullptr || filename == nullptr) {
        vx_errno(VX_EINVAL);
        errno = EINVAL;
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

int close_body(int fd) {
    if (fd < 0)
        return 0;
    return close(fd);
}

// Whether line is the delimiter written as target: its text without the quote characters
// that delimited sections (as quote removal leaves it), followed by at most the one newline
// that ends the line. Blanks and carriage returns count. Nothing is allocated, so the
// comparison cannot fail.
bool line_is_delimiter(const char *line, const t_worddesc *target) {
    const size_t marked = vx_strlen(target->marker);
    size_t j = 0;
    for (size_t i = 0; target->word[i] != '\0'; i++) {
        const char c = target->word[i];
        if (i < marked && target->marker[i] == ' ' && is_quote(c))
            continue;
        if (line[j] != c)
            return false;
        j++;
    }
    return line[j] == '\0' || (line[j] == '\n' && line[j + 1] == '\0');
}

bool is_marker(char *line, t_worddesc *marker) {
    if (line == nullptr || marker == nullptr || marker->word == nullptr)
        return false;
    const bool matches = line_is_delimiter(line, marker);
    if (matches)
        free(line);
    return matches;
}

// outfd is the one the writer was started with (here_doc_out_start).
char *output_line_and_next(int infd, int /* outfd */, char *line) {
    const bool written = write_line(line);
    const int err = errno;
    free(line);
    if (!written) {
        errno = err;
        vx_errno(VX_EERRNO);
        return nullptr;
    }
    // An interrupt that came while writing would otherwise wait for one more line.
    if (g_signum == SIGINT)
        return nullptr;
    return read_body_line(infd);
}

char *finalize(int outfd, char *filename) {
    const bool written = out_to_memory() ? finish_memory_body() : vx_block_flush(&g_out);
    g_out.fd = -1;
    if (!written)
        return here_doc_failed(outfd, errno);
    if (close_body(outfd) == -1 && errno != EINTR)
        return here_doc_failed(-1, errno);
    // The caller's copy; the list keeps the file's own path.
    char *const copy = vx_strdup(filename != nullptr ? filename : "");
    if (copy == nullptr)
        return here_doc_failed(-1, ENOMEM);
    return copy;
}

void skip_rest_of_body(int infd, const t_worddesc *target) {
    if (g_signum == SIGINT)
        return;
    for (char *line = read_body_line(infd); line != nullptr; line = read_body_line(infd)) {
        const bool last = line_is_delimiter(line, target);
        free(line);
        if (last || g_signum == SIGINT)
            return;
    }
}

void here_doc_drop_body(const t_worddesc *target, int infd, t_vandrilox *app) {
    if (target == nullptr || target->word == nullptr || infd < 0 ||
        app->line.mode == VX_PARSE_PROBE)
        return;
    g_signum = 0;
    const here_doc_signal_mode mode(app->line.bodies_in_line_mode);
    skip_rest_of_body(infd, target);
    if (g_signum == SIGINT) { // interrupted while dropping: ends its line as an interrupt does
        vx_printf("\n");
        g_signum = 0;
        app->line.body_interrupted = true;
    }
}
