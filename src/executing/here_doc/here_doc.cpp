// Reading one here-document body, at parse time, into its memory document or its file in /tmp.
#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "get_command.h"
#include "get_next_line.h"
#include "here_doc_internal.h"
#include "libvx.h"
#include "sig.h"
#include "vx_errno.h"
#include "vx_printf.h"

namespace {

// Holds the signals that end the shell back from hold() until released (at the latest when
// it goes): delivered on release.
class fatal_signals_held {
  public:
    fatal_signals_held() = default;
    ~fatal_signals_held() { release(); }
    fatal_signals_held(const fatal_signals_held &) = delete;
    fatal_signals_held &operator=(const fatal_signals_held &) = delete;
    void hold() {
        sigset_t set;
        sig_ending_signals(&set);
        held_ = sigprocmask(SIG_BLOCK, &set, &previous_) == 0;
    }
    void release() {
        if (held_)
            (void)sigprocmask(SIG_SETMASK, &previous_, nullptr);
        held_ = false;
    }

  private:
    sigset_t previous_ = {};
    bool held_ = false;
};

// Any quote character in the delimiter as written turns expansion of the body off.
constexpr char k_quoted_delimiter = WORD_QUOTEDFLAG | WORD_DQUOTEDFLAG;
static_assert(k_quoted_delimiter == 0x22);

// A body line that could not be kept fails the document, but the lines up to its delimiter
// are still the document's: they are read and dropped rather than left to run as commands.
char *body_failed(int infd, int outfd, t_worddesc *marker, t_vandrilox *app) {
    const int err = errno;
    skip_rest_of_body(infd, marker);
    if (g_signum == SIGINT) { // interrupted while dropping: ends its line as an interrupt does
        vx_printf("\n");
        g_signum = 0;
        app->line.body_interrupted = true;
    }
    return here_doc_failed(outfd, err);
}

// Whether the last read stopped on a failure (an allocation, a read error) rather than
// the end of the input or an interrupt.
bool input_read_failed(void) {
    const int err = get_next_line_error();
    return err != 0 && err != EINTR;
}

char *read_failed(int outfd, t_vandrilox *app) {
    app->line.bodies_stopped = true;
    close_body(outfd);
    here_doc_files_forget_last();
    vx_errno(VX_EHEREDOC_FAILED);
    return nullptr;
}

} // namespace

// Reading runs with the code at VX_ESUCCESS, so that a failed copy, expansion or write shows;
// the caller's code is put back when the document is complete.
char *here_doc(t_worddesc *marker, int infd, t_vandrilox *app) {
    if (app->line.mode == VX_PARSE_CHECK || app->line.mode == VX_PARSE_PROBE) {
        here_doc_drop_body(marker, infd, app);
        char *none = vx_strdup("");
        if (none == nullptr)
            vx_errno(VX_ENOMEM);
        return none;
    }
    // A memory document (no filename, no descriptor: the body waits in memory) is made
    // without a system call; a file in /tmp otherwise.
    char *filename = nullptr;
    int outfd = -1;
    bool memory = false;
    // The list has room for the file before it exists, so its removal never depends on an
    // allocation made afterwards; and a signal that ends the shell waits until a file in /tmp
    // is on the list, which is what its handler removes (a memory file leaves nothing).
    fatal_signals_held held;
    if (here_doc_files_reserve()) {
        memory = here_doc_files_memory_wanted() && marker != nullptr && marker->word != nullptr &&
                 infd >= 0;
        if (!memory) {
            sig_catch_fatal_signals();
            held.hold();
            outfd = setup_here_doc(marker, infd, &filename);
        }
    }
    const int err = errno;
    if (memory)
        here_doc_files_adopt_memory();
    else if (outfd >= 0)
        here_doc_files_adopt_tmp(filename);
    held.release();
    if (!memory && outfd < 0) {
        vx_errno(VX_EHEREDOC_FAILED);
        errno = err;
        failed_to_open_tmp_file();
        if (marker != nullptr && marker->word != nullptr && infd >= 0)
            here_doc_drop_body(marker, infd, app); // without a file the body is still read
        vx_errno(VX_EHEREDOC_FAILED);
        return nullptr;
    }
    here_doc_out_start(outfd);
    // A signal recorded while commands ran must not read as an interrupt of this body.
    g_signum = 0;
    const here_doc_signal_mode mode(app->line.bodies_in_line_mode);
    const t_errno caller_code = vx_errno(VX_ESUCCESS);
    const bool expand = (marker->flags & k_quoted_delimiter) == 0;
    char *line = read_body_line(infd);
    while (line != nullptr) {
        if (is_marker(line, marker)) {
            vx_errno(caller_code);
            return finalize(outfd, filename);
        }
        if (expand && (line = expand_line(line, app)) == nullptr)
            return body_failed(infd, outfd, marker, app);
        line = output_line_and_next(infd, outfd, line);
        if (line == nullptr && vx_errno_get() != VX_ESUCCESS)
            return body_failed(infd, outfd, marker, app);
    }
    if (g_signum == SIGINT) {
        app->line.bodies_stopped = true;
        app->line.body_interrupted = true;
        vx_errno(VX_EHEREDOC_FAILED);
        interupted(outfd, filename);
        return nullptr;
    }
    // Input that cannot be read is no end of the body: the document fails, and the command
    // loop reports the input and stops.
    if (input_read_failed())
        return read_failed(outfd, app);
    vx_error("warning: here-document delimited by end-of-file (wanted `%s')\n", marker->word);
    vx_errno(caller_code);
    return finalize(outfd, filename);
}

void here_doc_reader_attach(t_line *line) {
    static constexpr t_body_reader k_reader = {here_doc, here_doc_drop_body,
                                               here_doc_files_bind_last};
    line->bodies = &k_reader;
    here_doc_files_attach(&line->here_docs);
}

void here_doc_reader_detach(t_line *line) {
    here_doc_files_detach(&line->here_docs);
    line->bodies = nullptr;
}
