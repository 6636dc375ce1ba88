// Tree dump of a parenthesised group: its inner tree and its redirections.
#include "treedrawing.h"

#include "vx_printf.h"

void group_cmd_debug(t_group_cmd *cmd, t_buffer **leader, bool is_last) {
    if (*leader == nullptr)
        return;
    if (cmd == nullptr) { // never in a parsed tree: shown like the other null records
        label_debug(leader, is_last, "t_group_cmd = NULL\n");
        return;
    }
    indent(leader, is_last);
    vx_dprintf(2, "%s", "t_group_cmd\n");
    if (*leader != nullptr) {
        indent(leader, false);
        vx_dprintf(2, "%s", "cmd\n");
        cmd_debug(cmd->cmd, leader, true);
        dedent(leader, false);
    }
    if (*leader != nullptr) {
        indent(leader, true);
        vx_dprintf(2, "%s", "redirect\n");
        redirect_debug(cmd->redirects, leader, true);
        dedent(leader, true);
    }
    dedent(leader, is_last);
}
