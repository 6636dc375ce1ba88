// The environment list: size and release.
#include "env.h"

#include <cstdlib>

#include "env_block.h"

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
    if (env->block == nullptr) {
        free(env->key);
        free(env->value);
        free(env);
        return;
    }
    if (!env->value_in_block)
        free(env->value);
    env_block_release(env->block);
}

void env_node_set_value(t_env *node, char *value) {
    env_changed();
    // Text inside the block cannot be freed by itself; clearing the flag makes env_destroy_node
    // free the new value.
    if (node->block != nullptr && node->value_in_block)
        node->value_in_block = false;
    else
        free(node->value);
    node->value = value;
}

void env_block_release(s_env_block *block) {
    if (--block->live == 0)
        free(block);
}
