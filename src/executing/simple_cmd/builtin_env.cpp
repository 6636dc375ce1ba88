// env: prints the interpreter's environment, one NAME=value per line.
#include <cstdio>
#include <cstring>
#include "builtins.h"
#include "libvx.h"
#include "vx_printf.h"

namespace {

t_subprocess write_error(t_vandrilox *app) {
    app->last_return_value = 125;
    vx_error_errno("env: write error");
    return PARENTPROCESS;
}

// The lines go out in blocks of this size, not a write per line (or per piece of one).
constexpr size_t k_block = 4096;

struct s_env_out {
    char block[k_block];
    size_t length;
};

bool flush(s_env_out *out) {
    const bool ok = vx_write_all(1, out->block, out->length);
    out->length = 0;
    return ok;
}

bool put(s_env_out *out, const char *text, size_t n) {
    if (out->length + n > k_block && !flush(out))
        return false;
    if (n > k_block) // longer than a block: straight out
        return vx_write_all(1, text, n);
    memcpy(out->block + out->length, text, n);
    out->length += n;
    return true;
}

bool put_entry(s_env_out *out, const t_env *node) {
    return put(out, node->key, vx_strlen(node->key)) && put(out, "=", 1) &&
           put(out, node->value, vx_strlen(node->value)) && put(out, "\n", 1);
}

} // namespace

t_subprocess builtin_env(t_simple_cmd *cmd, t_vandrilox *app) {
    if (cmd->words != nullptr && cmd->words->next != nullptr)
        vx_error("env: ignoring arguments\n");
    s_env_out out;
    out.length = 0;
    for (t_env *node = app->env; node != nullptr; node = node->next)
        if (!put_entry(&out, node))
            return write_error(app);
    if (!flush(&out))
        return write_error(app);
    app->last_return_value = 0;
    return PARENTPROCESS;
}
