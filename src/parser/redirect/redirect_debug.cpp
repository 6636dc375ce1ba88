// Tree dump of a redirection list.
#include "treedrawing.h"

#include "vx_printf.h"

#include <array>

namespace {
// Indexed by the numeric value of t_redir_type, so the order must follow the enumerators; the
// assertion below checks only the count.
constexpr std::array<const char *, 5> k_redir_type_names = {
    "VX_INVALID_REDIR", "VX_OUTPUT_TRUNC_REDIR", "VX_OUTPUT_APPEND_REDIR", "VX_INPUT_REDIR",
    "VX_HEREDOC",
};
static_assert(k_redir_type_names.size() == VX_HEREDOC + 1);

// A type outside the table prints neither label nor name: only the leader and the branch.
void redir_type_debug(t_redir_type type, t_buffer **leader) {
    if (*leader == nullptr)
        return;
    indent(leader, false);
    // As size_t a negative value would become huge, so this one comparison rejects values off
    // either end of the table.
    if (static_cast<size_t>(type) < k_redir_type_names.size())
        vx_dprintf(2, "redir_type = %s\n", k_redir_type_names[static_cast<size_t>(type)]);
    dedent(leader, false);
}

// Draws one record as a branch whose last child is here_doc_eof, the one drawn with true. Each
// indent needs a dedent with the same flag, or the lines that follow would carry the wrong leader.
void single_redirect_debug(t_redirect *redirect, t_buffer **leader, bool is_last) {
    if (*leader == nullptr)
        return;
    indent(leader, is_last);
    vx_dprintf(2, "%s", "t_redirect\n");
    redir_type_debug(redirect->type, leader);
    label_int_debug(leader, false, "source = %d\n", redirect->source);
    label_int_debug(leader, false, "open_flags = %d\n", redirect->open_flags);
    label_int_debug(leader, false, "c_flags = %d\n", redirect->c_flags);
    if (*leader != nullptr) {
        indent(leader, false);
        vx_dprintf(2, "%s", "t_redirectee\n");
        // For a here-document this word is the temporary file's path, while the delimiter as typed
        // appears under here_doc_eof.
        worddesc_debug(redirect->redirectee.filename, leader, true);
        dedent(leader, false);
    }
    label_str_debug(leader, true, "here_doc_eof = [%s]\n", redirect->here_doc_eof);
    dedent(leader, is_last);
}
} // namespace

void redirect_debug(t_redirect *redirect, t_buffer **leader, bool is_last) {
    if (*leader == nullptr)
        return;
    if (redirect == nullptr) {
        label_debug(leader, is_last, "redirections = (empty redir list)\n");
        return;
    }
    indent(leader, is_last);
    vx_dprintf(2, "%s", "redirections\n");
    int i = 0;
    // Also stops once *leader is null, the state in which the drawing functions here print
    // nothing.
    for (t_redirect *r = redirect; r != nullptr && *leader != nullptr; r = r->next, ++i) {
        const bool last = r->next == nullptr;
        indent(leader, last);
        vx_dprintf(2, "redirections[%d]\n", i);
        // The record is the sole child of its numbered line, hence true wherever it stands in the
        // list; `last` shapes only the numbered branch.
        single_redirect_debug(r, leader, true);
        dedent(leader, last);
    }
    dedent(leader, is_last);
}

// Dumps a list outside any tree: it creates the leader that the nested calls extend and shorten
// through its address, then frees it. If the leader cannot be allocated, nothing is printed.
void redirect_root_debug(t_redirect *redirect) {
    t_buffer *leader = vx_buffer_new();
    if (leader == nullptr)
        return;
    redirect_debug(redirect, &leader, true);
    vx_buffer_free(leader);
}
