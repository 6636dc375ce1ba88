// The wildcard pass: words with an active '*' or '?' become the sorted names of the current
// directory that match them; redirection targets must match one name.
#include <cerrno>

#include "postprocess.h"
#include "subst.h"
#include "vx_errno.h"
#include "vx_printf.h"

namespace {

// Links a whole list of produced words behind the output list and moves the tail to its
// end (a walk over the new words only).
void splice(t_wordlist **out, t_wordlist **tail, t_wordlist *words) {
    if (*tail == nullptr)
        *out = words;
    else
        (*tail)->next = words;
    *tail = words;
    while ((*tail)->next != nullptr)
        *tail = (*tail)->next;
}

} // namespace

bool expand_wildcard_word(t_worddesc *word, t_wordlist **out, t_wordlist **tail, t_vandrilox *) {
    t_wordlist *expanded = expand_star(word);
    if (expanded != nullptr) {
        splice(out, tail, expanded);
        worddesc_destroy(word);
        return true;
    }
    if (vx_errno_get() == VX_ESUCCESS) {
        if (wordlist_append(out, tail, word))
            return true;
        vx_errno(VX_ENOMEM);
    }
    vx_error("wildcard: expansion fail\n");
    worddesc_destroy(word);
    return false;
}

// Replaces the target by the one name it matches. False on failure (several names are
// reported as an ambiguous redirection); the redirection is left as it was.
bool expand_wildcard_redirect(t_redirect *redirect, t_vandrilox *) {
    t_worddesc *target = redirect->redirectee.filename;
    if (redirect->type == VX_HEREDOC || target == nullptr)
        return true;
    t_wordlist *expanded = expand_star(target);
    if (expanded == nullptr)
        return vx_errno_get() == VX_ESUCCESS;
    if (expanded->next != nullptr) {
        ambiguous_redirect(ambiguous_redirect_name(redirect));
        wordlist_destroy(expanded);
        vx_errno(VX_EERRNO); // with errno 0: reported here
        errno = 0;
        return false;
    }
    worddesc_destroy(target);
    redirect->redirectee.filename = wordlist_pop(&expanded);
    return true;
}
