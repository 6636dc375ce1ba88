// The environment list: size and release.
#include "env.h"

#include <cstdlib>

// Counts and frees the nodes of a variable list, whether allocated singly or inside a shared
// block, and keeps the change counter by which envp_packed_kept judges its array.
size_t env_get_size(t_env *env) {
    size_t count = 0;
    for (; env != nullptr; env = env->next)
        ++count;
    return count;
}

namespace {

unsigned long g_changes = 0;

} // namespace

void env_changed(void) {
    g_changes++;
}

unsigned long env_changes(void) {
    return g_changes;
}

// Iterative, so that a long list cannot exhaust the stack.
void env_destroy(t_env *env) {
    env_changed();
    // The index is matched by head address alone, so a stale one could pass for a new list at the
    // same address.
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

void env_node_set_value(t_env *node, char *value) {
    env_changed();
    free(node->value);
    node->value = value;
}
