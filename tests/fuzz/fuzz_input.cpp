// Fuzz target: the line reader on a pipe, peeked or a byte at a time, the reading end blocking
// or left non-blocking. A writer thread sends the text in pieces of odd sizes, so that reads
// meet an empty pipe (EAGAIN) and lines cut anywhere; between lines another reader takes a few
// bytes, and syncs come as before programs. The lines returned and the other reader's bytes,
// in turn, must be the text itself: no byte twice, none left out, each line ending at its
// first newline.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "get_next_line.h"

namespace {

// The choices, from the input's first bytes: a small generator the fuzzer steers.
struct s_choices {
    uint32_t state;
    uint32_t next(uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % bound;
    }
};

void write_in_pieces(int fd, const std::string &text, uint32_t seed) {
    s_choices pick = {seed};
    for (size_t at = 0; at < text.size();) {
        const size_t piece = 1 + pick.next(pick.next(4) == 0 ? 300 : 7);
        const ssize_t n = write(fd, text.data() + at, std::min(piece, text.size() - at));
        if (n <= 0)
            abort();
        at += static_cast<size_t>(n);
        if (pick.next(3) == 0)
            std::this_thread::yield();
    }
    close(fd);
}

// libFuzzer's own timer interrupts reads now and then: they go on, as the shell's do but for
// an interrupt from the keyboard.
bool never_stop(void) {
    return false;
}

// Up to n bytes that are there, as another reader of the pipe takes them; waits for some when
// the pipe is empty, as a blocking reader would.
void steal(int fd, size_t n, std::string *seen) {
    char buf[64];
    for (;;) {
        const ssize_t got = read(fd, buf, std::min(n, sizeof buf));
        if (got > 0)
            seen->append(buf, static_cast<size_t>(got));
        if (got >= 0 || errno != EAGAIN)
            return;
        pollfd p = {fd, POLLIN, 0};
        (void)poll(&p, 1, -1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3)
        return 0;
    const uint8_t flags = data[0];
    const bool peek = (flags & 1) != 0;
    const bool nonblocking = (flags & 2) != 0;
    const bool steals = (flags & 4) != 0;
    const uint32_t seed = data[1] | static_cast<uint32_t>(data[2]) << 8;
    const std::string text(reinterpret_cast<const char *>(data) + 3, size - 3);
    get_next_line_on_interrupt(never_stop);
    int fds[2];
    if (pipe(fds) != 0)
        abort();
    if (nonblocking && fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK) != 0)
        abort();
    if (peek && !get_next_line_peek(fds[0]))
        abort();
    // Another reader is there only once the pipe has been given away, as to a program.
    if (steals)
        get_next_line_sync();
    std::thread writer(write_in_pieces, fds[1], std::cref(text), seed);
    s_choices pick = {seed ^ 0x5bd1e995u};
    std::string seen;
    for (;;) {
        char *line = get_next_line(fds[0]);
        if (line == nullptr)
            break;
        // The line's length, NUL bytes included: the text, up to the first newline seen after
        // the bytes taken so far, or all that is left.
        const size_t rest = text.size() - std::min(text.size(), seen.size());
        const size_t newline = text.find('\n', seen.size());
        const size_t len = newline == std::string::npos ? rest : newline + 1 - seen.size();
        if (text.compare(seen.size(), len, line, len) != 0 || line[len] != '\0' ||
            get_next_line_length() != len)
            abort(); // not the bytes that came next, or not up to their newline
        seen.append(line, len);
        free(line);
        if (pick.next(4) == 0)
            get_next_line_sync(); // as before a program starts
        if (steals && pick.next(3) == 0)
            steal(fds[0], 1 + pick.next(40), &seen);
    }
    if (get_next_line_error() != 0 || seen != text)
        abort(); // a failed read, or bytes lost
    writer.join();
    get_next_line_blocks(-1);
    close(fds[0]);
    return 0;
}
