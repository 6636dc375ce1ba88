#include "cmd.h"

#include "libvx.h"
#include "redirect.h"
#include "vx_errno.h"

#include <cstdlib>

t_cmd *cmd_create(t_cmd_type type) {
    auto *cmd = static_cast<t_cmd *>(vx_calloc(1, sizeof(t_cmd)));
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
        free(cmd->value.group);
    } else if (cmd->type == VX_SIMPLE) {
        simple_cmd_destroy(cmd->value.simple);
    }
    free(cmd);
}
} // namespace

// `&&`, `||` and `|` chains are left-deep and may be 100000 levels long, so the left spine is
// walked without recursion: going down, each connection's `first` is turned into a link to its
// parent; coming back up, each `second` is destroyed and then the connection itself. The order
// stays first, second, payload, node.
void cmd_destroy(t_cmd *cmd) {
    if (cmd == nullptr)
        return;
    t_cmd *parent = nullptr;
    while (cmd->type == VX_CONNECTION && cmd->value.connection != nullptr) {
        t_connec_cmd *connection = cmd->value.connection;
        t_cmd *first = connection->first;
        connection->first = parent;
        parent = cmd;
        if (first == nullptr) {
            cmd = nullptr;
            break;
        }
        cmd = first;
    }
    if (cmd != nullptr)
        cmd_destroy_unit(cmd);
    while (parent != nullptr) {
        t_connec_cmd *connection = parent->value.connection;
        t_cmd *up = connection->first;
        cmd_destroy(connection->second);
        free(connection);
        free(parent);
        parent = up;
    }
}

t_simple_cmd *simple_cmd_from_wordlist(t_wordlist *words) {
    auto *cmd = static_cast<t_simple_cmd *>(vx_calloc(1, sizeof(t_simple_cmd)));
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
    free(cmd);
}
