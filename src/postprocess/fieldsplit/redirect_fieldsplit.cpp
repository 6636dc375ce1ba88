// Field splitting of redirection targets: a target must stay one word, so a target that
// splits into several fields is an ambiguous redirection.
#include "postprocess.h"
#include "redirect.h"
#include "vx_errno.h"

namespace {

// Releases every redirection of the command: the current one, those already rebuilt and
// those not yet looked at.
void drop_redirections(t_simple_cmd *cmd, t_redirect *current, t_redirect *done) {
    redirect_destroy(current);
    redirect_destroy(done);
    redirect_destroy(cmd->redirections);
    cmd->redirections = nullptr;
}

// Replaces the target by its single field. False when it has none or several (the latter
// reported); the redirection is left as it was.
bool split_target(t_redirect *redirect) {
    t_worddesc *target = redirect->redirectee.filename;
    if (target == nullptr)
        return false;
    t_wordlist *fields = nullptr;
    vx_errno(VX_ESUCCESS);
    vandrilox_fieldsplit(target, &fields);
    if (fields == nullptr)
        return false;
    if (fields->next != nullptr) {
        ambiguous_redirect(redirect->unexpanded_filename != nullptr ? redirect->unexpanded_filename
                                                                    : target->word);
        wordlist_destroy(fields);
        return false;
    }
    worddesc_destroy(target);
    redirect->redirectee.filename = wordlist_pop(&fields);
    return true;
}

} // namespace

t_simple_cmd *redirect_fieldsplit(t_simple_cmd *cmd) {
    if (cmd == nullptr)
        return nullptr;
    t_redirect *done = nullptr;
    t_redirect *tail = nullptr;
    while (cmd->redirections != nullptr) {
        t_redirect *redirect = redirect_pop(&cmd->redirections);
        // A here-document's target is the path of its body file, never split.
        if (redirect->type != VX_HEREDOC && !split_target(redirect)) {
            drop_redirections(cmd, redirect, done);
            return nullptr;
        }
        redirect_append(&done, &tail, redirect);
    }
    cmd->redirections = done;
    return cmd;
}
