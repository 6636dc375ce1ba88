// The parse entry: tokenize, apply the grammar, report leftovers as syntax errors, and
// bound the nesting of groups.
#include "cmd_parsing.h"

#include <cstdlib>
#include <cstring>

#include "cmd.h"
#include "get_command.h"
#include "vx_errno.h"
#include "vx_printf.h"
#include "wordsplit.h"

namespace {

// The here-document operators among tokens that a failed line never reached still own their
// bodies, which follow the line in operator order: each is read and dropped. Not after an
// interrupt or a read failure, which end the reading of the line, nor without a reader.
void drop_pending_bodies(const t_wordlist *tokens, t_vandrilox *app) {
    if (app->line.bodies_stopped || app->line.bodies == nullptr)
        return;
    for (; tokens != nullptr && tokens->next != nullptr; tokens = tokens->next) {
        const t_worddesc *op = tokens->word;
        const t_worddesc *target = tokens->next->word;
        if (op != nullptr && op->token_type == HERE_DOC_REDIR_TOKEN && target != nullptr &&
            target->token_type == WORD_TOKEN)
            app->line.bodies->drop(target, shell_input_fd(), app);
    }
}

// The column a syntax error points at: the token the grammar stopped at (the first of those
// it left), or the end of the line when it left none. Without the places (a line that is not
// the loop's), the end of the line.
size_t error_column(const char *line, const t_line *record, const t_wordlist *left) {
    size_t tokens_left = 0;
    for (; left != nullptr; left = left->next)
        ++tokens_left;
    const t_token_places &places = record->places;
    if (record->text != line || tokens_left == 0 || tokens_left > places.count)
        return strlen(line);
    return places.offsets[places.count - tokens_left];
}

// The terminal side draws the place (it knows whether there is a terminal to draw on).
void show_caret(t_vandrilox *app, const char *line, size_t column) {
    if (line == nullptr) // given up: the parse driver's, never at a terminal
        return;
    app->line.error_column = column;
    line_view_show_caret(line, column);
}

const char *offending_text(const t_wordlist *left) {
    if (left == nullptr || left->word == nullptr || left->word->word == nullptr)
        return "newline";
    return left->word->word;
}
} // namespace

void cmd_parse_syntax_error(void) {
    if (vx_errno_get() != VX_EHEREDOC_FAILED)
        vx_errno(VX_EERRNO);
}

bool cmd_parse_nesting_enter(t_vandrilox *app) {
    if (app->line.depth >= VX_MAX_NESTING) {
        app->line.too_deep = true;
        return false;
    }
    ++app->line.depth;
    return true;
}

void cmd_parse_nesting_leave(t_vandrilox *app) {
    --app->line.depth;
}

namespace {
// A failure of the tokenizer: reported before anything else, and the bodies of the
// here-documents among the tokens made before it are read and dropped.
void tokenizer_failed(t_vandrilox *app, const char *line, t_wordlist *found) {
    if (vx_errno_get() != VX_ESUCCESS) {
        app->last_return_value = 2;
        const t_errno failed = vx_perror("vandrilox");
        if (line != nullptr &&
            (failed == VX_EUNCLOSED_DBLE_QUOTE || failed == VX_EUNCLOSED_SMPL_QUOTE)) {
            const t_token_places &places = app->line.places;
            const bool placed = app->line.text == line && places.unclosed != k_no_place;
            show_caret(app, line, placed ? places.unclosed : strlen(line));
        }
    }
    const t_errno code = vx_errno(VX_ESUCCESS);
    drop_pending_bodies(found, app);
    vx_errno(code);
    wordlist_destroy(found);
}

// What the grammar made of the whole line: the tree, or a report of the tokens it left.
t_cmd *grammar_outcome(t_vandrilox *app, const char *line, t_cmd *tree, t_wordlist *tokens) {
    if (tokens == nullptr && (tree != nullptr || vx_errno_get() == VX_ESUCCESS))
        return tree;
    if (vx_errno_get() == VX_EHEREDOC_FAILED) {
        // The document reported its failure itself; an interrupt has its own status.
        app->last_return_value = app->line.body_interrupted ? 130 : 1;
        drop_pending_bodies(tokens, app);
    } else {
        if (vx_errno_get() == VX_ENOMEM)
            vx_perror("vandrilox");
        else if (app->line.too_deep)
            vx_error("syntax error: nesting deeper than %d levels\n", VX_MAX_NESTING);
        else {
            vx_error("syntax error near unexpected token `%s'\n", offending_text(tokens));
            if (line != nullptr)
                show_caret(app, line, error_column(line, &app->line, tokens));
        }
        app->last_return_value = 2;
        drop_pending_bodies(tokens, app);
    }
    wordlist_destroy(tokens);
    cmd_destroy(tree);
    // Tokens left over fail the line even where no production set a code.
    if (vx_errno_get() == VX_ESUCCESS)
        cmd_parse_syntax_error();
    return nullptr;
}

// `owned`: the line is the caller's malloc'd block, freed once the tokenizer is done with it.
t_cmd *parse_line(t_vandrilox *app, const char *line, char *owned) {
    vx_errno(VX_ESUCCESS);
    if (line == nullptr)
        return nullptr;
    app->line.depth = 0;
    app->line.too_deep = false;
    app->line.bodies_stopped = false;
    app->line.body_interrupted = false;
    t_wordlist *found = nullptr;
    // The loop's line notes where its tokens stand, for the caret of an error.
    t_token_places *places = app->line.text == line ? &app->line.places : nullptr;
    t_wordlist *tokens = owned != nullptr ? vandrilox_wordsplit_consuming(owned, &found)
                                          : vandrilox_wordsplit_placed(line, &found, places);
    if (tokens == nullptr) {
        tokenizer_failed(app, owned != nullptr ? nullptr : line, found);
        free(owned);
        return nullptr;
    }
    if (owned != nullptr) {
        free(owned);
        line = nullptr;
    }
    t_cmd *tree = vandrilox_cmds_parse(app, &tokens);
    return grammar_outcome(app, line, tree, tokens);
}
} // namespace

t_cmd *vandrilox_parse(t_vandrilox *app, const char *line) {
    return parse_line(app, line, nullptr);
}

t_cmd *vandrilox_parse_consuming(t_vandrilox *app, char *line) {
    return parse_line(app, line, line);
}
