// Running one simple command: post-processing, redirections, then a builtin in the
// interpreter or a program in a child.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include "builtins.h"
#include "exec_internal.h"
#include "executing.h"
#include "postprocess.h"
#include "subst.h"
#include "vx_errno.h"
#include "vx_printf.h"

t_subprocess command_not_found(t_simple_cmd *cmd, t_vandrilox *app) {
    char **paths = get_paths_array(app->env);
    const char *name = cmd->words->word->word;
    if (paths != nullptr && paths[0] != nullptr)
        vx_error("%s: command not found\n", name);
    else
        vx_error("%s: No such file or directory\n", name);
    path_split_destroy(paths);
    app->last_return_value = 127;
    return PARENTPROCESS;
}

namespace {

// in_place: the current process exists only for this command, so an external program
// replaces it instead of running in one more child.
enum class t_run_place { spawn, in_place };

t_subprocess exec_external_cmd(t_simple_cmd *cmd, t_vandrilox *app, t_std_fds *fds,
                               t_run_place place) {
    char *exe = get_cmdpath(cmd->words->word->word, app);
    if (exe == nullptr)
        return command_not_found(cmd, app);
    if (place == t_run_place::in_place)
        return execute_subprocess(exe, cmd, app, fds);
    return spawn_subprocess(exe, cmd, app, fds);
}

// A builtin other than exec, or redirections alone: the targets are opened beside the
// interpreter's descriptors, and the builtin writes to the last output target.
t_subprocess builtin_run(t_simple_cmd *cmd, t_vandrilox *app, t_builtin_type type) {
    vx_out_target out;
    if (!open_builtin_redirections(cmd->redirections, app, &out))
        return PARENTPROCESS;
    if (type == BUILTIN_INVALID)
        return PARENTPROCESS;
    return execute_builtin(cmd, app, type);
}

t_subprocess simple_cmd_run(t_simple_cmd *cmd, t_vandrilox *app, t_run_place place) {
    if (cmd == nullptr)
        return PARENTPROCESS;
    vx_errno(VX_ESUCCESS);
    if (post_process_command(cmd, app, t_pass_dumps::on) == nullptr)
        return PARENTPROCESS;
    simple_cmd_execute_debug(cmd, app);
    if (app->xtrace)
        simple_cmd_trace(cmd);
    const t_builtin_type type = get_builtin(cmd);
    if (type != BUILTIN_EXEC && (type != BUILTIN_INVALID || cmd->words == nullptr))
        return builtin_run(cmd, app, type);
    // exec keeps its redirections or starts a program on them; a program reads descriptor 0.
    t_std_fds fds;
    if (handle_redirections(cmd->redirections, app, &fds) == nullptr)
        return PARENTPROCESS;
    const std_fds_restore restore(&fds);
    if (type == BUILTIN_EXEC)
        return builtin_exec(cmd, app, &fds);
    return exec_external_cmd(cmd, app, &fds, place);
}

} // namespace

t_subprocess simple_cmd_execute(t_simple_cmd *cmd, t_vandrilox *app) {
    return simple_cmd_run(cmd, app, t_run_place::spawn);
}

t_subprocess simple_cmd_execute_in_child(t_simple_cmd *cmd, t_vandrilox *app) {
    return simple_cmd_run(cmd, app, t_run_place::in_place);
}
