// export: stores NAME=value pairs in the interpreter's environment.
#include <cstdlib>
#include "builtins.h"
#include "env_manip.h"
#include "envp.h"
#include "libvx.h"
#include "matchers.h"
#include "vx_errno.h"
#include "vx_printf.h"

namespace {

void invalid_ident(const char *arg, t_vandrilox *app) {
    vx_error("export: `%s': not a valid identifier\n", arg);
    app->last_return_value = 1;
}

void single_export(const char *arg, t_vandrilox *app) {
    char *key = envp_get_key(arg);
    if (key == nullptr && *arg != '\0') {
        vx_errno(VX_ENOMEM);
        vx_error_code("export");
        app->last_return_value = 1;
        return;
    }
    if (key == nullptr || !is_identifier(key)) {
        free(key);
        invalid_ident(arg, app);
        return;
    }
    char *value = envp_get_val(arg);
    if (value == nullptr) {
        free(key);
        vx_errno(VX_ENOMEM);
        vx_error_code("export");
        app->last_return_value = 1;
        return;
    }
    // "export NAME" alone stores nothing and keeps an existing value.
    if (*value == '\0' && vx_strchr(arg, '=') == nullptr) {
        free2(key, value);
        return;
    }
    if (env_set_entry(&app->env, key, value) == nullptr) {
        vx_error_code("export");
        app->last_return_value = 1;
    }
}

} // namespace

t_subprocess builtin_export(t_simple_cmd *cmd, t_vandrilox *app) {
    app->last_return_value = 0;
    // Walked rather than indexed, so that many arguments stay linear.
    for (t_wordlist *arg = cmd->words ? cmd->words->next : nullptr; arg; arg = arg->next)
        single_export(arg->word->word, app);
    return PARENTPROCESS;
}
