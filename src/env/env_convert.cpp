// Conversions between the environment list and name=value arrays, the process's included.
#include "env_convert.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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

char **envp_packed_from_env(const t_env *env) {
    size_t count = 0;
    size_t text = 0;
    for (const t_env *e = env; e != nullptr; e = e->next, ++count) {
        const size_t entry = vx_strlen(e->key) + vx_strlen(e->value) + 2;
        if (entry > SIZE_MAX - text)
            return nullptr;
        text += entry;
    }
    if (count > (SIZE_MAX - text) / sizeof(char *) - 1)
        return nullptr;
    const size_t slots = (count + 1) * sizeof(char *);
    auto **envp = static_cast<char **>(malloc(slots + text));
    if (envp == nullptr)
        return nullptr;
    char *p = reinterpret_cast<char *>(envp) + slots;
    size_t i = 0;
    for (const t_env *e = env; e != nullptr; e = e->next, ++i) {
        envp[i] = p;
        if (e->key != nullptr)
            p = stpcpy(p, e->key);
        *p++ = '=';
        *p = '\0';
        if (e->value != nullptr)
            p = stpcpy(p, e->value);
        ++p; // past the terminator
    }
    envp[count] = nullptr;
    return envp;
}

namespace {

struct s_kept_envp {
    const t_env *head;
    unsigned long changes;
    char **envp; // null: none kept
};

s_kept_envp g_kept = {};

} // namespace

char **envp_packed_kept(const t_env *env) {
    if (g_kept.envp != nullptr && g_kept.head == env && g_kept.changes == env_changes())
        return g_kept.envp;
    free(static_cast<void *>(g_kept.envp));
    g_kept.envp = envp_packed_from_env(env);
    g_kept.head = env;
    g_kept.changes = env_changes();
    return g_kept.envp;
}
