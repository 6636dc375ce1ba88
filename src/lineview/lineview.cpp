// The line view's reading of a line: its tokens as the tokenizer makes them, the kind of each
// character, the habits, and the column of a syntax error. One pass over the text each.
#include "lineview.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t k_none = static_cast<size_t>(-1);

// The tokenizer's character classes, kept here so that the view stays below the parser (a unit
// test holds both to the same tokens for every byte). NUL is a blank, as in the tokenizer's.
constexpr bool is_blank_char(char c) {
    return c == ' ' || c == '\t' || c == '\0';
}
constexpr bool is_quote_char(char c) {
    return c == '"' || c == '\'';
}
constexpr bool is_operator_char(char c) {
    return c == '<' || c == '>' || c == '|' || c == '&' || c == '(' || c == ')';
}

// One construct a line, and all its texts: the highlighter marks what the hint names. Each
// hint line ("vandrilox: hint: `NAME` HINT") fits in 80 columns, `2>&1` for a descriptor.
constexpr lv_construct_text k_constructs[] = {
    {lv_construct::semicolon, ";", "is part of a word here and ends no command; join with `&&`"},
    {lv_construct::descriptor, "2>", "makes digits a word, `&N` a file name; leave them out"},
    {lv_construct::ampersand, "&", "is an ordinary word here: no background jobs; leave it out"},
    {lv_construct::comment, "#", "starts no comment: the words go to the command; drop them"},
    {lv_construct::brace, "${", "is no expansion here; write `$NAME` or `\"$NAME\"text`"},
    {lv_construct::tilde, "~", "is not the home directory here; write `$HOME`"},
    {lv_construct::assignment, "NAME=value", "is the command; use `export NAME=value && command`"},
    {lv_construct::substitution, "$(", "is `$` and a group here; run the command on its own line"},
    {lv_construct::backquote, "`", "is an ordinary character; run the command on its own line"},
    {lv_construct::none, "", ""},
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

struct s_token {
    size_t start;
    size_t end;
    bool op;         // an operator's characters (a lone `&` included, which is a word)
    size_t unclosed; // the quote left open to the end of the line, or k_none
};

// The next token from *pos on, as the tokenizer splits the line; false at the end.
bool next_token(std::string_view line, size_t *pos, s_token *t) {
    size_t i = *pos;
    while (i < line.size() && is_blank_char(line[i]))
        ++i;
    if (i >= line.size()) {
        *pos = i;
        return false;
    }
    const char c = line[i];
    if (is_operator_char(c)) {
        const bool twice = i + 1 < line.size() && line[i + 1] == c && c != '(' && c != ')';
        *t = {i, i + (twice ? 2 : 1), true, k_none};
        *pos = t->end;
        return true;
    }
    char quote = '\0';
    size_t opened = k_none;
    size_t j = i;
    for (; j < line.size(); ++j) {
        const char ch = line[j];
        if (quote == '\0') {
            if (is_blank_char(ch) || is_operator_char(ch))
                break;
            if (is_quote_char(ch)) {
                quote = ch;
                opened = j;
            }
        } else if (ch == quote) {
            quote = '\0';
        }
    }
    *t = {i, j, false, quote != '\0' ? opened : k_none};
    *pos = j;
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

// Calls found(construct, offset, length) for each habit of the word, in the order of the line.
template <typename F>
void word_habits(std::string_view line, const s_token &t, bool command_word, const s_token *next,
                 F found) {
    const char first = line[t.start];
    if (first == '#')
        found(lv_construct::comment, t.start, t.end - t.start);
    else if (first == '~')
        found(lv_construct::tilde, t.start, 1);
    if (command_word && is_name_start(first)) {
        size_t i = t.start + 1;
        while (i < t.end && is_name_char(line[i]))
            ++i;
        if (i < t.end && line[i] == '=')
            found(lv_construct::assignment, t.start, t.end - t.start);
    }
    bool digits = true;
    for (size_t i = t.start; i < t.end && digits; ++i)
        digits = is_digit(line[i]);
    if (digits && next != nullptr && next->op && next->start == t.end &&
        is_redirection(text_of(line, *next))) {
        found(lv_construct::descriptor, t.start, duplication_end(line, next->end) - t.start);
    }
    char quote = '\0';
    for (size_t i = t.start; i < t.end; ++i) {
        const char c = line[i];
        if (quote == '\0' && is_quote_char(c)) {
            quote = c;
            continue;
        }
        if (quote != '\0' && c == quote) {
            quote = '\0';
            continue;
        }
        // Inside double quotes other shells still substitute; inside single quotes nothing.
        if (quote == '\'')
            continue;
        if (c == ';' && quote == '\0')
            found(lv_construct::semicolon, i, 1);
        else if (c == '`')
            found(lv_construct::backquote, i, 1);
        else if (c == '$' && i + 1 < line.size() && line[i + 1] == '{')
            found(lv_construct::brace, i, 2);
        else if (c == '$' && i + 1 < line.size() && line[i + 1] == '(')
            found(lv_construct::substitution, i, 2);
    }
}

// Walks the tokens with what the grammar makes of each: on_token(token, kind of its base
// characters) and on_habit(construct, offset, length), both in the order of the line.
template <typename T, typename H> void walk(std::string_view line, T on_token, H on_habit) {
    bool command_position = true;
    bool want_target = false;
    size_t pos = 0;
    s_token cur;
    s_token next;
    bool have = next_token(line, &pos, &cur);
    while (have) {
        const bool have_next = next_token(line, &pos, &next);
        const std::string_view text = text_of(line, cur);
        if (cur.op && text != "&") {
            const bool redirection = is_redirection(text);
            if (redirection && cur.end < line.size() && line[cur.end] == '&') // >&2
                on_habit(lv_construct::descriptor, cur.start,
                         duplication_end(line, cur.end) - cur.start);
            on_token(cur, redirection ? lv_kind::redirect : lv_kind::op);
            if (redirection)
                want_target = true;
            else {
                command_position = true;
                want_target = false;
            }
        } else if (cur.op) { // a lone `&` is a word of the command
            on_habit(lv_construct::ampersand, cur.start, 1);
            on_token(cur, lv_kind::habit);
            if (want_target)
                want_target = false;
            else
                command_position = false;
        } else {
            lv_kind base = lv_kind::plain;
            bool command_word = false;
            if (want_target) {
                base = lv_kind::target;
                want_target = false;
            } else if (command_position) {
                base = lv_kind::found; // the caller resolves it
                command_word = true;
                command_position = false;
            }
            word_habits(line, cur, command_word, have_next ? &next : nullptr, on_habit);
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
        if (is_quote_char(c) || c == '$')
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
        if (quote == '\0' && is_quote_char(c)) {
            quote = c;
            kinds[i] = lv_kind::quoted;
            continue;
        }
        if (quote != '\0' && c == quote) {
            quote = '\0';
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
    walk(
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
    walk(
        line, [](const s_token &, lv_kind) {},
        [&](lv_construct, size_t offset, size_t length) {
            for (size_t i = offset; i < offset + length && i < line.size(); ++i)
                kinds[i] = lv_kind::habit;
        });
}

lv_habit lv_first_habit(std::string_view line) {
    lv_habit first = {lv_construct::none, 0, 0};
    walk(
        line, [](const s_token &, lv_kind) {},
        [&](lv_construct c, size_t offset, size_t length) {
            if (first.construct == lv_construct::none || offset < first.offset)
                first = {c, offset, length};
        });
    return first;
}

const lv_construct_text &lv_construct_info(lv_construct c) {
    const size_t i = static_cast<size_t>(c);
    return k_constructs[i < static_cast<size_t>(lv_construct::none)
                            ? i
                            : static_cast<size_t>(lv_construct::none)];
}

size_t lv_token_count(std::string_view line) {
    size_t n = 0;
    size_t pos = 0;
    s_token t;
    while (next_token(line, &pos, &t))
        ++n;
    return n;
}

size_t lv_error_column(std::string_view line, size_t tokens_left) {
    size_t total = 0;
    size_t pos = 0;
    s_token t;
    while (next_token(line, &pos, &t)) {
        ++total;
        if (t.unclosed != k_none)
            return t.unclosed;
    }
    if (tokens_left == 0 || tokens_left > total)
        return line.size();
    const size_t wanted = total - tokens_left;
    pos = 0;
    for (size_t i = 0; next_token(line, &pos, &t); ++i)
        if (i == wanted)
            return t.start;
    return line.size();
}

size_t lv_next_word_length(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && is_blank_char(s[i]))
        ++i;
    while (i < s.size() && !is_blank_char(s[i]))
        ++i;
    return i;
}
