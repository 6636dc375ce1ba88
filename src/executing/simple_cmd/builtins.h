// The commands that run inside the interpreter, and their dispatch table.
#pragma once
#include "vandrilox.h"

typedef enum e_builtin_type {
    BUILTIN_INVALID = 0,
    BUILTIN_PWD = 1,
    BUILTIN_CD = 2,
    BUILTIN_EXPORT = 3,
    BUILTIN_EXIT = 4,
    BUILTIN_ECHO = 5,
    BUILTIN_ENV = 6,
    BUILTIN_UNSET = 7,
    BUILTIN_EXEC = 8,
    BUILTIN_TRUE = 9,
    BUILTIN_FALSE = 10,
    BUILTIN_COLON = 11,
} t_builtin_type;

t_builtin_type get_builtin(t_simple_cmd *cmd);
// Whether name is the command word of a builtin (for the terminal's highlighting).
bool is_builtin_name(const char *name);
// The command word of the i-th builtin, from 0; null past the last (for completion).
const char *builtin_name_at(size_t i);
// Runs a builtin other than exec (the table's entry for exec does nothing).
t_subprocess execute_builtin(t_simple_cmd *cmd, t_vandrilox *app, t_builtin_type type);
t_subprocess builtin_invalid(t_simple_cmd *cmd, t_vandrilox *app);
t_subprocess builtin_pwd(t_simple_cmd *cmd, t_vandrilox *app);
t_subprocess builtin_cd(t_simple_cmd *cmd, t_vandrilox *app);
t_subprocess builtin_export(t_simple_cmd *cmd, t_vandrilox *app);
t_subprocess builtin_exit(t_simple_cmd *cmd, t_vandrilox *app);
t_subprocess builtin_echo(t_simple_cmd *cmd, t_vandrilox *app);
t_subprocess builtin_env(t_simple_cmd *cmd, t_vandrilox *app);
t_subprocess builtin_unset(t_simple_cmd *cmd, t_vandrilox *app);
// exec alone is handed the saved descriptors: it keeps the redirections for good.
t_subprocess builtin_exec(t_simple_cmd *cmd, t_vandrilox *app, t_std_fds *fds);
t_subprocess builtin_true(t_simple_cmd *cmd, t_vandrilox *app);
t_subprocess builtin_false(t_simple_cmd *cmd, t_vandrilox *app);
