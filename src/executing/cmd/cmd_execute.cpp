// Entry point of execution: dispatch on the node type.
#include "exec_internal.h"
#include "executing.h"

namespace {

// An && or || list.
bool is_list(const t_cmd *cmd) {
    return cmd != nullptr && cmd->type == VX_CONNECTION && cmd->value.connection != nullptr &&
           (cmd->value.connection->connector == VX_AND ||
            cmd->value.connection->connector == VX_OR);
}

} // namespace

t_subprocess cmd_execute(t_cmd *cmd, t_vandrilox *app) {
    if (cmd == nullptr)
        return PARENTPROCESS;
    switch (cmd->type) {
    case VX_CONNECTION:
        return connec_cmd_execute(cmd->value.connection, app);
    case VX_GROUP:
        return group_cmd_execute(cmd->value.group, app);
    case VX_SIMPLE:
        return simple_cmd_execute(cmd->value.simple, app);
    }
    return PARENTPROCESS;
}

t_subprocess cmd_execute_in_child(t_cmd *cmd, t_vandrilox *app) {
    // Each step either ends the process's work or hands on the one command left to run
    // (a group's inner list, a list's last side), so nesting costs no further process.
    while (cmd != nullptr) {
        if (cmd->type == VX_SIMPLE) {
            (void)simple_cmd_execute_in_child(cmd->value.simple, app);
            break;
        }
        if (cmd->type == VX_GROUP && cmd->value.group != nullptr) {
            if (!group_apply_in_child(cmd->value.group, app))
                break;
            cmd = cmd->value.group->cmd;
            continue;
        }
        if (is_list(cmd)) {
            t_cmd *tail = nullptr;
            if (connec_list_execute_tail(cmd->value.connection, app, &tail) == SUBPROCESS)
                break;
            cmd = tail;
            continue;
        }
        (void)cmd_execute(cmd, app);
        break;
    }
    return SUBPROCESS;
}

t_subprocess cmd_execute_errexit(t_cmd *cmd, t_vandrilox *app, bool *counts) {
    *counts = true;
    // The right side of the last && or || is the one command whose failure counts; it is
    // run here, after the rest of the list, so that whether it ran is known.
    while (is_list(cmd)) {
        t_cmd *tail = nullptr;
        if (connec_list_execute_tail(cmd->value.connection, app, &tail) == SUBPROCESS)
            return SUBPROCESS;
        if (tail == nullptr) {
            *counts = false;
            return PARENTPROCESS;
        }
        cmd = tail;
    }
    return cmd_execute(cmd, app);
}
