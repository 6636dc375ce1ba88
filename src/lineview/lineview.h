// The line view: how a command line typed at the terminal will be read, shown before it runs
// (the kind of each character for highlighting, the other shells' habits it holds, the
// suggestion from history), the caret under a column, and the drawing of it. Pure functions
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

// The constructs other shells read differently, in the order of the table of their texts.
enum class lv_construct : unsigned char {
    semicolon,
    descriptor, // digits before a redirection: 2> 1>> 0<
    ampersand,
    comment,
    brace,
    tilde, // a word's first character, or after `=` or `:` in an assignment
    assignment,
    substitution,
    backquote,
    duplication,   // >&2 2>&1
    both_outputs,  // &> &>>
    clobber,       // >|
    pipe_both,     // |&
    backslash,     // anywhere outside quotes; before $ ` " \ inside double quotes
    path_pattern,  // a pattern in a word holding a `/`
    bracket,       // [...] in a word
    parameter,     // $ before a digit, @ # * $ ! or -
    negation,      // `!` as a command word
    env_arguments, // the builtin `env` given words
    none,
};

struct lv_construct_text {
    lv_construct construct;
    const char *name; // how the hint names it where the line's own text is not shown
    // The longest text of the line that the hint shows in place of the name (0: the name is
    // always shown), so that a hint says `2>>` or `X=1` as it was typed.
    unsigned char written;
    const char *hint;    // how this language reads it, and what to write instead
    const char *example; // a line whose first construct it is
};

struct lv_habit {
    lv_construct construct; // none: the line holds no habit
    size_t offset;
    size_t length;
};

// The first habit of the line (by position).
[[nodiscard]] lv_habit lv_first_habit(std::string_view line);
// Calls found(habit, ctx) for each habit of the line in the order of the line, those inside an
// earlier one left out; a comment is the last (other shells read no further).
void lv_each_habit(std::string_view line, void (*found)(const lv_habit &h, void *ctx), void *ctx);
[[nodiscard]] const lv_construct_text &lv_construct_info(lv_construct c);
// What the hint calls the habit: the line's own text where that is short enough, else the name.
[[nodiscard]] std::string_view lv_construct_name(std::string_view line, const lv_habit &h);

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

// Appends the hint of a habit of the line: its name as the hint calls it, quoted (in `...`, or
// in '...' when it holds a backquote), a space and the hint text; no newline.
void lv_push_hint(lv_out *out, std::string_view line, const lv_habit &h);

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
    size_t rows; // the terminal's height; 0: not known, nothing is cut to fit
};
// The cell after text that starts at cell start, counted from the prompt's first, row after
// row (its row is cell / columns); false where lv_compose would give up.
[[nodiscard]] bool lv_cursor_cell(std::string_view text, size_t start, size_t columns, bool utf8,
                                  size_t *cell);
// Appends the redraw to out; false (nothing appended) when the line holds a character whose
// place on the screen this cannot know (a control character, a zero-width or invalid one, a
// wide one across the right margin), or is taller than the screen, where Readline's own
// drawing then stands alone. The suggestion is drawn as far as it fits on the screen (from
// the line's first row, before the last cell), a wide character crossing the margin on the
// next row; where it is cut, or meets a character it cannot place, a dimmed mark ends it.
[[nodiscard]] bool lv_compose(lv_out *out, const lv_frame &frame);

// The two lines under a syntax error's message: the line, and a caret at column, each
// indented by two spaces (a tab before the column stays a tab, so the caret lines up).
// False when they could not be made (nothing is written then).
bool lv_write_caret(int fd, std::string_view line, size_t column);
