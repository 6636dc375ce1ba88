// Quote removal as the last pass: its steps over words (in place) and redirection targets.
#include <cstring>

#include "postprocess.h"
#include "remove_quotes.h"
#include "vx_errno.h"

// Without a quote character there is nothing to remove, nor without marks (no character
// of the word delimits a quoted section: a produced name, or a word already unquoted).
t_pass_result remove_quotes_node(t_wordlist *node) {
    t_worddesc *word = node->word;
    if (word->word != nullptr && word->marker == nullptr)
        return t_pass_result::ok;
    if (word->word != nullptr && strpbrk(word->word, "'\"") == nullptr) {
        remove_quotes_none(word);
        return t_pass_result::ok;
    }
    t_worddesc *unquoted = remove_quotes(word);
    if (unquoted == nullptr) {
        vx_errno(VX_ENOMEM);
        return t_pass_result::failed_report_it;
    }
    worddesc_destroy(word);
    node->word = unquoted;
    return t_pass_result::ok;
}

t_pass_result remove_quotes_redirect(t_redirect *redirect, t_vandrilox *) {
    if (redirect->type == VX_HEREDOC)
        return t_pass_result::ok;
    t_worddesc *unquoted = remove_quotes(redirect->redirectee.filename);
    if (unquoted == nullptr) {
        vx_errno(VX_EERRNO);
        return t_pass_result::failed_report_it;
    }
    worddesc_destroy(redirect->redirectee.filename);
    redirect->redirectee.filename = unquoted;
    return t_pass_result::ok;
}
