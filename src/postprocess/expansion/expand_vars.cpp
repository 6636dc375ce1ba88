// The variable-expansion pass: `$NAME` and `$?` in words and redirection targets.
#include <cstdlib>

#include "libvx.h"
#include "postprocess.h"
#include "subst.h"
#include "vx_errno.h"

bool expand_vars_word(t_worddesc *word, t_wordlist **out, t_wordlist **tail, t_vandrilox *app) {
    if (word->flags & WORD_DOLLARFLAG) {
        t_worddesc *const expanded = word_var_expansion(word, app);
        if (expanded == nullptr && vx_errno_get() == VX_ESUCCESS)
            return true; // nothing is left of the word: it was released
        if (expanded == nullptr) {
            worddesc_destroy(word);
            return false;
        }
        word = expanded;
    }
    if (wordlist_append(out, tail, word))
        return true;
    worddesc_destroy(word);
    vx_errno(VX_EERRNO);
    return false;
}

// Keeps the target's text as written for the ambiguous-redirect message. On failure the
// record still owns its target.
bool expand_vars_redirect(t_redirect *redirect, t_vandrilox *app) {
    if (redirect->type == VX_HEREDOC)
        return true;
    t_worddesc *const target = redirect->redirectee.filename;
    free(redirect->unexpanded_filename);
    redirect->unexpanded_filename = nullptr;
    if (target == nullptr || target->word == nullptr)
        return true;
    // A failed copy only costs the message its file name.
    redirect->unexpanded_filename = vx_strdup(target->word);
    t_worddesc *const expanded = word_var_expansion(target, app);
    if (expanded == nullptr && vx_errno_get() != VX_ESUCCESS)
        return false;
    // Null here means the target expanded to nothing; field splitting rejects it.
    redirect->redirectee.filename = expanded;
    return true;
}
