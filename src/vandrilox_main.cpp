// The parse driver: parses the whole content of one file as a single command line, with
// standard input on /dev/null, and executes nothing.
#include "cmd.h"
#include "cmd_parsing.h"
#include "here_doc.h"
#include "worddesc.h"
#include "vx_line_arena.h"
#include "vx_printf.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Reports a file that cannot be read, with the system's reason; the driver then exits 1.
char *read_failed(const char *path, FILE *file, int error) {
    if (file != nullptr)
        fclose(file);
    vx_error("%s: %s\n", path, strerror(error));
    return nullptr;
}

// The whole file as a NUL-terminated block, or null after a report.
char *read_content(const char *path) {
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return read_failed(path, nullptr, errno);
    // A directory opens, but reading it would fail; say so before sizing it.
    struct stat st;
    if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode))
        return read_failed(path, file, EISDIR);
    if (fseek(file, 0, SEEK_END) != 0)
        return read_failed(path, file, errno);
    const long size = ftell(file);
    if (size < 0)
        return read_failed(path, file, errno);
    if (fseek(file, 0, SEEK_SET) != 0)
        return read_failed(path, file, errno);
    auto *content = static_cast<char *>(malloc(static_cast<size_t>(size) + 1));
    if (content == nullptr)
        return read_failed(path, file, ENOMEM);
#if defined(MADV_POPULATE_WRITE)
    // A large block is pages of its own: made in one system call rather than a page fault
    // each as the read fills them. Only a hint: a refusal leaves them to the read.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(content) + page - 1) / page * page;
    const uintptr_t last =
        (reinterpret_cast<uintptr_t>(content) + static_cast<uintptr_t>(size)) / page * page;
    if (last > first)
        (void)madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#endif
    if (size > 0 && fread(content, static_cast<size_t>(size), 1, file) != 1) {
        const bool failed = ferror(file) != 0;
        const int error = errno;
        free(content);
        fclose(file);
        if (failed)
            vx_error("%s: %s\n", path, strerror(error));
        else
            vx_error("%s: short read\n", path);
        return nullptr;
    }
    fclose(file);
    content[size] = '\0';
    return content;
}
} // namespace

int main(int argc, char **argv) {
    t_vandrilox app = {};
    const int devnull = open("/dev/null", O_RDONLY, 0);
    if (argc != 2)
        return 1;
    if (devnull < 0) {
        // Here-documents would read the real standard input instead: refuse to go on.
        vx_error("/dev/null: %s\n", strerror(errno));
        return 1;
    }
    char *content = read_content(argv[1]);
    if (content == nullptr)
        return 1;
    if (devnull != STDIN_FILENO) {
        dup2(devnull, STDIN_FILENO);
        close(devnull);
    }
    // The content goes as it is cut into tokens, which the grammar consumes as they are made:
    // a large file, its tokens and its tree are never held together.
    app.line.mode = VX_PARSE_DRIVER; // the text goes to the parse, which frees it
    here_doc_reader_attach(&app.line);
    t_cmd *tree = vandrilox_parse_consuming(&app, content);
    // The driver never executes: its here-document files stay where they are.
    here_doc_files_release(t_here_doc_files_end::keep);
    here_doc_reader_detach(&app.line); // only the list's room is left to free
    // The process ends here and the system takes its memory back whole; releasing the tree
    // record by record would only cost time (once the grammar has consumed tokens while others
    // were made, a long line's records are spread over the arena). The builds that count the
    // arena's records release it all and check that the line leaves none in use.
    if constexpr (vx_arena::k_count) {
        cmd_destroy(tree);
        vx_line_reset();
    }
    return 0;
}
