// Field splitting of redirection targets: a target must stay one word, so a target that
// splits into several fields is an ambiguous redirection.
#include "postprocess.h"
#include "vx_errno.h"

// Replaces the target by its single field. None or several are reported here, as an
// ambiguous redirection (as other shells do); on failure the redirection is left as it was.
// A here-document's target is the path of its body file, never split.
t_pass_result fieldsplit_redirect(t_redirect *redirect, t_vandrilox *) {
    if (redirect->type == VX_HEREDOC)
        return t_pass_result::ok;
    t_worddesc *target = redirect->redirectee.filename;
    t_wordlist *fields = nullptr;
    vx_errno(VX_ESUCCESS); // a target without fields is a null without a code
    if (target != nullptr)
        vandrilox_fieldsplit(target, &fields);
    if (fields == nullptr && vx_errno_get() != VX_ESUCCESS)
        return t_pass_result::failed_report_it; // out of memory
    // No word at all, or several: either way not one file to open.
    if (fields == nullptr || fields->next != nullptr) {
        ambiguous_redirect(ambiguous_redirect_name(redirect));
        wordlist_destroy(fields);
        return t_pass_result::failed_reported;
    }
    worddesc_destroy(target);
    redirect->redirectee.filename = wordlist_pop(&fields);
    return t_pass_result::ok;
}
