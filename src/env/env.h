// The interpreter's own ordered copy of the environment: node and list lifetime.
#pragma once
#include <cstddef>

typedef struct s_env {
    char *key;
    char *value;
    struct s_env *next;
} t_env;

size_t env_get_size(t_env *env);
void env_destroy(t_env *env);
void env_destroy_node(t_env *env);
// The list starting at head is going (or changing at its head): its lookup index goes too.
void env_index_forget(const t_env *head);
