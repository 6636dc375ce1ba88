// exec: the shell becomes a program, or keeps the command's redirections for the rest of its
// life.
#include "builtins.h"
#include "exec_internal.h"
#include "executing.h"
#include "get_command.h"
#include "get_next_line.h"
#include "here_doc.h"
#include "sig.h"
#include "subst.h"

namespace {

// The redirections stay: the saved copies go, so that nothing puts the old descriptors back.
// When the shell reads its lines from a descriptor 0 that was replaced, it reads on from the
// new one (from its current offset), in blocks only if that one is a regular file too.
t_subprocess keep_redirections(t_std_fds *fds, t_vandrilox *app) {
    const bool input_replaced = fds->stdin != VX_FD_UNSAVED;
    std_fds_close(fds);
    if (input_replaced && shell_input_fd() == 0) {
        get_next_line_blocks(-1); // nothing is read ahead: the redirection synced descriptor 0
        shell_input_use_blocks();
    }
    app->last_return_value = 0;
    return PARENTPROCESS;
}

} // namespace

t_subprocess builtin_exec(t_simple_cmd *cmd, t_vandrilox *app, t_std_fds *fds) {
    t_wordlist *program = cmd->words->next;
    if (program == nullptr)
        return keep_redirections(fds, app);
    t_simple_cmd replaced = {cmd->line, program, nullptr};
    // An interactive shell goes on when the program cannot run; any other process ends.
    const bool goes_on = sig_in_shell_process() && shell_input_is_terminal();
    char *exe = get_cmdpath(program->word->word, app);
    if (exe == nullptr) {
        (void)command_not_found(&replaced, app);
        return goes_on ? PARENTPROCESS : SUBPROCESS;
    }
    // The program reads its input on from just after this line, and no here-document file of
    // the line outlives the shell. The saved descriptors are close-on-exec: they go with the
    // shell, and come back when the program could not run.
    shell_input_sync();
    if (sig_in_shell_process())
        here_doc_files_unlink_all();
    replace_process(exe, &replaced, app);
    if (!goes_on)
        return SUBPROCESS;
    sig_program_defaults_undo();
    return PARENTPROCESS;
}
