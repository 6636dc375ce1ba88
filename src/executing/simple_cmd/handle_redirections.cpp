// Applying a command's redirections, in order: to the interpreter's own descriptors for a
// program or exec, beside them for any other builtin.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include "exec_internal.h"
#include "executing.h"
#include "get_command.h"
#include "here_doc.h"
#include "sig.h"
#include "vx_fd.h"
#include "vx_printf.h"

namespace {

t_vandrilox *redirection_error(const char *path, int error, t_vandrilox *app) {
    vx_error("%s: %s\n", path, strerror(error));
    app->last_return_value = 1;
    return nullptr;
}

// Opening a FIFO blocks until its other end is opened; a keyboard interrupt or quit while
// waiting abandons the command (EINTR), any other signal lets the open go on.
int open_target(const char *path, const t_redirect *redir) {
    for (;;) {
        const int fd = open(path, redir->open_flags, redir->c_flags);
        if (fd >= 0 || errno != EINTR || g_signum == SIGINT || g_signum == SIGQUIT)
            return fd;
    }
}

const char *target_path(const t_redirect *redir) {
    if (redir->redirectee.filename != nullptr && redir->redirectee.filename->word != nullptr)
        return redir->redirectee.filename->word;
    return "";
}

// The redirection's file, open: a here-document in memory is handed over by the list
// (*in_memory set), one in /tmp is opened and leaves the directory at once. Invalid, after
// the report and the status, when it cannot be had. doc is the redirection's entry on the
// line's list of here-documents.
vx_fd open_redirection(const t_redirect *redir, size_t doc, t_vandrilox *app, bool *in_memory) {
    *in_memory = here_doc_files_in_memory(doc);
    if (*in_memory) {
        vx_fd fd(here_doc_files_take(doc));
        if (!fd.valid()) // its body in memory, but no file to hold it
            (void)redirection_error("here-document", errno, app);
        return fd;
    }
    const char *path = target_path(redir);
    vx_fd fd(open_target(path, redir));
    const int open_error = errno;
    if (!fd.valid() && open_error == EINTR) { // abandoned at a keyboard signal
        app->last_return_value = 128 + g_signum;
        return fd;
    }
    // The body stays readable through the descriptor; the file leaves the directory now.
    if (redir->type == VX_HEREDOC) {
        unlink(path);
        here_doc_files_opened(doc);
    }
    if (!fd.valid())
        (void)redirection_error(path, open_error, app);
    return fd;
}

size_t here_doc_entry(const t_redirect *redir) {
    return redir->type == VX_HEREDOC ? here_doc_files_entry_of(redir) : k_here_doc_no_entry;
}

t_vandrilox *do_redirection(t_redirect *redir, t_vandrilox *app, t_std_fds *fds) {
    // The input read ahead belongs to the descriptor about to go.
    if (redir->source == 0)
        shell_input_sync();
    if (!std_fds_save_one(fds, redir->source)) {
        app->last_return_value = 1;
        return nullptr;
    }
    bool in_memory = false;
    vx_fd fd = open_redirection(redir, here_doc_entry(redir), app, &in_memory);
    if (!fd.valid())
        return nullptr;
    if (in_memory) // written while parsing: read from its start
        (void)lseek(fd.get(), 0, SEEK_SET);
    // With the source closed beforehand, open may have returned the source itself.
    if (fd.get() == redir->source) {
        (void)fd.release();
        return app;
    }
    if (dup2(fd.get(), redir->source) < 0) {
        vx_error_errno("dup2");
        app->last_return_value = 1;
        return nullptr;
    }
    return app;
}

// A builtin's output target is kept off the standard descriptors: one of them that was
// closed before stays closed for the builtin, and messages go to 2 only when 2 was open.
int off_standard(vx_fd fd) {
    if (fd.get() > 2)
        return fd.release();
    const int moved = fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    return moved >= 0 ? moved : fd.release();
}

} // namespace

t_vandrilox *handle_redirections(t_redirect *redirections, t_vandrilox *app, t_std_fds *fds) {
    // Only the descriptors that a redirection replaces are saved, each once, just before
    // it is first replaced.
    std_fds_init(fds);
    // A failure puts back what the earlier redirections replaced.
    std_fds_restore undo(fds);
    for (t_redirect *redir = redirections; redir != nullptr; redir = redir->next)
        if (do_redirection(redir, app, fds) == nullptr)
            return nullptr;
    undo.dismiss();
    return app;
}

bool open_builtin_redirections(t_redirect *redirections, t_vandrilox *app, vx_out_target *out) {
    for (t_redirect *redir = redirections; redir != nullptr; redir = redir->next) {
        // A document in memory is only dropped: no file is made for it.
        const size_t doc = here_doc_entry(redir);
        if (here_doc_files_drop_memory(doc))
            continue;
        bool in_memory = false;
        vx_fd fd = open_redirection(redir, doc, app, &in_memory);
        if (!fd.valid())
            return false;
        // Builtins read no input: an input file only had to open. The last output file
        // gets what the builtin writes.
        if (redir->source == 1)
            out->take(off_standard(std::move(fd)));
    }
    return true;
}
