// Lookup, insertion, replacement and removal in the environment list.
#pragma once
#include <cstddef>

#include "env.h"

char *env_get_val(t_env *env, const char *key);
t_env *env_find_node_bykey(t_env *env, const char *key);
// The node of the variable named by the len bytes at name (which need not end there).
t_env *env_find_node_byname(t_env *env, const char *name, size_t len);
// Consumes key and value in every outcome. Returns the list head, or null on failure.
[[nodiscard]] t_env *env_set_entry(t_env **env, char *key, char *value);
void env_rm_entry(t_env **env, const char *key);
