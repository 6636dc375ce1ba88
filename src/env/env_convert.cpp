// Conversions between the environment list and name=value arrays, the process's included.
#include "env_convert.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "env_manip.h"
#include "env_block.h"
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

namespace {

// Only NAME=value is a variable: an entry without a name or without "=" is left out, not
// fatal, and so never reaches a program or env.
bool is_variable(const char *entry) {
    return entry[0] != '\0' && entry[0] != '=' && vx_strchr(entry, '=') != nullptr;
}

// Entry by entry, each node and string allocated on its own; failures reported once.
t_env *env_from_process_one_by_one(char **envp) {
    t_env *env = nullptr;
    bool reported = false;
    for (char **entry = envp; *entry != nullptr; entry++) {
        if (!is_variable(*entry))
            continue;
        if (env_set_entry(&env, envp_get_key(*entry), envp_get_val(*entry)) == nullptr &&
            !reported) {
            vx_error_code("environment");
            reported = true;
        }
    }
    return env;
}

} // namespace

// The nodes and the texts in one block, made in one pass and indexed once: at start-up this
// costs one allocation instead of three per variable. Without memory for it, entry by entry.
t_env *env_from_process(char **envp) {
    if (envp == nullptr)
        return nullptr;
    size_t count = 0;
    size_t text = 0;
    for (char **entry = envp; *entry != nullptr; entry++) {
        if (!is_variable(*entry))
            continue;
        const size_t length = vx_strlen(*entry) + 1; // the "=" becomes the name's terminator
        if (length > SIZE_MAX - text)
            return env_from_process_one_by_one(envp);
        text += length;
        count++;
    }
    if (count == 0)
        return nullptr;
    const size_t head = sizeof(s_env_block) + count * sizeof(t_env);
    if (count > (SIZE_MAX - sizeof(s_env_block)) / sizeof(t_env) || text > SIZE_MAX - head)
        return env_from_process_one_by_one(envp);
    auto *block = static_cast<s_env_block *>(malloc(head + text));
    if (block == nullptr)
        return env_from_process_one_by_one(envp);
    block->live = count;
    t_env *const nodes = reinterpret_cast<t_env *>(block + 1);
    char *p = reinterpret_cast<char *>(nodes + count);
    size_t i = 0;
    for (char **entry = envp; *entry != nullptr; entry++) {
        if (!is_variable(*entry))
            continue;
        const char *const from = *entry;
        size_t name = 0;
        while (from[name] != '\0' && from[name] != '=')
            name++;
        t_env *const node = &nodes[i];
        node->key = p;
        vx_memcpy(p, from, name);
        p += name;
        *p++ = '\0';
        node->value = p;
        p = stpcpy(p, from + name + 1) + 1;
        node->block = block;
        node->value_in_block = true;
        node->next = i + 1 < count ? &nodes[i + 1] : nullptr;
        i++;
    }
    t_env *env = nodes;
    if (!env_index_merging(&env)) {
        free(block);
        return env_from_process_one_by_one(envp);
    }
    return env;
}
