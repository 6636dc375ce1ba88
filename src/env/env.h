// The interpreter's own ordered copy of the environment: node and list lifetime.
#pragma once
#include <cstddef>

struct s_env_block;

typedef struct s_env {
    char *key;
    char *value;
    struct s_env *next;
    // Null for a node made on its own (node, key and value each allocated). Else the block
    // the node and its key were made in, with the rest of the environment the process started
    // with; its value is in the block too while value_in_block holds. A block goes once the
    // last of its nodes does.
    struct s_env_block *block;
    bool value_in_block;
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
