// Tree dump of a connection: its two operands and its connector.
#include "treedrawing.h"

#include "vx_printf.h"

#include <array>

namespace {
constexpr std::array<const char *, 3> k_connector_names = {"VX_PIPE\n", "VX_AND\n", "VX_OR\n"};
static_assert(k_connector_names.size() == VX_OR);

// A connector outside the table leaves the line without its name and its newline.
void connector_debug(t_connector connector, t_buffer **leader) {
    if (*leader == nullptr)
        return;
    indent(leader, true);
    vx_dprintf(2, "%s", "t_connector = ");
    if (connector >= VX_PIPE && connector <= VX_OR)
        vx_dprintf(2, "%s", k_connector_names[static_cast<size_t>(connector) - 1]);
    dedent(leader, true);
}
} // namespace

// Header and the "first" line, left open for the first operand.
void connec_cmd_debug_head(t_buffer **leader, bool is_last) {
    if (*leader == nullptr)
        return;
    indent(leader, is_last);
    vx_dprintf(2, "%s", "t_connec_cmd\n");
    if (*leader == nullptr)
        return;
    indent(leader, false);
    vx_dprintf(2, "%s", "first\n");
}

// Closes "first", then the second operand, the connector and the header.
void connec_cmd_debug_tail(t_connec_cmd *cmd, t_buffer **leader, bool is_last) {
    dedent(leader, false);
    if (*leader != nullptr) {
        indent(leader, false);
        vx_dprintf(2, "%s", "second\n");
        cmd_debug(cmd->second, leader, true);
        dedent(leader, false);
    }
    connector_debug(cmd->connector, leader);
    dedent(leader, is_last);
}

void connec_cmd_debug(t_connec_cmd *cmd, t_buffer **leader, bool is_last) {
    if (*leader == nullptr)
        return;
    if (cmd == nullptr) {
        label_debug(leader, is_last, "t_connec_cmd = NULL\n");
        return;
    }
    connec_cmd_debug_head(leader, is_last);
    cmd_debug(cmd->first, leader, true);
    connec_cmd_debug_tail(cmd, leader, is_last);
}
