// exit: ends the interpreter (through the command loop) with a status.
#include <cstdint>
#include "builtins.h"
#include "libvx.h"
#include "vx_printf.h"

namespace {

bool vx_isspace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Blanks, one optional sign, digits, and nothing after them. The value wraps modulo
// 2^32 like a 32-bit int; an empty text, blanks alone or a sign alone give 0.
bool vx_atoi_strict(const char *s, int *out) {
    while (vx_isspace(*s))
        s++;
    uint32_t sign = 1;
    if (*s == '+' || *s == '-') {
        if (*s == '-')
            sign = static_cast<uint32_t>(-1);
        s++;
    }
    uint32_t value = 0;
    while (vx_isdigit(static_cast<unsigned char>(*s))) {
        value = value * 10u + static_cast<uint32_t>(*s - '0');
        s++;
    }
    if (*s != '\0')
        return false;
    *out = static_cast<int32_t>(value * sign);
    return true;
}

t_subprocess numeric_arg_required(const char *arg, t_vandrilox *app) {
    vx_error("exit: %s: numeric argument required\n", arg);
    app->last_return_value = 2;
    return SUBPROCESS;
}

} // namespace

t_subprocess builtin_exit(t_simple_cmd *cmd, t_vandrilox *app) {
    t_wordlist *arg = cmd->words ? cmd->words->next : nullptr;
    if (arg == nullptr) {
        app->last_return_value = 0;
        return SUBPROCESS;
    }
    int value = 0;
    if (!vx_atoi_strict(arg->word->word, &value))
        return numeric_arg_required(arg->word->word, app);
    if (arg->next != nullptr) {
        vx_error("exit: too many arguments\n");
        app->last_return_value = 1;
        return PARENTPROCESS;
    }
    app->last_return_value = value;
    return SUBPROCESS;
}
