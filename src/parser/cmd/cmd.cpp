// Command tree nodes: creation, release without recursion on chains, and the left-spine walk.
#include "cmd.h"

#include "libvx.h"
#include "vx_line_arena.h"
#include "redirect.h"
#include "vx_errno.h"

#include <cstdlib>

t_cmd *cmd_create(t_cmd_type type) {
    auto *cmd = vx_line_new<t_cmd>();
    if (cmd == nullptr) {
        vx_errno(VX_ENOMEM);
        return nullptr;
    }
    cmd->type = type;
    return cmd;
}

namespace {
// Releases a node that is not a connection with a payload, together with everything it owns.
void cmd_destroy_unit(t_cmd *cmd) {
    if (cmd->type == VX_GROUP && cmd->value.group != nullptr) {
        // Group nesting is bounded by the parser, so this recursion is too.
        cmd_destroy(cmd->value.group->cmd);
        redirect_destroy(cmd->value.group->redirects);
        vx_line_release(cmd->value.group);
    } else if (cmd->type == VX_SIMPLE) {
        simple_cmd_destroy(cmd->value.simple);
    }
    vx_line_release(cmd);
}
} // namespace

// `&&`, `||` and `|` chains are left-deep and may be 100000 levels long, so the left spine is
// walked in a loop: each connection releases its right operand (whose depth the grammar
// bounds), then itself, and the walk goes on with its left operand. Nothing observes the order
// of the releases; one pass down the spine touches each node once.
void cmd_destroy(t_cmd *cmd) {
    while (cmd != nullptr) {
        if (cmd->type != VX_CONNECTION || cmd->value.connection == nullptr) {
            cmd_destroy_unit(cmd);
            return;
        }
        t_connec_cmd *connection = cmd->value.connection;
        t_cmd *first = connection->first;
        cmd_destroy(connection->second);
        vx_line_release(connection);
        vx_line_release(cmd);
        cmd = first;
    }
}

t_simple_cmd *simple_cmd_from_wordlist(t_wordlist *words) {
    auto *cmd = vx_line_new<t_simple_cmd>();
    if (cmd == nullptr)
        return nullptr;
    cmd->words = words;
    return cmd;
}

void simple_cmd_destroy(t_simple_cmd *cmd) {
    if (cmd == nullptr)
        return;
    wordlist_destroy(cmd->words);
    redirect_destroy(cmd->redirections);
    vx_line_release(cmd);
}

t_cmd *cmd_left_spine(t_cmd *node, bool (*in_chain)(const t_cmd *), vx_ptr_vec *spine) {
    while (in_chain(node)) {
        if (!vx_ptr_vec_push(spine, node))
            return nullptr;
        node = node->value.connection->first;
    }
    return node;
}
