// The && and || lists, run in the interpreter from left to right.
#include <cstdlib>
#include "cmd.h"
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
// so its left spine is collected and run bottom up instead of recursing. With tail set,
// the top node's right side is not run but handed back through *tail (null when it is
// skipped), for a child process that has nothing else to do.
t_subprocess list_chain_execute(t_connec_cmd *top, t_vandrilox *app, t_cmd **tail) {
    vx_ptr_vec below; // the list nodes under top, top first
    vx_ptr_vec_init(&below);
    t_cmd *const leftmost = cmd_left_spine(top->first, is_list_node, &below);
    if (leftmost == nullptr) {
        vx_ptr_vec_release(&below);
        vx_error("Cannot allocate memory\n");
        app->last_return_value = 1;
        return PARENTPROCESS;
    }
    const auto node = [&](size_t i) {
        return i == 0 ? top : static_cast<t_cmd *>(below.items[i - 1])->value.connection;
    };
    t_subprocess result = cmd_execute(leftmost, app);
    for (size_t i = below.length + 1; i-- > 0 && result != SUBPROCESS;) {
        if (!second_runs(node(i), app))
            continue;
        if (i == 0 && tail != nullptr)
            *tail = node(i)->second;
        else
            result = cmd_execute(node(i)->second, app);
    }
    vx_ptr_vec_release(&below);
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
