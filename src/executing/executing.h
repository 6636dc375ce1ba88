// Running a command tree: dispatch, connectors, groups, simple commands, saved
// descriptors and child status.
#pragma once
#include "vandrilox.h"

t_subprocess cmd_execute(t_cmd *cmd, t_vandrilox *app);
t_subprocess connec_cmd_execute(t_connec_cmd *cmd, t_vandrilox *app);
t_subprocess connec_pipe_cmd_execute(t_connec_cmd *cmd, t_vandrilox *app);
t_subprocess group_cmd_execute(t_group_cmd *cmd, t_vandrilox *app);
t_subprocess simple_cmd_execute(t_simple_cmd *cmd, t_vandrilox *app);
t_subprocess execute_subprocess(char *exe, t_simple_cmd *cmd, t_vandrilox *app, t_std_fds *fds);
void simple_cmd_execute_debug(t_simple_cmd *cmd, t_vandrilox *app);
// -x: "+ " and the words after expansion, field splitting, wildcards and quote removal, each
// in quotes when it would not read back as itself; the redirections are not shown.
void simple_cmd_trace(const t_simple_cmd *cmd);
// Runs the tree as cmd_execute does; *counts says whether its status is one that -e stops
// at: not the status of a command on the left of && or || (whose right side then did not run).
t_subprocess cmd_execute_errexit(t_cmd *cmd, t_vandrilox *app, bool *counts);

void restore_std_fds(t_std_fds *fds);
void std_fds_close(t_std_fds *fds);
// Applies the redirections to the interpreter's own descriptors, saving in fds each one
// replaced (for a program, exec or a group); a redirection of 0 first gives back the input
// read ahead.
[[nodiscard]] t_vandrilox *handle_redirections(t_redirect *redirections, t_vandrilox *app,
                                               t_std_fds *fds);
// A child killed by an interrupt or a quit from the keyboard is noted in the line record
// (killed_by_keyboard).
void do_waitpid(t_vandrilox *app, int pid);
