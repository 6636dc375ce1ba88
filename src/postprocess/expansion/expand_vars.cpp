// The variable-expansion pass: `$NAME` and `$?` in words and redirection targets.
#include <cstdlib>

#include "libvx.h"
#include "postprocess.h"
#include "subst.h"
#include "vx_errno.h"

t_pass_result expand_vars_word(t_worddesc *word, t_wordlist **out, t_wordlist **tail,
                               t_vandrilox *app) {
    if (word->flags & WORD_DOLLARFLAG) {
        vx_errno(VX_ESUCCESS); // an empty expansion is a null without a code
        t_worddesc *const expanded = word_var_expansion(word, app);
        if (expanded == nullptr && vx_errno_get() == VX_ESUCCESS)
            return t_pass_result::ok; // nothing is left of the word: it was released
        if (expanded == nullptr) {
            worddesc_destroy(word);
            return t_pass_result::failed_report_it;
        }
        word = expanded;
    }
    if (wordlist_append(out, tail, word))
        return t_pass_result::ok;
    worddesc_destroy(word);
    vx_errno(VX_EERRNO);
    return t_pass_result::failed_report_it;
}

// Keeps the target's text as written for the ambiguous-redirect message. On failure the
// record still owns its target.
t_pass_result expand_vars_redirect(t_redirect *redirect, t_vandrilox *app) {
    if (redirect->type == VX_HEREDOC)
        return t_pass_result::ok;
    t_worddesc *const target = redirect->redirectee.filename;
    free(redirect->unexpanded_filename);
    redirect->unexpanded_filename = nullptr;
    if (target == nullptr || target->word == nullptr)
        return t_pass_result::ok;
    // A failed copy only costs the message its file name.
    redirect->unexpanded_filename = vx_strdup(target->word);
    vx_errno(VX_ESUCCESS); // an empty expansion is a null without a code
    t_worddesc *const expanded = word_var_expansion(target, app);
    if (expanded == nullptr && vx_errno_get() != VX_ESUCCESS)
        return t_pass_result::failed_report_it;
    // Null here means the target expanded to nothing; field splitting rejects it.
    redirect->redirectee.filename = expanded;
    return t_pass_result::ok;
}
