// The environment list: size and release.
#include "env.h"

#include <cstdlib>

size_t env_get_size(t_env *env) {
    size_t count = 0;
    for (; env != nullptr; env = env->next)
        ++count;
    return count;
}

// Iterative, so that a long list cannot exhaust the stack.
void env_destroy(t_env *env) {
    env_index_forget(env);
    while (env != nullptr) {
        t_env *const next = env->next;
        env_destroy_node(env);
        env = next;
    }
}

void env_destroy_node(t_env *env) {
    if (env == nullptr)
        return;
    free(env->key);
    free(env->value);
    free(env);
}
