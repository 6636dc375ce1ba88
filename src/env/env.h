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
// Gives node the value (consumed), releasing the one it had.
void env_node_set_value(t_env *node, char *value);
// The list starting at head is going (or changing at its head): its lookup index goes too.
void env_index_forget(const t_env *head);
// Counts the changes of every list (a variable set, replaced or removed, a list destroyed):
// what was made of a list stays good while the count is the same.
void env_changed(void);
[[nodiscard]] unsigned long env_changes(void);
