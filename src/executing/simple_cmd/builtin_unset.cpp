// unset: removes variables by exact name; unknown or odd names are ignored.
#include "builtins.h"
#include "env_manip.h"

t_subprocess builtin_unset(t_simple_cmd *cmd, t_vandrilox *app) {
    for (t_wordlist *arg = cmd->words ? cmd->words->next : nullptr; arg; arg = arg->next)
        env_rm_entry(&app->env, arg->word->word);
    app->last_return_value = 0;
    return PARENTPROCESS;
}
