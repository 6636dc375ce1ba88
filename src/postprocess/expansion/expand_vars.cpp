#include <cstdlib>

#include "libvx.h"
#include "postprocess.h"
#include "redirect.h"
#include "subst.h"
#include "vx_errno.h"

namespace {

// Expands the target of one redirection, keeping its text as written for the
// ambiguous-redirect message. False on failure; the record still owns its target then.
bool redirect_expand_target(t_redirect *redirect, t_vandrilox *app) {
    if (redirect->type == VX_HEREDOC)
        return true;
    t_worddesc *const target = redirect->redirectee.filename;
    free(redirect->unexpanded_filename);
    redirect->unexpanded_filename = nullptr;
    if (target == nullptr || target->word == nullptr)
        return true;
    // A failed copy only costs the message its file name.
    redirect->unexpanded_filename = vx_strdup(target->word);
    vx_errno(VX_ESUCCESS);
    t_worddesc *const expanded = word_var_expansion(target, app);
    if (expanded == nullptr && vx_errno_get() != VX_ESUCCESS)
        return false;
    // Null here means the target expanded to nothing; field splitting rejects it.
    redirect->redirectee.filename = expanded;
    return true;
}

} // namespace

t_simple_cmd *simple_cmd_expand_vars(t_simple_cmd *cmd, t_vandrilox *app) {
    if (cmd == nullptr)
        return nullptr;
    vx_errno(VX_ESUCCESS);
    t_redirect *done = nullptr;
    t_redirect *tail = nullptr;
    while (cmd->redirections != nullptr) {
        t_redirect *const redirect = redirect_pop(&cmd->redirections);
        if (!redirect_expand_target(redirect, app)) {
            redirect_destroy(redirect);
            redirect_destroy(done);
            redirect_destroy(cmd->redirections);
            cmd->redirections = nullptr;
            return nullptr;
        }
        redirect_append(&done, &tail, redirect);
    }
    cmd->redirections = done;
    vx_errno(VX_ESUCCESS);
    cmd->words = wordlist_var_expansion(cmd->words, app);
    if (cmd->words == nullptr && vx_errno_get() != VX_ESUCCESS)
        return nullptr;
    return cmd;
}
