// The line view: how a command line typed at the terminal will be read, shown before it runs
// (the kind of each character for highlighting, the other shells' habits it holds, the column
// a syntax error points at, the suggestion from history) and the drawing of it. Pure functions
// over the text; the Readline side is in get_command.cpp. (No substr here: its range check
// would bring in the C++ library.)
#pragma once
#include <cstddef>
#include <string_view>

// What a character of the line is, for its colour.
enum class lv_kind : unsigned char {
    plain,
    builtin,   // a command word naming a builtin
    found,     // a command word found through PATH (or a path to a program)
    missing,   // a command word that names nothing runnable
    op,        // | || && ( )
    redirect,  // < > >> <<
    target,    // the word after a redirection
    quoted,    // quotes and what they hold
    expansion, // $NAME, $?
    unclosed,  // a quote left open, to the end of the line
    habit,     // a construct another shell reads differently
};

enum class lv_command : unsigned char { unknown, builtin, found, missing };
// Tells what a command word (plain text: no quotes, no `$`) names.
using lv_resolver = lv_command (*)(std::string_view word, void *ctx);

// Fills kinds[i] for every byte line[i]; resolve may be null (command words then stay plain).
void lv_classify(std::string_view line, lv_kind *kinds, lv_resolver resolve, void *ctx);

// The constructs other shells read differently, in the order of lv_constructs.
enum class lv_construct : unsigned char {
    semicolon,
    descriptor,
    ampersand,
    comment,
    brace,
    tilde,
    assignment,
    substitution,
    backquote,
    none,
};

struct lv_construct_text {
    lv_construct construct;
    const char *name; // as the hint names it (a descriptor is named as written)
    const char *hint; // how this language reads it, and what to write instead
};

struct lv_habit {
    lv_construct construct; // none: the line holds no habit
    size_t offset;
    size_t length;
};

// The first habit of the line (by position).
[[nodiscard]] lv_habit lv_first_habit(std::string_view line);
[[nodiscard]] const lv_construct_text &lv_construct_info(lv_construct c);

// The column the caret goes under for a syntax error, given how many tokens the grammar
// left unread (the first of them is the offending one; none means the end of the line): an
// unclosed quote points at its opening quote.
[[nodiscard]] size_t lv_error_column(std::string_view line, size_t tokens_left);
// The number of tokens the tokenizer makes of the line.
[[nodiscard]] size_t lv_token_count(std::string_view line);

// The length of what Alt-F takes of a suggestion: its leading blanks and its first word.
[[nodiscard]] size_t lv_next_word_length(std::string_view s);

// A growing byte buffer for the drawn line; after a failed allocation it stays failed.
struct lv_out {
    char *data;
    size_t length;
    size_t capacity;
    bool failed;
};
void lv_out_push(lv_out *out, const char *s, size_t n);
void lv_out_release(lv_out *out);

// One redraw over what Readline drew: from the cursor at `point`, back to the start of the
// line, the line again in colour, the suggestion dimmed after it, the rest of the screen
// cleared, and the cursor back at `point`.
struct lv_frame {
    std::string_view line;
    size_t point;
    size_t prompt_cells; // where the line starts, in cells from the prompt's first column
    size_t columns;      // the terminal's width
    std::string_view suggestion;
    bool colour;
    bool utf8;      // multibyte characters are decoded as UTF-8; otherwise one cell a byte
    lv_kind *kinds; // room for line.size() kinds
    lv_resolver resolve;
    void *ctx;
};
// The cell after text that starts at cell start, counted from the prompt's first, row after
// row (its row is cell / columns); false where lv_compose would give up.
[[nodiscard]] bool lv_cursor_cell(std::string_view text, size_t start, size_t columns, bool utf8,
                                  size_t *cell);
// Appends the redraw to out; false (nothing appended) when the line holds a character whose
// place on the screen this cannot know (a control character, a zero-width or invalid one, a
// wide one across the right margin), where Readline's own drawing then stands alone.
[[nodiscard]] bool lv_compose(lv_out *out, const lv_frame &frame);

// The two lines under a syntax error's message: the line, and a caret at column, each
// indented by two spaces (a tab before the column stays a tab, so the caret lines up).
// False when they could not be made (nothing is written then).
bool lv_write_caret(int fd, std::string_view line, size_t column);
