// The wildcard pass of a simple command: words with an active '*' or '?' become the sorted
// names of the current directory that match them; redirection targets must match one name.
#include "postprocess.h"
#include "redirect.h"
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

bool expand_words(t_simple_cmd *cmd) {
    t_wordlist *out = nullptr;
    t_wordlist *tail = nullptr;
    while (cmd->words != nullptr) {
        t_worddesc *word = wordlist_pop(&cmd->words);
        if (word == nullptr)
            continue;
        vx_errno(VX_ESUCCESS);
        t_wordlist *expanded = expand_star(word);
        if (expanded != nullptr) {
            splice(&out, &tail, expanded);
            worddesc_destroy(word);
            continue;
        }
        if (vx_errno_get() == VX_ESUCCESS) {
            if (wordlist_append(&out, &tail, word))
                continue;
            vx_errno(VX_ENOMEM);
        }
        vx_dprintf(2, "vandrilox: wildcard: expansion fail\n");
        worddesc_destroy(word);
        wordlist_destroy(out);
        wordlist_destroy(cmd->words);
        cmd->words = nullptr;
        return false;
    }
    cmd->words = out;
    return true;
}

// Replaces the target by the one name it matches. False on failure (several names are
// reported as an ambiguous redirection); the redirection is left as it was.
bool expand_target(t_redirect *redirect) {
    t_worddesc *target = redirect->redirectee.filename;
    if (redirect->type == VX_HEREDOC || target == nullptr)
        return true;
    vx_errno(VX_ESUCCESS);
    t_wordlist *expanded = expand_star(target);
    if (expanded == nullptr)
        return vx_errno_get() == VX_ESUCCESS;
    if (expanded->next != nullptr) {
        ambiguous_redirect(redirect->unexpanded_filename != nullptr ? redirect->unexpanded_filename
                                                                    : target->word);
        wordlist_destroy(expanded);
        vx_errno(VX_EERRNO);
        return false;
    }
    worddesc_destroy(target);
    redirect->redirectee.filename = wordlist_pop(&expanded);
    return true;
}

bool expand_redirections(t_simple_cmd *cmd) {
    t_redirect *done = nullptr;
    t_redirect *tail = nullptr;
    vx_errno(VX_ESUCCESS);
    while (cmd->redirections != nullptr) {
        t_redirect *redirect = redirect_pop(&cmd->redirections);
        if (!expand_target(redirect)) {
            redirect_destroy(redirect);
            redirect_destroy(done);
            redirect_destroy(cmd->redirections);
            cmd->redirections = nullptr;
            return false;
        }
        redirect_append(&done, &tail, redirect);
    }
    cmd->redirections = done;
    return true;
}

} // namespace

t_simple_cmd *simple_cmd_expand_wildcards(t_simple_cmd *cmd) {
    if (cmd == nullptr)
        return nullptr;
    if (!expand_words(cmd) || !expand_redirections(cmd))
        return nullptr;
    return cmd;
}
