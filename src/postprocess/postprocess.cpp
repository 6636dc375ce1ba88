// The driver of the four word passes and the two loops every pass shares: one over words,
// one over redirections, each releasing everything and leaving a code on failure.
#include <array>
#include <cerrno>
#include <cstring>

#include "matchers.h"
#include "postprocess.h"
#include "postprocess_testing.h"
#include "redirect.h"
#include "remove_quotes.h"
#include "vx_errno.h"
#include "vx_printf.h"

namespace {

struct s_pass {
    t_redirect_step redirect;
    // One of the two: a step that rebuilds the list, or one that changes words in place.
    t_word_step word;
    t_node_step node;
    bool redirects_first;
    // Field splitting: a command whose words all vanish does not run.
    bool fails_when_emptied;
};

// The four passes, in the order they must run.
constexpr s_pass k_passes[] = {
    {expand_vars_redirect, expand_vars_word, nullptr, true, false},
    {fieldsplit_redirect, fieldsplit_word, nullptr, true, true},
    {expand_wildcard_redirect, expand_wildcard_word, nullptr, false, false},
    {remove_quotes_redirect, nullptr, remove_quotes_node, false, false},
};
static_assert(sizeof k_passes / sizeof *k_passes == 4);

// The words changed where they stand; on failure the whole list is released, as the
// rebuilding loop releases it.
t_pass_result postprocess_nodes(t_wordlist **words, t_node_step step) {
    // The node before the current one, whose next is written when the current one goes (the
    // nodes are packed: their fields are not addressed).
    t_wordlist *kept = nullptr;
    for (t_wordlist *node = *words; node != nullptr;) {
        if (node->word == nullptr) { // dropped, as the rebuilding loop drops it
            t_wordlist *rest = node;
            (void)wordlist_pop(&rest);
            if (kept == nullptr)
                *words = rest;
            else
                kept->next = rest;
            node = rest;
            continue;
        }
        kept = node;
        if (const t_pass_result r = step(node); r != t_pass_result::ok) {
            wordlist_destroy(*words);
            *words = nullptr;
            return r;
        }
        node = node->next;
    }
    return t_pass_result::ok;
}

t_pass_result run_words(const s_pass &pass, t_simple_cmd *cmd, t_vandrilox *app) {
    if (cmd->words == nullptr)
        return t_pass_result::ok;
    // The passes take the list's head by address: a copy of it, written back (the command's
    // record is packed, its fields are not addressed).
    t_wordlist *words = cmd->words;
    const t_pass_result r = pass.node != nullptr ? postprocess_nodes(&words, pass.node)
                                                 : postprocess_words(&words, pass.word, app);
    cmd->words = words;
    if (r != t_pass_result::ok)
        return r;
    // Nothing to run, and nothing to say: the words were there and expanded to nothing.
    if (pass.fails_when_emptied && cmd->words == nullptr)
        return t_pass_result::failed_reported;
    return t_pass_result::ok;
}

t_pass_result run_redirects(const s_pass &pass, t_simple_cmd *cmd, t_vandrilox *app) {
    t_redirect *redirections = cmd->redirections;
    const t_pass_result r = postprocess_redirects(&redirections, pass.redirect, app);
    cmd->redirections = redirections;
    return r;
}

t_pass_result run_pass(const s_pass &pass, t_simple_cmd *cmd, t_vandrilox *app) {
    t_pass_result r = t_pass_result::ok;
    if (pass.redirects_first) {
        r = run_redirects(pass, cmd, app);
        return r == t_pass_result::ok ? run_words(pass, cmd, app) : r;
    }
    r = run_words(pass, cmd, app);
    return r == t_pass_result::ok ? run_redirects(pass, cmd, app) : r;
}

// Whichever pass failed, the command does not run: that is a failure, and it is never
// silent. One the step reported needs only the status; any other is reported here.
void pass_failed(t_pass_result result, t_vandrilox *app) {
    app->last_return_value = 1;
    if (result != t_pass_result::failed_report_it)
        return;
    const t_errno code = vx_errno_get();
    const char *cause = vx_strerror(code == VX_ESUCCESS ? VX_ENOMEM : code);
    if (code == VX_EERRNO)
        cause = strerror(errno != 0 ? errno : EIO);
    vx_error("post-processing error: %s\n", cause);
}

// The named one-by-one passes over a whole command keep their null-and-code contract: a failure
// still to report leaves its cause, an allocation when the step named none.
t_simple_cmd *one_pass(const s_pass &pass, t_simple_cmd *cmd, t_vandrilox *app) {
    if (cmd == nullptr)
        return nullptr;
    vx_errno(VX_ESUCCESS);
    const t_pass_result r = run_pass(pass, cmd, app);
    if (r == t_pass_result::ok)
        return cmd;
    if (r == t_pass_result::failed_report_it && vx_errno_get() == VX_ESUCCESS)
        vx_errno(VX_ENOMEM);
    return nullptr;
}

} // namespace

t_pass_result postprocess_words(t_wordlist **words, t_word_step step, t_vandrilox *app) {
    t_wordlist *out = nullptr;
    t_wordlist *tail = nullptr;
    while (*words != nullptr) {
        t_worddesc *const word = wordlist_pop(words);
        if (word == nullptr)
            continue;
        if (const t_pass_result r = step(word, &out, &tail, app); r != t_pass_result::ok) {
            wordlist_destroy(out);
            wordlist_destroy(*words);
            *words = nullptr;
            return r;
        }
    }
    *words = out;
    return t_pass_result::ok;
}

t_pass_result postprocess_redirects(t_redirect **redirects, t_redirect_step step,
                                    t_vandrilox *app) {
    for (t_redirect *redirect = *redirects; redirect != nullptr; redirect = redirect->next) {
        if (const t_pass_result r = step(redirect, app); r != t_pass_result::ok) {
            redirect_destroy(*redirects);
            *redirects = nullptr;
            return r;
        }
    }
    return t_pass_result::ok;
}

namespace {

// A word that every pass hands on as it is: no variable, no quote, no pattern character, and
// some text. Quote removal then only drops its marks.
constexpr std::array<bool, 256> k_pass_characters = vx_matchers::char_set("'\"*?");

bool passes_keep(const t_worddesc *word) {
    if (word == nullptr || word->word == nullptr || word->word[0] == '\0' ||
        (word->flags & WORD_DOLLARFLAG) != 0)
        return false;
    const char *c = word->word;
    while (!k_pass_characters[static_cast<unsigned char>(*c)]) // the end is one of them
        ++c;
    return *c == '\0';
}

bool passes_keep_all(const t_wordlist *words) {
    for (; words != nullptr; words = words->next)
        if (!passes_keep(words->word))
            return false;
    return true;
}

// The passes over a command whose words they all keep: the redirections go through every
// pass, and the words lose their marks (all that quote removal does to them), as the full
// walk would leave them without remaking a list node per word and pass.
t_simple_cmd *post_process_kept_words(t_simple_cmd *cmd, t_vandrilox *app) {
    t_redirect *redirections = cmd->redirections;
    const bool done = post_process_redirections(&redirections, app);
    cmd->redirections = redirections;
    if (!done)
        return nullptr;
    for (t_wordlist *node = cmd->words; node != nullptr; node = node->next)
        remove_quotes_none(node->word);
    return cmd;
}

} // namespace

t_simple_cmd *post_process_command(t_simple_cmd *cmd, t_vandrilox *app, t_pass_dumps dumps) {
    // errno is cleared first so that the closing report reflects this command only.
    vx_errno(VX_ESUCCESS);
    errno = 0;
    if ((dumps == t_pass_dumps::off || !app->debug) && passes_keep_all(cmd->words))
        return post_process_kept_words(cmd, app);
    for (const s_pass &pass : k_passes) {
        if (dumps == t_pass_dumps::on)
            simple_cmd_post_process_debug(cmd, app);
        if (const t_pass_result r = run_pass(pass, cmd, app); r != t_pass_result::ok) {
            pass_failed(r, app);
            return nullptr;
        }
    }
    return cmd;
}

bool post_process_redirections(t_redirect **redirects, t_vandrilox *app) {
    vx_errno(VX_ESUCCESS);
    errno = 0;
    for (const s_pass &pass : k_passes) {
        if (const t_pass_result r = postprocess_redirects(redirects, pass.redirect, app);
            r != t_pass_result::ok) {
            pass_failed(r, app);
            return false;
        }
    }
    return true;
}

t_simple_cmd *simple_cmd_expand_vars(t_simple_cmd *cmd, t_vandrilox *app) {
    return one_pass(k_passes[0], cmd, app);
}

t_simple_cmd *simple_cmd_fieldsplit(t_simple_cmd *cmd) {
    return one_pass(k_passes[1], cmd, nullptr);
}

t_simple_cmd *redirect_fieldsplit(t_simple_cmd *cmd) {
    if (cmd == nullptr)
        return nullptr;
    t_redirect *redirections = cmd->redirections;
    const t_pass_result r = postprocess_redirects(&redirections, fieldsplit_redirect, nullptr);
    cmd->redirections = redirections;
    return r == t_pass_result::ok ? cmd : nullptr;
}

t_simple_cmd *simple_cmd_expand_wildcards(t_simple_cmd *cmd) {
    return one_pass(k_passes[2], cmd, nullptr);
}

t_simple_cmd *simple_cmd_remove_quotes(t_simple_cmd *cmd) {
    return one_pass(k_passes[3], cmd, nullptr);
}

t_wordlist *wordlist_var_expansion(t_wordlist *list, t_vandrilox *app) {
    if (list == nullptr)
        return nullptr; // nothing ran: the caller's code stays
    // This entry point keeps the null-and-code contract: a failure leaves its cause (an
    // allocation when the step named none), success no code.
    if (postprocess_words(&list, expand_vars_word, app) != t_pass_result::ok) {
        if (vx_errno_get() == VX_ESUCCESS)
            vx_errno(VX_ENOMEM);
        return nullptr;
    }
    vx_errno(VX_ESUCCESS);
    return list;
}
