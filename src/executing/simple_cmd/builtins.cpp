// Recognising a builtin by the command's first word, and running it from the table.
#include <array>
#include "builtins.h"
#include "exec_internal.h"
#include "executing.h"
#include "libvx.h"

namespace {

using t_builtin_fn = t_subprocess (*)(t_simple_cmd *, t_vandrilox *);

struct s_builtin {
    t_builtin_type type;
    const char *name; // the command word; null for the invalid entry
    t_builtin_fn run;
};

// Indexed by t_builtin_type; names are compared in this order.
constexpr std::array<s_builtin, 12> builtins = {{
    {BUILTIN_INVALID, nullptr, builtin_invalid},
    {BUILTIN_PWD, "pwd", builtin_pwd},
    {BUILTIN_CD, "cd", builtin_cd},
    {BUILTIN_EXPORT, "export", builtin_export},
    {BUILTIN_EXIT, "exit", builtin_exit},
    {BUILTIN_ECHO, "echo", builtin_echo},
    {BUILTIN_ENV, "env", builtin_env},
    {BUILTIN_UNSET, "unset", builtin_unset},
    {BUILTIN_EXEC, "exec", nullptr}, // run with the saved descriptors, by its caller
    {BUILTIN_TRUE, "true", builtin_true},
    {BUILTIN_FALSE, "false", builtin_false},
    {BUILTIN_COLON, ":", builtin_true},
}};
static_assert(builtins.size() == BUILTIN_COLON + 1);

constexpr bool table_follows_enum() {
    for (size_t i = 0; i < builtins.size(); i++)
        if (static_cast<size_t>(builtins[i].type) != i || (i > 0) != (builtins[i].name != nullptr))
            return false;
    return true;
}
static_assert(table_follows_enum());

constexpr bool same_name(const char *word, const char *name) {
    size_t i = 0;
    while (word[i] == name[i] && name[i] != '\0')
        i++;
    return word[i] == name[i];
}

constexpr t_builtin_type lookup(const char *word) {
    for (size_t i = 1; i < builtins.size(); i++)
        if (same_name(word, builtins[i].name))
            return builtins[i].type;
    return BUILTIN_INVALID;
}

} // namespace

t_builtin_type get_builtin(t_simple_cmd *cmd) {
    if (cmd == nullptr || cmd->words == nullptr || cmd->words->word == nullptr)
        return BUILTIN_INVALID;
    return lookup(cmd->words->word->word);
}

bool is_builtin_name(const char *name) {
    return lookup(name) != BUILTIN_INVALID;
}

const char *builtin_name_at(size_t i) {
    return i + 1 < builtins.size() ? builtins[i + 1].name : nullptr;
}

t_subprocess execute_builtin(t_simple_cmd *cmd, t_vandrilox *app, t_builtin_type type) {
    size_t index = static_cast<size_t>(type);
    if (index >= builtins.size() || index == BUILTIN_EXEC)
        index = BUILTIN_INVALID;
    return builtins[index].run(cmd, app);
}
