// Lookup, insertion, replacement and removal in the environment list.
#pragma once
#include "env.h"

char *env_get_val(t_env *env, const char *key);
t_env *env_find_node_bykey(t_env *env, const char *key);
// Consumes key and value in every outcome. Returns the list head, or null on failure.
[[nodiscard]] t_env *env_set_entry(t_env **env, char *key, char *value);
void env_rm_entry(t_env **env, const char *key);
