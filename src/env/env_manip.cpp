// Looking up, setting and removing variables of the environment list.
#include "env_manip.h"

#include <climits>
#include <cstdlib>

#include "libvx.h"
#include "vx_errno.h"

namespace {

// Keys match when they are the same string; the bound only keeps the comparison finite.
constexpr size_t k_key_compare_limit = INT_MAX;
static_assert(k_key_compare_limit == 2147483647);

bool env_key_matches(const t_env *node, const char *key) {
    return vx_strncmp(node->key, key, k_key_compare_limit) == 0;
}

t_env *env_set_failed(t_errno code, char *key, char *value) {
    vx_errno(code);
    free2(key, value);
    return nullptr;
}

} // namespace

char *env_get_val(t_env *env, const char *key) {
    t_env *const node = env_find_node_bykey(env, key);
    return node != nullptr ? node->value : nullptr;
}

t_env *env_find_node_bykey(t_env *env, const char *key) {
    if (key == nullptr)
        return nullptr;
    for (; env != nullptr; env = env->next)
        if (env_key_matches(env, key))
            return env;
    return nullptr;
}

// One walk serves both the lookup and the search for the tail.
t_env *env_set_entry(t_env **env, char *key, char *value) {
    if (key == nullptr || value == nullptr || env == nullptr)
        return env_set_failed(VX_EINVAL, key, value);
    if (key[0] == '\0')
        return env_set_failed(VX_EBADID, key, value);
    t_env *last = nullptr;
    for (t_env *node = *env; node != nullptr; node = node->next) {
        if (env_key_matches(node, key)) {
            free(node->value);
            node->value = value;
            free(key);
            return *env;
        }
        last = node;
    }
    t_env *const node = static_cast<t_env *>(vx_calloc(1, sizeof(t_env)));
    if (node == nullptr)
        return env_set_failed(VX_EERRNO, key, value);
    node->key = key;
    node->value = value;
    if (last == nullptr)
        *env = node;
    else
        last->next = node;
    return *env;
}

void env_rm_entry(t_env **env, const char *key) {
    if (env == nullptr || *env == nullptr || key == nullptr)
        return;
    t_env **link = env;
    while (*link != nullptr && !env_key_matches(*link, key))
        link = &(*link)->next;
    t_env *const found = *link;
    if (found == nullptr)
        return;
    *link = found->next;
    env_destroy_node(found);
}
