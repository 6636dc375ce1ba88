// env: prints the interpreter's environment, one NAME=value per line.
#include <cstdio>
#include "builtins.h"
#include "vx_printf.h"

namespace {

t_subprocess write_error(t_vandrilox *app) {
    app->last_return_value = 125;
    vx_error_errno("env: write error");
    return PARENTPROCESS;
}

} // namespace

t_subprocess builtin_env(t_simple_cmd *cmd, t_vandrilox *app) {
    if (cmd->words != nullptr && cmd->words->next != nullptr)
        vx_error("env: ignoring arguments\n");
    for (t_env *node = app->env; node != nullptr; node = node->next)
        if (vx_printf("%s=%s\n", node->key, node->value) < 0)
            return write_error(app);
    app->last_return_value = 0;
    return PARENTPROCESS;
}
