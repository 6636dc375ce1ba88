// Recognising a builtin by the command's first word, and running it from the table.
#include <array>
#include "builtins.h"
#include "executing.h"
#include "libvx.h"

namespace {

using t_builtin_fn = t_subprocess (*)(t_simple_cmd *, t_vandrilox *);

// Indexed by t_builtin_type.
constexpr std::array<t_builtin_fn, 8> builtins = {
    builtin_invalid, builtin_pwd,  builtin_cd,  builtin_export,
    builtin_exit,    builtin_echo, builtin_env, builtin_unset,
};
static_assert(builtins.size() == BUILTIN_UNSET + 1);

// Command words in the order they are compared; entry i names builtin type i + 1.
constexpr std::array<const char *, 7> builtin_names = {
    "pwd", "cd", "export", "exit", "echo", "env", "unset",
};
static_assert(builtin_names.size() + 1 == builtins.size());

} // namespace

t_builtin_type get_builtin(t_simple_cmd *cmd) {
    if (cmd == nullptr || cmd->words == nullptr || cmd->words->word == nullptr)
        return BUILTIN_INVALID;
    const char *name = cmd->words->word->word;
    for (size_t i = 0; i < builtin_names.size(); i++)
        if (vx_strcmp(name, builtin_names[i]) == 0)
            return static_cast<t_builtin_type>(i + 1);
    return BUILTIN_INVALID;
}

t_subprocess execute_builtin(t_simple_cmd *cmd, t_vandrilox *app, t_std_fds *fds,
                             t_builtin_type type) {
    size_t index = static_cast<size_t>(type);
    if (index >= builtins.size())
        index = BUILTIN_INVALID;
    t_subprocess result = builtins[index](cmd, app);
    if (index != BUILTIN_INVALID)
        restore_std_fds(fds);
    return result;
}
