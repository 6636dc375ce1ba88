// The line view's reading of a line: its tokens, where the tokenizer cuts them (token_scan.h)
// and with its character classes, the kind of each character and the habits. One pass over
// the text each.
#include "lineview.h"
#include "lineview_testing.h"
#include "matchers.h"
#include "token_scan.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// One construct a line, and all its texts: the highlighter marks what the hint names. Each
// hint fits in 80 columns both as the terminal writes it ("vandrilox: hint: `NAME` HINT") and
// as a script's message ("vandrilox: -c: line 1: `NAME` HINT"), NAME as long as it can be.
constexpr lv_construct_text k_constructs[] = {
    {lv_construct::semicolon, ";", 0, "is part of a word; use `&&`, or one line per command",
     "echo a; echo b"},
    {lv_construct::descriptor, "2>", 3, "digits are a word here; stderr cannot be redirected",
     "ls nothing 2>/dev/null"},
    {lv_construct::ampersand, "&", 0, "is an ordinary word: no background jobs; leave it out",
     "echo sleeping &"},
    {lv_construct::comment, "#", 0, "starts no comment: its words are arguments; drop them",
     "echo hi # note"},
    {lv_construct::brace, "${", 0, "is no expansion here; write `$NAME` or `\"$NAME\"text`",
     "echo ${HOME}"},
    {lv_construct::tilde, "~", 0, "is not the home directory here; write `$HOME`", "ls ~"},
    {lv_construct::assignment, "NAME=value", 10, "is the command; `export` sets it for good",
     "X=1 echo x"},
    {lv_construct::substitution, "$(", 0, "is `$` and a group: the language has no substitution",
     "echo $(date)"},
    {lv_construct::backquote, "`", 0, "is ordinary here: the language has no substitution",
     "echo `date`"},
    {lv_construct::duplication, "2>&1", 4, "uses a file named `&`; stderr cannot be redirected",
     "echo hi 2>&1"},
    {lv_construct::both_outputs, "&>", 3, "makes `&` a word; stderr cannot be redirected here",
     "echo hi &> out"},
    {lv_construct::clobber, ">|", 0, "is `>` and `|` here; write `>`: it always overwrites",
     "echo hi >| out"},
    {lv_construct::pipe_both, "|&", 0, "pipes to a command `&`; use `|`: stderr stays out",
     "echo hi |& cat"},
    {lv_construct::backslash, "\\", 0, "escapes nothing here; quote instead, as in `'a b'`",
     "echo my\\ file"},
    {lv_construct::path_pattern, "dir/*", 8, "stays as written: patterns match in `.` only",
     "ls src/*.c"},
    {lv_construct::bracket, "[...]", 5, "is ordinary text: patterns have only `*` and `?`",
     "ls *.[ch]"},
    {lv_construct::parameter, "$1", 2, "stays as written: there is no such parameter here",
     "echo $1"},
    {lv_construct::negation, "!", 0, "is a command name: no negation; swap `&&` and `||`",
     "! false"},
    {lv_construct::env_arguments, "env", 0, "ignores its arguments here; run `/usr/bin/env`",
     "env X=1 printenv X"},
    {lv_construct::none, "", 0, "", ""},
};
static_assert(sizeof k_constructs / sizeof k_constructs[0] ==
              static_cast<size_t>(lv_construct::none) + 1);

constexpr bool table_follows_enum() {
    for (size_t i = 0; i < sizeof k_constructs / sizeof k_constructs[0]; i++)
        if (static_cast<size_t>(k_constructs[i].construct) != i)
            return false;
    return true;
}
static_assert(table_follows_enum());

// What a byte is to the scans of a line: part of some construct (quotes too: `e"nv"` is env)
// and which, part of a pattern of other shells, what ends a word for the tokenizer. A line
// is first told by the classes of all its bytes together (see may_hold_habit); inside a word,
// only bytes of a construct are looked at.
using t_byte_class = std::uint16_t;
constexpr t_byte_class k_construct_byte = 1;
constexpr t_byte_class k_pattern_byte = 2;   // * ? [
constexpr t_byte_class k_ends_word_byte = 4; // a blank or an operator's character
constexpr t_byte_class k_quote_byte = 8;
constexpr t_byte_class k_lone_byte = 16; // ; # ~ ` \ [ !: a construct wherever it stands
constexpr t_byte_class k_slash_byte = 32;
constexpr t_byte_class k_equals_byte = 64;
constexpr t_byte_class k_dollar_byte = 128;
constexpr t_byte_class k_ampersand_byte = 256;
constexpr t_byte_class k_redirection_byte = 512; // < >
constexpr t_byte_class k_v_byte = 1024;          // of `env`
constexpr std::array<t_byte_class, 256> byte_classes() {
    std::array<t_byte_class, 256> classes = {};
    const auto mark = [&classes](std::string_view bytes, t_byte_class k) {
        for (const char c : bytes)
            classes[static_cast<unsigned char>(c)] |= k;
    };
    mark(";&#$~=`\\[!<>*?\"'", k_construct_byte);
    mark("*?[", k_pattern_byte);
    mark(";#~`\\[!", k_lone_byte);
    mark("/", k_slash_byte);
    mark("=", k_equals_byte);
    mark("$", k_dollar_byte);
    mark("&", k_ampersand_byte);
    mark("<>", k_redirection_byte);
    mark("v", k_v_byte);
    for (size_t i = 0; i < classes.size(); ++i) {
        const char c = static_cast<char>(i);
        if (is_blank(c) || is_operator_start(c))
            classes[i] |= k_ends_word_byte;
        if (is_quote(c))
            classes[i] |= k_quote_byte;
    }
    return classes;
}
constexpr std::array<t_byte_class, 256> k_byte_class = byte_classes();

t_byte_class byte_class(char c) {
    return k_byte_class[static_cast<unsigned char>(c)];
}

struct s_token {
    size_t start;
    size_t end;
    bool op;              // an operator's characters (a lone `&` included, which is a word)
    size_t unclosed;      // the quote left open to the end of the line, or k_no_place
    t_byte_class classes; // of a word: the classes of all its bytes together
};

// The next token from *pos on, where the tokenizer cuts the line; false at the end.
bool next_token(std::string_view line, size_t *pos, s_token *t) {
    t_token_span span;
    t_byte_class classes = 0;
    if (!token_scan_next_with(line.data(), line.size(), pos, &span,
                              [&classes](char c) { classes |= byte_class(c); }))
        return false;
    *t = {span.start, span.end, span.op, span.unclosed, classes};
    return true;
}

std::string_view text_of(std::string_view line, const s_token &t) {
    return std::string_view(line.data() + t.start, t.end - t.start);
}

bool is_redirection(std::string_view op) {
    return op == "<" || op == ">" || op == ">>" || op == "<<";
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_name_start(char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_name_char(char c) {
    return is_name_start(c) || is_digit(c);
}

// The end of a descriptor's duplication after a redirection ending at i: `&1`, `&2`, `&-`.
size_t duplication_end(std::string_view line, size_t i) {
    if (i >= line.size() || line[i] != '&')
        return i;
    ++i;
    while (i < line.size() && (is_digit(line[i]) || line[i] == '-'))
        ++i;
    return i;
}

// The parameters other shells have after `$` and this language has not.
bool is_special_parameter(char c) {
    return is_digit(c) || c == '@' || c == '#' || c == '*' || c == '$' || c == '!' || c == '-';
}

// Whether the command whose word ends at pos is given words (redirections and their targets
// aside) before its end.
bool given_words(std::string_view line, size_t pos) {
    s_token t;
    while (next_token(line, &pos, &t)) {
        const std::string_view text = text_of(line, t);
        if (!t.op || text == "&")
            return true;
        if (!is_redirection(text) || !next_token(line, &pos, &t))
            return false;
    }
    return false;
}

// One step through a word's quotes, as the tokenizer reads them: true when c opens or closes
// a quote (*quote is then the one open, or NUL), false when c is text.
constexpr bool quote_step(char *quote, char c) {
    if (*quote == '\0' ? !is_quote(c) : c != *quote)
        return false;
    *quote = *quote == '\0' ? c : '\0';
    return true;
}

// Whether the word is `name` once its quotes are removed (quoting a command's name changes
// nothing of what it runs).
bool unquoted_is(std::string_view line, const s_token &t, std::string_view name) {
    char quote = '\0';
    size_t n = 0;
    for (size_t i = t.start; i < t.end; ++i) {
        const char c = line[i];
        if (!quote_step(&quote, c) && (n >= name.size() || name[n++] != c))
            return false;
    }
    return n == name.size();
}

// The end of the name of an assignment that the word begins with (its `=`), or 0 for none.
size_t assignment_equals(std::string_view line, const s_token &t) {
    if (!is_name_start(line[t.start]))
        return 0;
    size_t i = t.start + 1;
    while (i < t.end && is_name_char(line[i]))
        ++i;
    return i < t.end && line[i] == '=' ? i : 0;
}

// What a word holds for other shells' patterns: an unquoted `*` or `?`, a `/` anywhere, and
// the last unquoted `]` (which closes a bracket opened before it), k_no_place without one; and
// whether it holds any byte of a construct at all.
struct s_pattern {
    bool wildcard;
    bool slash;
    size_t last_close;
    bool special; // a byte of some construct: without one, no construct is inside the word
};

s_pattern pattern_of(std::string_view line, const s_token &t) {
    s_pattern p = {false, false, k_no_place, (t.classes & k_construct_byte) != 0};
    if ((t.classes & k_pattern_byte) == 0)
        return p;
    char quote = '\0';
    for (size_t i = t.start; i < t.end; ++i) {
        const char c = line[i];
        if (c == '/')
            p.slash = true;
        if (quote_step(&quote, c))
            continue;
        if (quote == '\0' && (c == '*' || c == '?') && (i == t.start || line[i - 1] != '$'))
            p.wildcard = true; // `$?` is a parameter, `$*` a habit of its own
        else if (quote == '\0' && c == ']')
            p.last_close = i;
    }
    return p;
}

// The first unquoted `[` of the word with a `]` after it and something between, or k_no_place.
size_t bracket_open(std::string_view line, const s_token &t, size_t last_close) {
    if (last_close == k_no_place)
        return k_no_place;
    char quote = '\0';
    for (size_t i = t.start; i + 1 < last_close; ++i) {
        const char c = line[i];
        if (!quote_step(&quote, c) && quote == '\0' && c == '[')
            return i;
    }
    return k_no_place;
}

// Where the word stands in its command, for the habits that depend on it.
struct s_word_place {
    bool command_word;
    bool export_argument; // a word after `export`, where other shells expand `~` in values
    const s_token *next;
};

// Calls found(construct, offset, length) for each habit of the word, in the order of the line.
template <typename F>
void word_habits(std::string_view line, const s_token &t, const s_word_place &place, F found) {
    const std::string_view text = text_of(line, t);
    const char first = line[t.start];
    if (first == '#')
        found(lv_construct::comment, t.start, t.end - t.start);
    else if (first == '~')
        found(lv_construct::tilde, t.start, 1);
    if (place.command_word && text == "!")
        found(lv_construct::negation, t.start, 1);
    if (place.command_word && unquoted_is(line, t, "env") && given_words(line, t.end))
        found(lv_construct::env_arguments, t.start, t.end - t.start);
    const size_t equals =
        place.command_word || place.export_argument ? assignment_equals(line, t) : 0;
    if (place.command_word && equals != 0)
        found(lv_construct::assignment, t.start, t.end - t.start);
    bool digits = true;
    for (size_t i = t.start; i < t.end && digits; ++i)
        digits = is_digit(line[i]);
    const s_token *next = place.next;
    if (digits && next != nullptr && next->op && next->start == t.end &&
        is_redirection(text_of(line, *next))) {
        const size_t end = duplication_end(line, next->end);
        found(end > next->end ? lv_construct::duplication : lv_construct::descriptor, t.start,
              end - t.start);
    }
    const s_pattern pattern = pattern_of(line, t);
    const size_t bracket = bracket_open(line, t, pattern.last_close);
    if ((pattern.wildcard || bracket != k_no_place) && pattern.slash)
        found(lv_construct::path_pattern, t.start, t.end - t.start);
    if (!pattern.special)
        return;
    char quote = '\0';
    for (size_t i = t.start; i < t.end; ++i) {
        const char c = line[i];
        if ((byte_class(c) & k_construct_byte) == 0)
            continue;
        if (quote_step(&quote, c))
            continue;
        // Inside double quotes other shells still substitute; inside single quotes nothing.
        if (quote == '\'')
            continue;
        const char after = i + 1 < line.size() ? line[i + 1] : '\0'; // `(` ends the word
        if (c == '\\' &&
            (quote == '\0' || after == '$' || after == '`' || after == '"' || after == '\\')) {
            found(lv_construct::backslash, i, 1);
            // What it escapes means nothing more to other shells; a quote still opens or
            // closes here, as the tokenizer reads it.
            if (after != '\0' && !is_quote(after))
                ++i;
            continue;
        }
        if (quote == '\0') {
            if (c == ';')
                found(lv_construct::semicolon, i, 1);
            else if (c == '[' && i == bracket && !pattern.slash)
                found(lv_construct::bracket, i, pattern.last_close + 1 - i);
            else if (c == '~' && equals != 0 && i > equals &&
                     (i == equals + 1 || line[i - 1] == ':'))
                found(lv_construct::tilde, i, 1);
            if (c != '$' && c != '`')
                continue;
        }
        if (c == '`')
            found(lv_construct::backquote, i, 1);
        else if (c == '$' && after == '{')
            found(lv_construct::brace, i, 2);
        else if (c == '$' && after == '(')
            found(lv_construct::substitution, i, 2);
        else if (c == '$' && is_special_parameter(after))
            found(lv_construct::parameter, i, 2);
    }
}

// Walks the tokens with what the grammar makes of each: on_token(token, kind of its base
// characters) and on_habit(construct, offset, length), both in the order of the line. Without
// k_habits the words are not searched for habits (a walk for the kinds alone).
template <bool k_habits, typename T, typename H>
void walk(std::string_view line, T on_token, H on_habit) {
    bool command_position = true;
    bool want_target = false;
    bool exporting = false; // the command's word is `export`
    size_t pos = 0;
    s_token cur;
    s_token next;
    bool have = next_token(line, &pos, &cur);
    while (have) {
        const bool have_next = next_token(line, &pos, &next);
        const std::string_view text = text_of(line, cur);
        // The operator right after this token, with nothing between them.
        const char joined = have_next && next.op && next.start == cur.end ? line[next.start] : 0;
        if (cur.op && text != "&") {
            const bool redirection = is_redirection(text);
            if (redirection && cur.end < line.size() && line[cur.end] == '&') // >&2
                on_habit(lv_construct::duplication, cur.start,
                         duplication_end(line, cur.end) - cur.start);
            else if (text == ">" && joined == '|')
                on_habit(lv_construct::clobber, cur.start, 2);
            else if (text == "|" && joined == '&')
                on_habit(lv_construct::pipe_both, cur.start, 2);
            on_token(cur, redirection ? lv_kind::redirect : lv_kind::op);
            if (redirection)
                want_target = true;
            else {
                command_position = true;
                want_target = false;
                exporting = false;
            }
        } else if (cur.op) { // a lone `&` is a word of the command
            if (joined == '>')
                on_habit(lv_construct::both_outputs, cur.start, next.end - cur.start);
            else
                on_habit(lv_construct::ampersand, cur.start, 1);
            on_token(cur, lv_kind::habit);
            if (want_target)
                want_target = false;
            else
                command_position = false;
        } else {
            lv_kind base = lv_kind::plain;
            s_word_place place = {false, false, have_next ? &next : nullptr};
            if (want_target) {
                base = lv_kind::target;
                want_target = false;
            } else if (command_position) {
                base = lv_kind::found; // the caller resolves it
                place.command_word = true;
                command_position = false;
                exporting = text == "export";
            } else {
                place.export_argument = exporting;
            }
            if constexpr (k_habits)
                word_habits(line, cur, place, on_habit);
            on_token(cur, base);
        }
        cur = next;
        have = have_next;
    }
}

lv_kind command_kind(std::string_view word, lv_resolver resolve, void *ctx) {
    if (resolve == nullptr)
        return lv_kind::plain;
    for (const char c : word)
        if (is_quote(c) || c == '$')
            return lv_kind::plain;
    switch (resolve(word, ctx)) {
    case lv_command::builtin:
        return lv_kind::builtin;
    case lv_command::found:
        return lv_kind::found;
    case lv_command::missing:
        return lv_kind::missing;
    default:
        return lv_kind::plain;
    }
}

// The length of the expansion at line[i] == '$' (0: the `$` stays as written).
size_t expansion_length(std::string_view line, size_t i, size_t end) {
    if (i + 1 < end && line[i + 1] == '?')
        return 2;
    if (i + 1 >= end || !is_name_start(line[i + 1]))
        return 0;
    size_t j = i + 2;
    while (j < end && is_name_char(line[j]))
        ++j;
    return j - i;
}

void mark_word(std::string_view line, const s_token &t, lv_kind base, lv_kind *kinds) {
    char quote = '\0';
    for (size_t i = t.start; i < t.end; ++i) {
        const char c = line[i];
        if (i == t.unclosed) {
            for (; i < t.end; ++i)
                kinds[i] = lv_kind::unclosed;
            return;
        }
        if (quote_step(&quote, c)) {
            kinds[i] = lv_kind::quoted;
            continue;
        }
        if (c == '$' && quote != '\'') {
            if (const size_t n = expansion_length(line, i, t.end); n > 0) {
                for (size_t j = 0; j < n; ++j)
                    kinds[i + j] = lv_kind::expansion;
                i += n - 1;
                continue;
            }
        }
        kinds[i] = quote != '\0' ? lv_kind::quoted : base;
    }
}

} // namespace

void lv_classify(std::string_view line, lv_kind *kinds, lv_resolver resolve, void *ctx) {
    for (size_t i = 0; i < line.size(); ++i)
        kinds[i] = lv_kind::plain;
    walk<false>(
        line,
        [&](const s_token &t, lv_kind base) {
            if (t.op) {
                for (size_t i = t.start; i < t.end; ++i)
                    kinds[i] = base;
                return;
            }
            if (base == lv_kind::found)
                base = command_kind(text_of(line, t), resolve, ctx);
            mark_word(line, t, base, kinds);
        },
        [](lv_construct, size_t, size_t) {});
    // The habits over the rest, so that each shows whatever else its characters are.
    walk<true>(
        line, [](const s_token &, lv_kind) {},
        [&](lv_construct, size_t offset, size_t length) {
            for (size_t i = offset; i < offset + length && i < line.size(); ++i)
                kinds[i] = lv_kind::habit;
        });
}

namespace {

// What may follow a `$` in a construct.
bool after_dollar(char c) {
    return c == '{' || c == '(' || is_special_parameter(c);
}

// A look at the line's words without their tokens, for the constructs that depend on them:
// `=` in a word that may be a command's first, `*` and `?` beside a `/` in one word (and, as
// the same scan meets them, the others). It may say yes where the walk then finds nothing,
// never the other way round.
bool words_may_hold_habit(std::string_view line) {
    bool command_position = true; // the next word may be a command's first
    bool after_redirection = false;
    bool word_command = false; // the word being read may be a command's first
    bool in_word = false;
    bool word_pattern = false;
    bool word_slash = false;
    char quote = '\0';
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        const t_byte_class k = byte_class(c);
        if (quote == '\0' && (k & k_ends_word_byte) != 0) {
            if (word_pattern && word_slash)
                return true;
            in_word = word_pattern = word_slash = false;
            if (c == '<' || c == '>') {
                after_redirection = true;
                if ((i > 0 && is_digit(line[i - 1])) || next == '&' || (c == '>' && next == '|'))
                    return true;
            } else if (c == '&') {
                if (next != '&')
                    return true;
                ++i; // `&&`
                command_position = true;
            } else if (c == '|' && next == '&') {
                return true;
            } else if (is_operator_start(c)) {
                command_position = true;
            }
            continue;
        }
        if (!in_word) {
            in_word = true;
            word_command = command_position;
            if (!after_redirection)
                command_position = false;
            after_redirection = false;
        }
        if ((k & k_quote_byte) != 0) {
            if (quote == '\0')
                quote = c;
            else if (c == quote)
                quote = '\0';
        } else if (c == '/') {
            word_slash = true;
        } else if (c == '*' || c == '?') {
            word_pattern = true;
        } else if (c == '$') {
            if (after_dollar(next))
                return true;
        } else if (c == '=') {
            if (word_command)
                return true;
        } else if ((k & k_ends_word_byte) != 0) {
            // a blank or an operator's character inside quotes: text
        } else if ((k & k_construct_byte) != 0) { // ; # ~ ` \ [ !
            return true;
        }
    }
    return word_pattern && word_slash;
}

// Whether some byte c of the line stands as test(line, i) says a construct would.
template <typename F> bool any_of_byte(std::string_view line, char c, F test) {
    for (size_t i = line.find(c); i != std::string_view::npos; i = line.find(c, i + 1))
        if (test(i))
            return true;
    return false;
}

// The classes of all the line's bytes together.
t_byte_class classes_of(std::string_view line) {
    t_byte_class all = 0;
    for (const char c : line)
        all |= byte_class(c);
    return all;
}

// Past the classes of all its bytes (`all`), each kind of byte the line holds in the little
// context it needs (see may_hold_habit).
bool bytes_may_hold_habit(std::string_view line, t_byte_class all) {
    if ((all & k_v_byte) != 0 &&
        ((all & k_quote_byte) != 0 || line.find("env") != std::string_view::npos))
        return true;
    if ((all & k_construct_byte) == 0)
        return false;
    if ((all & k_lone_byte) != 0)
        return true;
    const auto at = [line](size_t i) { return i < line.size() ? line[i] : '\0'; };
    if ((all & k_dollar_byte) != 0 &&
        any_of_byte(line, '$', [&](size_t i) { return after_dollar(at(i + 1)); }))
        return true;
    // `&&` pairs from the left, as the tokenizer pairs them: a run of odd length leaves a lone
    // `&`; after `<`, `>` or `|` any run makes a construct.
    if ((all & k_ampersand_byte) != 0 && any_of_byte(line, '&', [&](size_t i) {
            if (i > 0 && line[i - 1] == '&')
                return false; // inside a run already looked at
            size_t n = 1;
            while (at(i + n) == '&')
                ++n;
            const char before = i > 0 ? line[i - 1] : '\0';
            return n % 2 == 1 || before == '<' || before == '>' || before == '|';
        }))
        return true;
    if ((all & k_redirection_byte) != 0) {
        const auto digit_before = [&](size_t i) { return i > 0 && is_digit(line[i - 1]); };
        if (any_of_byte(line, '<', digit_before) ||
            any_of_byte(line, '>', [&](size_t i) { return digit_before(i) || at(i + 1) == '|'; }))
            return true;
    }
    if ((all & k_equals_byte) != 0 || ((all & k_pattern_byte) != 0 && (all & k_slash_byte) != 0))
        return words_may_hold_habit(line);
    return false;
}

// A quick look at the line, where most lines of a script are told that the walk would find
// nothing: the classes of all its bytes together first (one pass, a table lookup a byte), then
// each kind of byte it holds in the little context it needs (a `$` by what follows it, a run
// of `&` by its length and what stands before it, `<` and `>` by their neighbours), and the
// words only for `=`, or `*` and `?` beside a `/`. It may say yes where the walk then finds
// nothing, never the other way round (the parse fuzzer holds the two together).
bool may_hold_habit(std::string_view line) {
    const t_byte_class all = classes_of(line);
    return (all & (k_construct_byte | k_v_byte)) != 0 && bytes_may_hold_habit(line, all);
}

} // namespace

lv_habit lv_first_habit(std::string_view line) {
    lv_habit first = {lv_construct::none, 0, 0};
    if (!may_hold_habit(line))
        return first;
    walk<true>(
        line, [](const s_token &, lv_kind) {},
        [&](lv_construct c, size_t offset, size_t length) {
            if (first.construct == lv_construct::none || offset < first.offset)
                first = {c, offset, length};
        });
    return first;
}

void lv_each_habit(std::string_view line, void (*found)(const lv_habit &h, void *ctx), void *ctx) {
    size_t end = 0; // of the last habit given
    bool done = !may_hold_habit(line);
    walk<true>(
        line, [](const s_token &, lv_kind) {},
        [&](lv_construct c, size_t offset, size_t length) {
            if (done || offset < end)
                return;
            found({c, offset, length}, ctx);
            end = offset + length;
            done = c == lv_construct::comment;
        });
}

const lv_construct_text &lv_construct_info(lv_construct c) {
    const size_t i = static_cast<size_t>(c);
    return k_constructs[i < static_cast<size_t>(lv_construct::none)
                            ? i
                            : static_cast<size_t>(lv_construct::none)];
}

std::string_view lv_construct_name(std::string_view line, const lv_habit &h) {
    const lv_construct_text &info = lv_construct_info(h.construct);
    if (h.length > 0 && h.length <= info.written && h.offset <= line.size() &&
        h.length <= line.size() - h.offset)
        return std::string_view(line.data() + h.offset, h.length);
    return info.name;
}

size_t lv_token_count(std::string_view line) {
    size_t n = 0;
    size_t pos = 0;
    s_token t;
    while (next_token(line, &pos, &t))
        ++n;
    return n;
}

size_t lv_next_word_length(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && is_blank(s[i]))
        ++i;
    while (i < s.size() && !is_blank(s[i]))
        ++i;
    return i;
}

void lv_push_hint(lv_out *out, std::string_view line, const lv_habit &h) {
    const std::string_view name = lv_construct_name(line, h);
    // A name holding a backquote would close its own quotes.
    const char quote[2] = {name.find('`') == std::string_view::npos ? '`' : '\'', '\0'};
    const char *hint = lv_construct_info(h.construct).hint;
    lv_out_push(out, quote, 1);
    lv_out_push(out, name.data(), name.size());
    lv_out_push(out, quote, 1);
    lv_out_push(out, " ", 1);
    lv_out_push(out, hint, strlen(hint));
}
