// cd: changes the working directory; no argument means HOME.
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include "builtins.h"
#include "env_manip.h"
#include "vx_printf.h"

namespace {

// The target without an argument; null (after the message) when HOME is not set.
const char *chdir_home(t_vandrilox *app) {
    const char *home = env_get_val(app->env, "HOME");
    if (home == nullptr) {
        app->last_return_value = 1;
        vx_error("cd: HOME not set\n");
    }
    return home;
}

void vx_chdir(const char *target, t_vandrilox *app) {
    if (*target == '\0') {
        app->last_return_value = 0;
        return;
    }
    if (chdir(target) != 0) {
        app->last_return_value = 1;
        vx_error("cd: %s: %s\n", target, strerror(errno));
        return;
    }
    app->last_return_value = 0;
}

} // namespace

t_subprocess builtin_cd(t_simple_cmd *cmd, t_vandrilox *app) {
    if (wordlist_get(cmd->words, 2) != nullptr) {
        vx_error("cd: too many arguments\n");
        app->last_return_value = 1;
        return PARENTPROCESS;
    }
    t_worddesc *arg = wordlist_get(cmd->words, 1);
    const char *target = arg != nullptr ? arg->word : chdir_home(app);
    if (target != nullptr)
        vx_chdir(target, app);
    return PARENTPROCESS;
}
