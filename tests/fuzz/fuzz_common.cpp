// Shared set-up of the fuzz targets.
#include "fuzz_common.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "here_doc.h"
#include "vx_line_arena.h"

namespace vxfuzz {

std::string prepare_input(const uint8_t *data, size_t size) {
    const auto *text = reinterpret_cast<const char *>(data);
    const void *newline = memchr(text, '\n', size);
    const size_t line_len =
        newline != nullptr ? static_cast<size_t>(static_cast<const char *>(newline) - text) : size;
    std::string line(text, line_len);
    int fds[2];
    if (pipe(fds) == 0) {
        // The bodies fit in the pipe: the fuzzer's -max_len keeps inputs small.
        const size_t rest = size - line_len;
        if (rest > 1)
            (void)!write(fds[1], text + line_len + 1, rest - 1);
        close(fds[1]);
        dup2(fds[0], 0);
        close(fds[0]);
    }
    return line;
}

// As the command loop ends a line: its files removed and its arena given back (which stops
// the process when a record of the line was not released).
void finish_input() {
    here_doc_files_release(t_here_doc_files_end::remove);
    vx_line_reset();
    close(0);
}

} // namespace vxfuzz
