// The table's entry for a command that is not a builtin: does nothing.
#include "builtins.h"

t_subprocess builtin_invalid(t_simple_cmd *cmd, t_vandrilox *app) {
    (void)cmd;
    (void)app;
    return PARENTPROCESS;
}
