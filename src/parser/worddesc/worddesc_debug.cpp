// Tree dump of one word: text, flags, marker and token type.
#include "treedrawing.h"

#include "vx_printf.h"

#include <array>

namespace {
// Prints a word descriptor to descriptor 2 as a branch of text, marker, flags and token type, the
// type's name being looked up here by its numeric value, so the entries must follow the enum's
// order.
constexpr std::array<const char *, 11> k_token_type_names = {
    "NOT_TOKEN",
    "WORD_TOKEN",
    "OPEN_PARENTH_TOKEN",
    "CLOSE_PARENTH_TOKEN",
    "PIPE_TOKEN",
    "OR_TOKEN",
    "AND_TOKEN",
    "OUT_TRUNC_REDIR_TOKEN",
    "OUT_APPEND_REDIR_TOKEN",
    "IN_REDIR_TOKEN",
    "HERE_DOC_REDIR_TOKEN",
};
// Checks the count only: two names swapped in the table would still compile.
static_assert(k_token_type_names.size() == HERE_DOC_REDIR_TOKEN + 1);

// A type outside the table leaves the line without its name and its newline.
void token_type_debug(t_token_type type, t_buffer **leader) {
    if (*leader == nullptr)
        return;
    indent(leader, true);
    vx_dprintf(2, "%s", "t_token_type = ");
    // The enum is signed, so a negative value must be stopped before the cast turns it into a huge
    // index.
    if (type >= 0 && static_cast<size_t>(type) < k_token_type_names.size())
        vx_dprintf(2, "%s\n", k_token_type_names[static_cast<size_t>(type)]);
    dedent(leader, true);
}
} // namespace

void worddesc_debug(t_worddesc *worddesc, t_buffer **leader, bool is_last) {
    if (*leader == nullptr)
        return;
    if (worddesc == nullptr) {
        label_debug(leader, is_last, "(null worddesc)\n");
        return;
    }
    indent(leader, is_last);
    vx_dprintf(2, "%s", "t_worddesc\n");
    label_str_debug(leader, false, "word   = [%s]\n", worddesc->word);
    label_str_debug(leader, false, "marker = [%s]\n", worddesc->marker);
    // The cast gives the same number whether plain char is signed or not: 2 | 0x20 prints as 34.
    label_int_debug(leader, false, "flags = %d\n", static_cast<signed char>(worddesc->flags));
    token_type_debug(worddesc->token_type, leader);
    dedent(leader, is_last);
}

void worddesc_root_debug(t_worddesc *worddesc) {
    t_buffer *leader = vx_buffer_new();
    if (leader == nullptr)
        return;
    worddesc_debug(worddesc, &leader, true);
    vx_buffer_free(leader);
}
