// Grammar: one redirection, operator and target; a here-document's body is read right here.
#include "redirect.h"

#include "cmd_parsing.h"
#include "get_command.h"
#include "libvx.h"
#include "vx_line_arena.h"
#include "remove_quotes.h"
#include "vx_errno.h"
#include "vx_printf.h"

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {
struct s_redir_kind {
    t_redir_type type;
    int source;
    int open_flags;
};

constexpr int k_create_mode = 0644;
static_assert(k_create_mode == 0x1a4);

// Indexed by the operator's token type minus 6; index 0 stands for any other operator.
constexpr std::array<s_redir_kind, 5> k_redir_kinds = {{
    {VX_INVALID_REDIR, -1, 0},
    {VX_OUTPUT_TRUNC_REDIR, 1, O_WRONLY | O_CREAT | O_TRUNC},
    {VX_OUTPUT_APPEND_REDIR, 1, O_WRONLY | O_CREAT | O_APPEND},
    {VX_INPUT_REDIR, 0, O_RDONLY},
    {VX_HEREDOC, 0, O_RDONLY},
}};
static_assert(k_redir_kinds[VX_HEREDOC].type == VX_HEREDOC);
static_assert((O_WRONLY | O_CREAT | O_TRUNC) == 0x241 && (O_WRONLY | O_CREAT | O_APPEND) == 0x441);

const s_redir_kind &redir_kind(t_token_type op) {
    if (op < OUT_TRUNC_REDIR_TOKEN || op > HERE_DOC_REDIR_TOKEN)
        return k_redir_kinds[0];
    return k_redir_kinds[static_cast<size_t>(op) - 6];
}

// A copy among the line's texts: it goes with the line's arena, as the rest of the tree does
// (the parse driver releases no record of its tree, and leaks nothing by it).
char *line_text_copy(const char *text) {
    const size_t n = vx_strlen(text) + 1;
    auto *copy = static_cast<char *>(vx_line_alloc_text(n));
    if (copy != nullptr)
        vx_memcpy(copy, text, n);
    return copy;
}

// Reads the here-document now and makes its file's path the target (the empty text for a
// memory document). Consumes `target`; false (with the code set) when no target results. A
// record built without the reader (only tests build one) fails the line as a document that
// cannot be read does.
bool redir_heredoc_target(t_redirect *redirect, t_worddesc *target, t_vandrilox *app) {
    if (app->line.bodies == nullptr) {
        vx_error("here-document: no reader for the body\n");
        worddesc_destroy(target);
        vx_errno(VX_EHEREDOC_FAILED);
        return false;
    }
    redirect->here_doc_eof = line_text_copy(target->word);
    t_worddesc *delimiter = redirect->here_doc_eof != nullptr ? remove_quotes(target) : nullptr;
    if (delimiter == nullptr) {
        // The body follows the line whatever became of its record: it is read and dropped.
        app->line.bodies->drop(target, shell_input_fd(), app);
        worddesc_destroy(target);
        vx_errno(VX_ENOMEM);
        return false;
    }
    worddesc_destroy(target);
    char *const made = app->line.bodies->read(delimiter, shell_input_fd(), app);
    worddesc_destroy(delimiter);
    if (made == nullptr)
        return false;
    char *const path = line_text_copy(made);
    free(made);
    if (path == nullptr) { // the file stays on the line's list, which removes it
        vx_errno(VX_ENOMEM);
        return false;
    }
    // The path is handed to the target; the file itself stays on the line's list, which
    // removes it whatever happens here.
    redirect->redirectee.filename = worddesc_create(path, 0, nullptr, WORD_TOKEN);
    if (redirect->redirectee.filename == nullptr) { // the path went with the failure
        vx_errno(VX_EERRNO);
        return false;
    }
    // The list finds the document again by its redirection (a memory document has no path).
    app->line.bodies->bind_last(redirect);
    return true;
}
} // namespace

t_redirect *redir_from_words(t_worddesc *op, t_worddesc *target, t_vandrilox *app) {
    t_redirect *redirect = nullptr;
    if (op != nullptr && target != nullptr)
        redirect = vx_line_new<t_redirect>();
    if (redirect == nullptr) {
        if (op != nullptr && op->token_type == HERE_DOC_REDIR_TOKEN && app->line.bodies != nullptr)
            app->line.bodies->drop(target, shell_input_fd(), app);
        vx_errno(op != nullptr && target != nullptr ? VX_ENOMEM : VX_EERRNO);
        worddesc_destroy(op);
        worddesc_destroy(target);
        return nullptr;
    }
    const s_redir_kind &kind = redir_kind(op->token_type);
    redirect->type = kind.type;
    redirect->source = kind.source;
    redirect->open_flags = kind.open_flags;
    redirect->c_flags = k_create_mode;
    worddesc_destroy(op);
    if (redirect->type != VX_HEREDOC) {
        redirect->redirectee.filename = target;
        return redirect;
    }
    if (!redir_heredoc_target(redirect, target, app)) {
        redirect_destroy(redirect);
        return nullptr;
    }
    return redirect;
}

t_redirect *vandrilox_redirect_parse(t_vandrilox *app, t_wordlist **list) {
    t_redirect *result = nullptr;
    t_redirect *tail = nullptr;
    while (*list != nullptr && is_redir((*list)->word)) {
        t_worddesc *op = wordlist_pop(list);
        if (*list == nullptr || (*list)->word == nullptr ||
            (*list)->word->token_type != WORD_TOKEN) {
            worddesc_destroy(op);
            vx_errno(VX_EERRNO);
            redirect_destroy(result);
            return nullptr;
        }
        t_redirect *redirect = redir_from_words(op, wordlist_pop(list), app);
        if (redirect == nullptr && vx_errno_get() != VX_ESUCCESS) {
            redirect_destroy(result);
            return nullptr;
        }
        redirect_append(&result, &tail, redirect);
    }
    return result;
}
