// Grammar: a simple command, its words and redirections in any order.
#include "cmd.h"
#include "cmd_parsing.h"

#include "libvx.h"
#include "vx_line_arena.h"
#include "redirect.h"
#include "vx_errno.h"

#include <cstdlib>

namespace {
// Words and redirections are appended through tails, so a command of n of them costs O(n).
struct s_simple_build {
    t_simple_cmd *cmd;
    t_wordlist *words_tail;
    t_redirect *redirections_tail;
};

// Runs the redirection parser and appends what it gives; false on failure.
bool simple_cmd_take_redirections(t_vandrilox *app, t_wordlist **list, s_simple_build *build) {
    t_redirect *redirections = vandrilox_redirect_parse(app, list);
    if (redirections == nullptr && vx_errno_get() != VX_ESUCCESS)
        return false;
    t_redirect *head = build->cmd->redirections;
    redirect_append(&head, &build->redirections_tail, redirections);
    build->cmd->redirections = head;
    return true;
}

// Moves the word's token node itself to the end of the command's words: the same list a pop
// and a push would give, without releasing one node and allocating another per word.
void simple_cmd_take_word(t_wordlist **list, s_simple_build *build) {
    t_wordlist *node = *list;
    *list = node->next;
    node->next = nullptr;
    if (build->words_tail == nullptr)
        build->cmd->words = node;
    else
        build->words_tail->next = node;
    build->words_tail = node;
}
} // namespace

t_cmd *vandrilox_simple_cmd_parse(t_vandrilox *app, t_wordlist **list) {
    t_cmd *node = cmd_create(VX_SIMPLE);
    if (node == nullptr)
        return nullptr;
    node->value.simple = vx_line_new<t_simple_cmd>();
    if (node->value.simple == nullptr) {
        vx_errno(VX_ENOMEM);
        vx_line_release(node);
        return nullptr;
    }
    s_simple_build build = {node->value.simple, nullptr, nullptr};
    bool ok = simple_cmd_take_redirections(app, list, &build);
    while (ok && *list != nullptr && (*list)->word != nullptr &&
           (*list)->word->token_type == WORD_TOKEN) {
        simple_cmd_take_word(list, &build);
        ok = simple_cmd_take_redirections(app, list, &build);
    }
    if (ok && build.cmd->words == nullptr && build.cmd->redirections == nullptr) {
        cmd_parse_syntax_error();
        ok = false;
    }
    if (!ok) {
        cmd_destroy(node);
        return nullptr;
    }
    return node;
}
