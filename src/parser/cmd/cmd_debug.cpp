// Tree dump of any node; chains are dumped along their left spine without recursion.
#include "treedrawing.h"

#include "cmd.h"

#include "vx_printf.h"

#include <array>
#include <cstdlib>

namespace {
constexpr std::array<const char *, 3> k_cmd_type_names = {"VX_CONNECTION\n", "VX_GROUP\n",
                                                          "VX_SIMPLE\n"};
static_assert(k_cmd_type_names.size() == VX_SIMPLE + 1);

// A type outside the table leaves the line without its name and its newline.
void cmd_type_debug(t_cmd_type type, t_buffer **leader) {
    if (*leader == nullptr)
        return;
    indent(leader, false);
    vx_dprintf(2, "%s", "t_cmd_type = ");
    if (static_cast<size_t>(type) < k_cmd_type_names.size())
        vx_dprintf(2, "%s", k_cmd_type_names[static_cast<size_t>(type)]);
    dedent(leader, false);
}

// The header, the type, flags and line, and the "value" line, left open for the payload.
void cmd_debug_head(t_cmd *cmd, t_buffer **leader, bool is_last) {
    indent(leader, is_last);
    vx_dprintf(2, "%s", "t_cmd\n");
    cmd_type_debug(cmd->type, leader);
    label_int_debug(leader, false, "flags = %d\n", cmd->flags);
    label_int_debug(leader, false, "line = %d\n", cmd->line);
    if (*leader == nullptr)
        return;
    indent(leader, true);
    vx_dprintf(2, "%s", "value\n");
}

// Closes "value" and the header.
void cmd_debug_tail(t_buffer **leader, bool is_last) {
    dedent(leader, true);
    dedent(leader, is_last);
}

void cmd_value_debug(t_cmd *cmd, t_buffer **leader) {
    if (cmd->type == VX_CONNECTION)
        connec_cmd_debug(cmd->value.connection, leader, true);
    else if (cmd->type == VX_GROUP)
        group_cmd_debug(cmd->value.group, leader, true);
    else if (cmd->type == VX_SIMPLE)
        simple_cmd_debug(cmd->value.simple, leader, true);
}

bool is_chain(const t_cmd *cmd) {
    return cmd != nullptr && cmd->type == VX_CONNECTION && cmd->value.connection != nullptr;
}

// Prints a chain exactly as the recursive definition would: the head of every connection on
// the way down the left spine, the leftmost operand, then the tails on the way back up.
void chain_debug(t_cmd *cmd, t_buffer **leader, bool is_last) {
    vx_ptr_vec spine;
    vx_ptr_vec_init(&spine);
    t_cmd *const leftmost = cmd_left_spine(cmd, is_chain, &spine);
    if (leftmost == nullptr) { // no room to hold the chain: nothing of it is dumped
        vx_buffer_free(*leader);
        *leader = nullptr;
    }
    size_t printed = 0;
    for (; printed < spine.length && *leader != nullptr; printed++) {
        cmd_debug_head(static_cast<t_cmd *>(spine.items[printed]), leader,
                       printed == 0 ? is_last : true);
        connec_cmd_debug_head(leader, true);
    }
    if (*leader != nullptr)
        cmd_debug(leftmost, leader, true);
    while (printed > 0) {
        const t_cmd *node = static_cast<t_cmd *>(spine.items[--printed]);
        connec_cmd_debug_tail(node->value.connection, leader, true);
        cmd_debug_tail(leader, printed == 0 ? is_last : true);
    }
    vx_ptr_vec_release(&spine);
}
} // namespace

void cmd_debug(t_cmd *cmd, t_buffer **leader, bool is_last) {
    if (*leader == nullptr)
        return;
    if (cmd == nullptr) {
        label_debug(leader, is_last, "t_cmd = NULL\n");
        return;
    }
    if (is_chain(cmd)) {
        chain_debug(cmd, leader, is_last);
        return;
    }
    cmd_debug_head(cmd, leader, is_last);
    cmd_value_debug(cmd, leader);
    cmd_debug_tail(leader, is_last);
}

void cmd_root_debug(t_cmd *cmd) {
    t_buffer *leader = vx_buffer_new();
    if (leader == nullptr)
        return;
    cmd_debug(cmd, &leader, true);
    vx_buffer_free(leader);
}
