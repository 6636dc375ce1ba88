// Applying a command's redirections, in order, to the interpreter's own descriptors.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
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

t_vandrilox *do_redirection(t_redirect *redir, t_vandrilox *app, t_std_fds *fds,
                            t_input_use input) {
    const char *path = "";
    if (redir->redirectee.filename != nullptr && redir->redirectee.filename->word != nullptr)
        path = redir->redirectee.filename->word;
    // The input read ahead belongs to the descriptor about to go. Descriptor 0 comes back
    // unmoved after a builtin that does not read it: what was read ahead is still good then.
    if (redir->source == 0 && input == t_input_use::may_read)
        shell_input_sync();
    if (!std_fds_save_one(fds, redir->source)) {
        app->last_return_value = 1;
        return nullptr;
    }
    // A here-document in memory is already open; one in /tmp is opened as any file.
    const int memory_fd = redir->type == VX_HEREDOC ? here_doc_files_take(path) : -1;
    vx_fd fd(memory_fd >= 0 ? memory_fd : open_target(path, redir));
    const int open_error = errno;
    if (!fd.valid() && open_error == EINTR) { // abandoned at a keyboard signal
        app->last_return_value = 128 + g_signum;
        return nullptr;
    }
    // The body stays readable through the descriptor; the file leaves the directory now.
    if (redir->type == VX_HEREDOC && memory_fd < 0) {
        unlink(path);
        here_doc_files_opened(path);
    }
    if (!fd.valid())
        return redirection_error(path, open_error, app);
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

} // namespace

t_vandrilox *handle_redirections(t_redirect *redirections, t_vandrilox *app, t_std_fds *fds,
                                 t_input_use input) {
    // Only the descriptors that a redirection replaces are saved, each once, just before
    // it is first replaced.
    std_fds_init(fds);
    // A failure puts back what the earlier redirections replaced.
    std_fds_restore undo(fds);
    for (t_redirect *redir = redirections; redir != nullptr; redir = redir->next)
        if (do_redirection(redir, app, fds, input) == nullptr)
            return nullptr;
    undo.dismiss();
    return app;
}
