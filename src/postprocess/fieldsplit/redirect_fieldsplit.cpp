// Field splitting of redirection targets: a target must stay one word, so a target that
// splits into several fields is an ambiguous redirection.
#include "postprocess.h"
#include "vx_errno.h"

// Replaces the target by its single field. False when it has none or several (the latter
// reported); the redirection is left as it was. A here-document's target is the path of
// its body file, never split.
bool fieldsplit_redirect(t_redirect *redirect, t_vandrilox *) {
    if (redirect->type == VX_HEREDOC)
        return true;
    t_worddesc *target = redirect->redirectee.filename;
    if (target == nullptr)
        return false;
    t_wordlist *fields = nullptr;
    vandrilox_fieldsplit(target, &fields);
    if (fields == nullptr)
        return false;
    if (fields->next != nullptr) {
        ambiguous_redirect(ambiguous_redirect_name(redirect));
        wordlist_destroy(fields);
        vx_errno(VX_ESUCCESS); // reported
        return false;
    }
    worddesc_destroy(target);
    redirect->redirectee.filename = wordlist_pop(&fields);
    return true;
}
