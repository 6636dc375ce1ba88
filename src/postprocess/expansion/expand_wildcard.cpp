// The wildcard pass: words with an active '*' or '?' become the sorted names of the current
// directory that match them; redirection targets must match one name.
#include "postprocess.h"
#include "subst.h"
#include "vx_errno.h"
#include "vx_printf.h"

namespace {

// Links a whole list of produced words, last its last node, behind the output list.
void splice(t_wordlist **out, t_wordlist **tail, t_wordlist *words, t_wordlist *last) {
    if (*tail == nullptr)
        *out = words;
    else
        (*tail)->next = words;
    *tail = last;
}

} // namespace

t_pass_result expand_wildcard_word(t_worddesc *word, t_wordlist **out, t_wordlist **tail,
                                   t_vandrilox *) {
    vx_errno(VX_ESUCCESS); // a word without a match is a null without a code
    t_wordlist *last = nullptr;
    t_wordlist *expanded = expand_star(word, &last);
    if (expanded != nullptr) {
        splice(out, tail, expanded, last);
        worddesc_destroy(word);
        return t_pass_result::ok;
    }
    if (vx_errno_get() == VX_ESUCCESS) {
        if (wordlist_append(out, tail, word))
            return t_pass_result::ok;
        vx_errno(VX_ENOMEM);
    }
    // This line says which pass failed; the driver's report after it names the cause.
    vx_error("wildcard: expansion fail\n");
    worddesc_destroy(word);
    return t_pass_result::failed_report_it;
}

// Replaces the target by the one name it matches. Several names are reported here, as an
// ambiguous redirection; on failure the redirection is left as it was.
t_pass_result expand_wildcard_redirect(t_redirect *redirect, t_vandrilox *) {
    t_worddesc *target = redirect->redirectee.filename;
    if (redirect->type == VX_HEREDOC || target == nullptr)
        return t_pass_result::ok;
    vx_errno(VX_ESUCCESS); // a target without a match is a null without a code
    t_wordlist *expanded = expand_star(target);
    if (expanded == nullptr)
        return vx_errno_get() == VX_ESUCCESS ? t_pass_result::ok : t_pass_result::failed_report_it;
    if (expanded->next != nullptr) {
        ambiguous_redirect(ambiguous_redirect_name(redirect));
        wordlist_destroy(expanded);
        return t_pass_result::failed_reported;
    }
    worddesc_destroy(target);
    redirect->redirectee.filename = wordlist_pop(&expanded);
    return t_pass_result::ok;
}
