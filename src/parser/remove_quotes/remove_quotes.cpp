#include "remove_quotes.h"

#include "libvx.h"
#include "matchers.h"
#include "redirect.h"
#include "vx_errno.h"

#include <cstdlib>

// A quote character marked with a space opened or closed a quoted section as written; any
// other mark (inside the other quotes, or produced by an expansion) makes it data.
t_worddesc *remove_quotes(t_worddesc *word) {
    if (word == nullptr || word->word == nullptr)
        return nullptr;
    const size_t length = vx_strlen(word->word);
    const size_t marked = vx_strlen(word->marker);
    auto *text = static_cast<char *>(malloc(length + 1));
    if (text == nullptr)
        return nullptr;
    size_t kept = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = word->word[i];
        if (i < marked && word->marker[i] == ' ' && is_quote(c))
            continue;
        text[kept++] = c;
    }
    text[kept] = '\0';
    return worddesc_create(text, word->flags, nullptr, word->token_type);
}

namespace {
// Rebuilds the word list with the quotes removed; false when a word cannot be rebuilt (the
// words not yet processed stay in the command, those already processed are released).
bool words_remove_quotes(t_simple_cmd *cmd) {
    t_wordlist *words = nullptr;
    t_wordlist *tail = nullptr;
    while (cmd->words != nullptr) {
        t_worddesc *word = wordlist_pop(&cmd->words);
        t_worddesc *unquoted = remove_quotes(word);
        worddesc_destroy(word);
        if (unquoted == nullptr || !wordlist_append(&words, &tail, unquoted)) {
            worddesc_destroy(unquoted);
            wordlist_destroy(words);
            return false;
        }
    }
    cmd->words = words;
    return true;
}
} // namespace

t_simple_cmd *simple_cmd_remove_quotes(t_simple_cmd *cmd) {
    if (cmd == nullptr)
        return nullptr;
    if (!words_remove_quotes(cmd))
        return nullptr;
    vx_errno(VX_ESUCCESS);
    t_redirect *redirections = nullptr;
    t_redirect *tail = nullptr;
    while (cmd->redirections != nullptr) {
        t_redirect *redirect = redirect_pop(&cmd->redirections);
        if (redirect->type != VX_HEREDOC) {
            t_worddesc *unquoted = remove_quotes(redirect->redirectee.filename);
            if (unquoted == nullptr) {
                redirect_destroy(redirect);
                redirect_destroy(redirections);
                redirect_destroy(cmd->redirections);
                cmd->redirections = nullptr;
                vx_errno(VX_EERRNO);
                return nullptr;
            }
            worddesc_destroy(redirect->redirectee.filename);
            redirect->redirectee.filename = unquoted;
        }
        redirect_append(&redirections, &tail, redirect);
    }
    cmd->redirections = redirections;
    return cmd;
}
