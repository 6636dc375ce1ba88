// Grammar: a group `( list )` with its redirections, or a simple command; nesting is bounded.
#include "cmd.h"
#include "cmd_parsing.h"

#include "libvx.h"
#include "vx_line_arena.h"
#include "redirect.h"
#include "vx_errno.h"

#include <cstdlib>

// Turns one operand of a pipeline into a tree, choosing by its first token between a group and a
// simple command. A group recurses into the list grammar for its contents, then takes the
// redirections after its `)`. Failures return null with the tree built so far released.
t_cmd *vandrilox_group_or_simple_parse(t_vandrilox *app, t_wordlist **list) {
    if (*list != nullptr && (*list)->word != nullptr &&
        (*list)->word->token_type == OPEN_PARENTH_TOKEN) {
        worddesc_destroy(wordlist_pop(list));
        return vandrilox_group_cmd_parse(app, list);
    }
    return vandrilox_simple_cmd_parse(app, list);
}

namespace {
// The list between the parentheses, with the nesting depth accounted for.
t_cmd *group_inner_parse(t_vandrilox *app, t_wordlist **list) {
    // A refused entry leaves the depth unchanged, so it must not be paired with a leave.
    if (!cmd_parse_nesting_enter(app))
        return nullptr;
    t_cmd *inner = vandrilox_cmds_parse(app, list);
    cmd_parse_nesting_leave(app);
    return inner;
}
} // namespace

t_cmd *vandrilox_group_cmd_parse(t_vandrilox *app, t_wordlist **list) {
    t_cmd *inner = group_inner_parse(app, list);
    // The mismatched token stays in the list, where the parse entry finds it for its error
    // message.
    if (inner == nullptr || *list == nullptr || (*list)->word == nullptr ||
        (*list)->word->token_type != CLOSE_PARENTH_TOKEN) {
        cmd_destroy(inner);
        cmd_parse_syntax_error();
        return nullptr;
    }
    worddesc_destroy(wordlist_pop(list));
    t_cmd *group = cmd_create(VX_GROUP);
    if (group != nullptr) {
        group->value.group = vx_line_new<t_group_cmd>();
        // The inner tree is not attached yet, so it is released separately below.
        if (group->value.group == nullptr) {
            vx_line_release(group);
            group = nullptr;
        }
    }
    if (group == nullptr) {
        cmd_destroy(inner);
        vx_errno(VX_ENOMEM);
        return nullptr;
    }
    group->value.group->cmd = inner;
    group->value.group->redirects = vandrilox_redirect_parse(app, list);
    // Null redirections are normal for a plain `(a)`; the error code separates that from a
    // failure.
    if (group->value.group->redirects != nullptr || vx_errno_get() == VX_ESUCCESS)
        return group;
    cmd_destroy(group);
    return nullptr;
}
