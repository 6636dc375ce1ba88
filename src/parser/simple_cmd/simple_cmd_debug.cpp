// Tree dump of a simple command: its words and its redirections.
#include "treedrawing.h"

#include "vx_printf.h"

// Prints a command to descriptor 2 as a tree branch: line number, words, then redirections, passed
// as the last child to close the branch; the root variant makes and frees the leader that nested
// calls share.
void simple_cmd_debug(t_simple_cmd *cmd, t_buffer **leader, bool is_last) {
    if (cmd == nullptr || *leader == nullptr)
        return;
    indent(leader, is_last);
    vx_dprintf(2, "%s\n", "t_simple_cmd");
    label_int_debug(leader, false, "line = %d\n", cmd->line);
    wordlist_debug(cmd->words, leader, false);
    redirect_debug(cmd->redirections, leader, true);
    dedent(leader, is_last);
}

void simple_cmd_root_debug(t_simple_cmd *cmd) {
    t_buffer *leader = vx_buffer_new();
    if (leader == nullptr)
        return;
    simple_cmd_debug(cmd, &leader, true);
    vx_buffer_free(leader);
}
