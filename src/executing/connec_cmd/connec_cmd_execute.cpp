// The && and || lists, run in the interpreter from left to right.
#include <cstdlib>
#include "exec_internal.h"
#include "executing.h"
#include "vx_printf.h"

namespace {

bool is_list_node(const t_cmd *cmd) {
    return cmd != nullptr && cmd->type == VX_CONNECTION && cmd->value.connection != nullptr &&
           (cmd->value.connection->connector == VX_AND ||
            cmd->value.connection->connector == VX_OR);
}

// Whether the right side of a list node runs, given the status its left side left.
bool second_runs(const t_connec_cmd *node, const t_vandrilox *app) {
    if (vx_interrupted())
        return false;
    if (node->connector == VX_AND)
        return app->last_return_value == 0;
    return app->last_return_value != 0;
}

// A chain such as "a && b || c && ..." is a left-deep tree as deep as the chain is long,
// so its left spine is collected into an array and run bottom up instead of recursing.
// With tail set, the top node's right side is not run but handed back through *tail
// (null when it is skipped), for a child process that has nothing else to do.
t_subprocess list_chain_execute(t_connec_cmd *top, t_vandrilox *app, t_cmd **tail) {
    size_t depth = 1;
    t_cmd *leftmost = top->first;
    while (is_list_node(leftmost)) {
        depth++;
        leftmost = leftmost->value.connection->first;
    }
    t_connec_cmd *inline_spine[32];
    t_connec_cmd **spine = inline_spine;
    if (depth > sizeof inline_spine / sizeof *inline_spine)
        spine = static_cast<t_connec_cmd **>(malloc(depth * sizeof *spine));
    if (spine == nullptr) {
        vx_error("Cannot allocate memory\n");
        app->last_return_value = 1;
        return PARENTPROCESS;
    }
    spine[0] = top;
    for (size_t i = 1; i < depth; i++)
        spine[i] = spine[i - 1]->first->value.connection;
    t_subprocess result = cmd_execute(leftmost, app);
    for (size_t i = depth; i-- > 0 && result != SUBPROCESS;) {
        if (!second_runs(spine[i], app))
            continue;
        if (i == 0 && tail != nullptr)
            *tail = spine[i]->second;
        else
            result = cmd_execute(spine[i]->second, app);
    }
    if (spine != inline_spine)
        free(spine);
    return result;
}

} // namespace

t_subprocess connec_cmd_execute(t_connec_cmd *cmd, t_vandrilox *app) {
    if (cmd == nullptr)
        return PARENTPROCESS;
    switch (cmd->connector) {
    case VX_PIPE:
        return connec_pipe_cmd_execute(cmd, app);
    case VX_AND:
    case VX_OR:
        return list_chain_execute(cmd, app, nullptr);
    case VX_INVALID_CONNECTOR:
        break;
    }
    return PARENTPROCESS;
}

t_subprocess connec_list_execute_tail(t_connec_cmd *cmd, t_vandrilox *app, t_cmd **tail) {
    *tail = nullptr;
    return list_chain_execute(cmd, app, tail);
}
