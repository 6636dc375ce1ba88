// Grammar: a pipeline, units joined by `|`, leaning to the left.
#include "cmd.h"
#include "cmd_parsing.h"

#include "vx_errno.h"
#include "vx_printf.h"

// Joins units separated by `|` into a left-leaning chain: `a | b | c` becomes `(a | b) | c`. The
// list grammar calls this for each of its operands, so `|` binds tighter than `&&` and `||`.
t_cmd *vandrilox_pipeline_parse(t_vandrilox *app, t_wordlist **list) {
    t_cmd *subtree = vandrilox_group_or_simple_parse(app, list);
    if (subtree == nullptr)
        return nullptr;
    t_cmd *opt = vandrilox_optional_pipeline_parse(app, list);
    t_cmd *tree = nullptr;
    while (opt != nullptr) {
        // A failed join has already released both operands, so nothing is destroyed here.
        if (connec_reorient_subtree(&tree, &subtree, &opt, VX_PIPE) == nullptr) {
            app->last_return_value = 1;
            vx_perror("vandrilox_pipeline_parse");
            return nullptr;
        }
        opt = vandrilox_optional_pipeline_parse(app, list);
    }
    // The loop also ends when a unit after `|` fails with a code set; the chain is then dropped.
    if (vx_errno_get() != VX_ESUCCESS) {
        cmd_destroy(subtree);
        return nullptr;
    }
    return subtree;
}

t_cmd *vandrilox_optional_pipeline_parse(t_vandrilox *app, t_wordlist **list) {
    if (*list == nullptr || (*list)->word == nullptr || (*list)->word->token_type != PIPE_TOKEN)
        return nullptr;
    worddesc_destroy(wordlist_pop(list));
    return vandrilox_group_or_simple_parse(app, list);
}
