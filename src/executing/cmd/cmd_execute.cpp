// Entry point of execution: dispatch on the node type.
#include "executing.h"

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
