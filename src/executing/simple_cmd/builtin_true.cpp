// true, false and ':': a status and nothing else, so that they cost no program start.
#include "builtins.h"

t_subprocess builtin_true(t_simple_cmd *cmd, t_vandrilox *app) {
    (void)cmd;
    app->last_return_value = 0;
    return PARENTPROCESS;
}

t_subprocess builtin_false(t_simple_cmd *cmd, t_vandrilox *app) {
    (void)cmd;
    app->last_return_value = 1;
    return PARENTPROCESS;
}
