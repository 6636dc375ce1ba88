// Tree dump of a word list.
#include "treedrawing.h"

#include "vx_printf.h"

// Prints a word list to descriptor 2 as a branch with one child per node, or as a single line when
// the list is empty.
void wordlist_debug(t_wordlist *wordlist, t_buffer **leader, bool is_last) {
    if (*leader == nullptr)
        return;
    if (wordlist == nullptr) {
        label_debug(leader, is_last, "t_wordlist = (empty wordlist)\n");
        return;
    }
    indent(leader, is_last);
    vx_dprintf(2, "%s", "t_wordlist\n");
    // The callees get the leader's address, so it is tested again before each node.
    for (t_wordlist *node = wordlist; node != nullptr && *leader != nullptr; node = node->next)
        worddesc_debug(node->word, leader, node->next == nullptr);
    dedent(leader, is_last);
}

void wordlist_root_debug(t_wordlist *wordlist) {
    t_buffer *leader = vx_buffer_new();
    if (leader == nullptr)
        return;
    wordlist_debug(wordlist, &leader, true);
    vx_buffer_free(leader);
}
