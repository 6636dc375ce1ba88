// A parenthesised group: the inner list runs in one child with the group's redirections.
#include <cstdio>
#include <unistd.h>
#include "exec_internal.h"
#include "executing.h"

namespace {

// The group's redirection targets go through the same passes as a simple command's,
// by lending them to a command without words.
bool group_redirects_post_process(t_group_cmd *cmd, t_vandrilox *app) {
    if (cmd->redirects == nullptr)
        return true;
    t_simple_cmd holder = {0, nullptr, cmd->redirects};
    t_simple_cmd *done = post_process_command(&holder, app, false);
    cmd->redirects = holder.redirections;
    return done != nullptr;
}

void group_child(t_group_cmd *cmd, t_vandrilox *app) {
    if (!group_redirects_post_process(cmd, app))
        return;
    t_std_fds fds;
    if (handle_redirections(cmd->redirects, app, &fds) == nullptr)
        return;
    (void)cmd_execute(cmd->cmd, app);
    restore_std_fds(&fds);
}

} // namespace

t_subprocess group_cmd_execute(t_group_cmd *cmd, t_vandrilox *app) {
    pid_t pid = fork();
    if (pid == 0) {
        group_child(cmd, app);
        return SUBPROCESS;
    }
    if (pid < 0) {
        perror("vandrilox: fork");
        app->last_return_value = 255;
        return PARENTPROCESS;
    }
    do_waitpid(app, pid);
    return PARENTPROCESS;
}
