// env: prints the interpreter's environment, one NAME=value per line.
#include <cstdio>
#include "builtins.h"
#include "libvx.h"
#include "vx_block_writer.h"
#include "vx_printf.h"

namespace {

t_subprocess write_error(t_vandrilox *app) {
    app->last_return_value = 125;
    vx_error_errno("env: write error");
    return PARENTPROCESS;
}

bool put_entry(vx_block_writer *out, const t_env *node) {
    return vx_block_put(out, node->key, vx_strlen(node->key)) && vx_block_put(out, "=", 1) &&
           vx_block_put(out, node->value, vx_strlen(node->value)) && vx_block_put(out, "\n", 1);
}

} // namespace

t_subprocess builtin_env(t_simple_cmd *cmd, t_vandrilox *app) {
    if (cmd->words != nullptr && cmd->words->next != nullptr)
        vx_error("env: ignoring arguments\n");
    // The lines go out in blocks, not a write per line (or per piece of one).
    char block[4096];
    vx_block_writer out = {vx_out_fd(), block, sizeof block, 0};
    for (t_env *node = app->env; node != nullptr; node = node->next)
        if (!put_entry(&out, node))
            return write_error(app);
    if (!vx_block_flush(&out))
        return write_error(app);
    app->last_return_value = 0;
    return PARENTPROCESS;
}
