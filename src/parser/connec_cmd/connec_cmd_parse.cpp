// Grammar: a list, pipelines joined by `&&` and `||`.
#include "cmd.h"
#include "cmd_parsing.h"

#include "vx_errno.h"
#include "vx_printf.h"

// Folds `&&` and `||` operands onto the tree built so far, with equal precedence: `a || b && c`
// becomes `(a || b) && c`. The first token that is neither operator ends the list and stays there
// for the caller, such as a group expecting its `)`.
t_cmd *vandrilox_cmds_parse(t_vandrilox *app, t_wordlist **list) {
    t_cmd *subtree = vandrilox_pipeline_parse(app, list);
    if (subtree == nullptr)
        return nullptr;
    t_connector connector = VX_INVALID_CONNECTOR;
    t_cmd *opt = vandrilox_opt_cmds_parse(app, list, &connector);
    t_cmd *tree = nullptr;
    while (opt != nullptr) {
        if (connec_reorient_subtree(&tree, &subtree, &opt, connector) == nullptr) {
            app->last_return_value = 1;
            vx_perror("vandrilox_cmds_parse");
            return nullptr;
        }
        opt = vandrilox_opt_cmds_parse(app, list, &connector);
    }
    // A null operand means no further operator or a failed one; the error code tells which.
    if (vx_errno_get() != VX_ESUCCESS) {
        cmd_destroy(subtree);
        return nullptr;
    }
    return subtree;
}

t_cmd *vandrilox_opt_cmds_parse(t_vandrilox *app, t_wordlist **list, t_connector *connector) {
    if (*list == nullptr || (*list)->word == nullptr)
        return nullptr;
    const t_token_type type = (*list)->word->token_type;
    if (type != OR_TOKEN && type != AND_TOKEN)
        return nullptr;
    *connector = type == OR_TOKEN ? VX_OR : VX_AND;
    worddesc_destroy(wordlist_pop(list));
    t_cmd *pipeline = vandrilox_pipeline_parse(app, list);
    // The operator is already consumed, so `a &&` must fail here rather than pass as `a`.
    if (pipeline == nullptr)
        cmd_parse_syntax_error();
    return pipeline;
}
