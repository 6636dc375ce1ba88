// Conversions between the environment list and name=value arrays, the process's included.
#include "env_convert.h"

#include "env_manip.h"
#include "envp.h"
#include "libvx.h"
#include "vx_printf.h"

t_env *env_from_envp(char **envp) {
    t_env *env = nullptr;
    if (envp == nullptr)
        return nullptr;
    for (char **entry = envp; *entry != nullptr; ++entry) {
        // env_set_entry consumes both strings and fails on a null one (a failed copy).
        if (env_set_entry(&env, envp_get_key(*entry), envp_get_val(*entry)) == nullptr) {
            env_destroy(env);
            return nullptr;
        }
    }
    return env;
}

char **envp_from_env(t_env *env) {
    const size_t count = env_get_size(env);
    char **const envp = static_cast<char **>(vx_calloc(count + 1, sizeof(char *)));
    if (envp == nullptr)
        return nullptr;
    size_t i = 0;
    for (; env != nullptr; env = env->next, ++i) {
        envp[i] = vx_strjoin_sepc(env->key, env->value, '=');
        if (envp[i] == nullptr) {
            envp_destroy(envp);
            return nullptr;
        }
    }
    return envp;
}

t_env *env_from_process(char **envp) {
    t_env *env = nullptr;
    bool reported = false;
    for (char **entry = envp; entry != nullptr && *entry != nullptr; entry++) {
        // An entry without a name cannot be a variable: it is left out, not fatal.
        if (**entry == '\0' || **entry == '=')
            continue;
        if (env_set_entry(&env, envp_get_key(*entry), envp_get_val(*entry)) == nullptr &&
            !reported) {
            vx_error_code("environment");
            reported = true;
        }
    }
    return env;
}
