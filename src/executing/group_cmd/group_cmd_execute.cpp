// A parenthesised group: the inner list runs in one child with the group's redirections.
#include <cstdio>
#include <unistd.h>
#include "vx_printf.h"
#include "exec_internal.h"
#include "executing.h"
#include "get_command.h"
#include "postprocess.h"

bool group_apply_in_child(t_group_cmd *cmd, t_vandrilox *app) {
    if (cmd->redirects != nullptr && !post_process_redirections(&cmd->redirects, app))
        return false;
    t_std_fds fds;
    if (handle_redirections(cmd->redirects, app, &fds) == nullptr)
        return false;
    // This process ends with the group, so nothing is ever restored: the copies go now,
    // which keeps deep nesting from piling up descriptors.
    std_fds_close(&fds);
    return true;
}

t_subprocess group_cmd_execute(t_group_cmd *cmd, t_vandrilox *app) {
    shell_input_sync();
    // One thread: no lock for the fork handlers to take (as for a pipeline's sides).
    pid_t pid = _Fork();
    if (pid == 0) {
        app->line.in_child = true;
        t_cmd group = {VX_GROUP, 0, 0, {}};
        group.value.group = cmd;
        return cmd_execute_in_child(&group, app);
    }
    if (pid < 0) {
        vx_error_errno("fork");
        app->last_return_value = 255;
        return PARENTPROCESS;
    }
    do_waitpid(app, pid);
    return PARENTPROCESS;
}
