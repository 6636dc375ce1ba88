// Tokenizer: examples and edge cases as one table, unclosed quotes, very long lines and
// allocation failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vx_errno.h"
#include "wordsplit.h"
#include "wordsplit_internal.h"
#include "wordsplit_testing.h"

namespace {

// Tests the tokenizer by turning each token into one line of text with its flags, marker and type,
// then comparing lists of such lines. Expected results come from a fixed table, from a plain model
// that takes one character per step, and from the entry that applies the rules without shortcuts.
// Further tests cover token places, shared markers, a line consumed while it is read, very long
// lines and lack of memory. The error code outlives a call, so tests set it beforehand. When an
// open quote makes the result null, the variants with a found argument deliver the tokens through
// it.
const char *type_name(t_token_type type) {
    switch (type) {
    case NOT_TOKEN:
        return "NOT_TOKEN";
    case WORD_TOKEN:
        return "WORD";
    case OPEN_PARENTH_TOKEN:
        return "OPEN_PARENTH";
    case CLOSE_PARENTH_TOKEN:
        return "CLOSE_PARENTH";
    case PIPE_TOKEN:
        return "PIPE";
    case OR_TOKEN:
        return "OR";
    case AND_TOKEN:
        return "AND";
    case OUT_TRUNC_REDIR_TOKEN:
        return "OUT_TRUNC";
    case OUT_APPEND_REDIR_TOKEN:
        return "OUT_APPEND";
    case IN_REDIR_TOKEN:
        return "IN_REDIR";
    case HERE_DOC_REDIR_TOKEN:
        return "HERE_DOC";
    }
    // Reached only by a value outside the cases above. With no default label, a compiler that
    // checks switches over enums can point out a new enumerator left without a name.
    return "?";
}

// A marker written with U for a space, S for an apostrophe and D for a double quote.
std::string marker_letters(const char *marker) {
    // A missing marker reads "(null)" while an empty one gives an empty string, so the two cannot
    // be confused in a comparison.
    if (marker == nullptr)
        return "(null)";
    std::string out;
    // Any other byte passes through unchanged, so an unexpected marker character shows up in the
    // failure message.
    for (; *marker != '\0'; ++marker)
        out += *marker == ' ' ? 'U' : *marker == '\'' ? 'S' : *marker == '"' ? 'D' : *marker;
    return out;
}

// An expected token. The flags are an int so that a row can give the bits as a plain number.
struct Tok {
    std::string text;
    int flags;
    std::string marker; // U/S/D letters
    t_token_type type;
};

// One string per token lets GoogleTest compare and print whole lists. For example, plain("a")
// becomes "[a] 0x00 U WORD".
std::string render(const Tok &t) {
    char flags[8];
    std::snprintf(flags, sizeof flags, "0x%02x", t.flags);
    return "[" + t.text + "] " + flags + " " + t.marker + " " + type_name(t.type);
}

std::vector<std::string> render_list(const t_wordlist *list) {
    std::vector<std::string> out;
    for (; list != nullptr; list = list->next) {
        const t_worddesc *w = list->word;
        // The cast to unsigned char keeps the flags to two hex digits. A negative char would
        // otherwise be sign-extended and printed with leading f digits.
        out.push_back(render({w->word, static_cast<unsigned char>(w->flags),
                              marker_letters(w->marker), w->token_type}));
    }
    return out;
}

// Plain unquoted word or operator: flags 0 and a marker of spaces.
Tok plain(const std::string &text, t_token_type type = WORD_TOKEN) {
    // The marker gets one U for each byte, so "&&" expects "UU" and a two-byte letter also expects
    // two.
    return {text, 0, std::string(text.size(), 'U'), type};
}

// The name serves only to label a failure; input and tokens are what is compared.
struct Case {
    const char *name;
    std::string input;
    std::vector<Tok> tokens;
};

// The table is a static inside the function, built on the first call. The suite's registration
// asks for its size while the program's static objects are being set up, and this way the table
// exists by then.
const std::vector<Case> &cases() {
    // In the flags, 0x1 marks a dollar, 0x2 any quote and 0x20 a double quote, so "$a" in double
    // quotes has 0x23. The marker shows what encloses each character, and the quotes that open or
    // close a section count as outside it: x="a b"'c' gives UUUDDDUUSU. Operators pair from the
    // left, so &&& is && and then a lone &, which is a word. Parentheses never pair.
    static const std::vector<Case> table = {
        // Examples.
        {"quotes and a variable",
         "echo \"hello $USER\" 'x y'",
         {plain("echo"),
          {"\"hello $USER\"", 0x23, "UDDDDDDDDDDDU", WORD_TOKEN},
          {"'x y'", 0x2, "USSSU", WORD_TOKEN}}},
        {"redirections and a pipe without blanks",
         "cat<in>>out|wc -l",
         {plain("cat"), plain("<", IN_REDIR_TOKEN), plain("in"),
          plain(">>", OUT_APPEND_REDIR_TOKEN), plain("out"), plain("|", PIPE_TOKEN), plain("wc"),
          plain("-l")}},
        {"a digit before a redirection is a word",
         "ls 2>err",
         {plain("ls"), plain("2"), plain(">", OUT_TRUNC_REDIR_TOKEN), plain("err")}},
        {"connectors and parentheses",
         "a&&b||(c|d)",
         {plain("a"), plain("&&", AND_TOKEN), plain("b"), plain("||", OR_TOKEN),
          plain("(", OPEN_PARENTH_TOKEN), plain("c"), plain("|", PIPE_TOKEN), plain("d"),
          plain(")", CLOSE_PARENTH_TOKEN)}},
        {"a lone ampersand is a word",
         "echo a & b",
         {plain("echo"), plain("a"), plain("&"), plain("b")}},
        {"quoted sections continue a word",
         "x=\"a b\"'c'",
         {{"x=\"a b\"'c'", 0x22, "UUUDDDUUSU", WORD_TOKEN}}},
        {"a quote ends an operator",
         ">\"out\"x",
         {plain(">", OUT_TRUNC_REDIR_TOKEN), {"\"out\"x", 0x22, "UDDDUU", WORD_TOKEN}}},
        {"double quote inside single quotes", "a'\"'b", {{"a'\"'b", 0x2, "UUSUU", WORD_TOKEN}}},
        {"apostrophe inside double quotes", "\"a'b\"", {{"\"a'b\"", 0x22, "UDDDU", WORD_TOKEN}}},
        {"dollar before a quoted section",
         "echo $\"x\"",
         {plain("echo"), {"$\"x\"", 0x23, "UUDU", WORD_TOKEN}}},
        {"no dollar flag inside single quotes", "'$x'", {{"'$x'", 0x2, "USSU", WORD_TOKEN}}},
        // Edge cases.
        {"empty line", "", {}},
        {"only blanks", " \t \t  ", {}},
        {"a newline is a word character", "a\nb", {plain("a\nb")}},
        {"a tab separates words", "echo\ta", {plain("echo"), plain("a")}},
        {"empty double quotes", "\"\"", {{"\"\"", 0x22, "UU", WORD_TOKEN}}},
        {"empty single quotes", "''", {{"''", 0x2, "UU", WORD_TOKEN}}},
        {"a lone dollar", "$", {{"$", 0x1, "U", WORD_TOKEN}}},
        {"dollar inside a word", "a$b", {{"a$b", 0x1, "UUU", WORD_TOKEN}}},
        {"dollar inside double quotes", "\"$a\"", {{"\"$a\"", 0x23, "UDDU", WORD_TOKEN}}},
        {"a quote that opens inside a token continues it",
         "ab\"c d\"e",
         {{"ab\"c d\"e", 0x22, "UUUDDDUU", WORD_TOKEN}}},
        {"closed double quote after single keeps the double flag",
         "'a'\"b\"",
         {{"'a'\"b\"", 0x22, "USUUDU", WORD_TOKEN}}},
        {"only four characters double up",
         "&&& <<< >| (( ))",
         {plain("&&", AND_TOKEN), plain("&"), plain("<<", HERE_DOC_REDIR_TOKEN),
          plain("<", IN_REDIR_TOKEN), plain(">", OUT_TRUNC_REDIR_TOKEN), plain("|", PIPE_TOKEN),
          plain("(", OPEN_PARENTH_TOKEN), plain("(", OPEN_PARENTH_TOKEN),
          plain(")", CLOSE_PARENTH_TOKEN), plain(")", CLOSE_PARENTH_TOKEN)}},
        {"runs of operator characters",
         "||||>>>a",
         {plain("||", OR_TOKEN), plain("||", OR_TOKEN), plain(">>", OUT_APPEND_REDIR_TOKEN),
          plain(">", OUT_TRUNC_REDIR_TOKEN), plain("a")}},
        {"an operator character inside quotes is a word character",
         "\">\" '|'x",
         {{"\">\"", 0x22, "UDU", WORD_TOKEN}, {"'|'x", 0x2, "USUU", WORD_TOKEN}}},
        {"a blank inside quotes is kept", "'a  b'", {{"'a  b'", 0x2, "USSSSU", WORD_TOKEN}}},
        {"no escape character, no separator, no comment",
         "a\\ b;c#d",
         {plain("a\\"), plain("b;c#d")}},
        {"an operator after a word ends it",
         "a|b<<c",
         {plain("a"), plain("|", PIPE_TOKEN), plain("b"), plain("<<", HERE_DOC_REDIR_TOKEN),
          plain("c")}},
        {"a lone ampersand before an operator", "&|", {plain("&"), plain("|", PIPE_TOKEN)}},
        {"bytes above 127 are word characters",
         "\xff\xfe \xc3\xa9",
         {plain("\xff\xfe"), plain("\xc3\xa9")}},
        {"trailing and leading blanks", "  a  ", {plain("a")}},
    };
    return table;
}

// The parameter is an index into cases(), so each row runs as a test of its own.
class TokenizerTable : public ::testing::TestWithParam<size_t> {};

TEST_P(TokenizerTable, TextFlagsMarkerAndType) {
    const Case &c = cases()[GetParam()];
    SCOPED_TRACE(c.name);
    // A successful tokenization never touches the error code, not even for an empty result.
    vx_errno(VX_EINVAL);
    t_wordlist *list = vandrilox_wordsplit(c.input.c_str());
    std::vector<std::string> want;
    for (const Tok &t : c.tokens)
        want.push_back(render(t));
    // A line without tokens gives a null list, which renders as an empty vector and so equals a
    // row with no tokens.
    EXPECT_EQ(render_list(list), want);
    EXPECT_EQ(vx_errno_get(), VX_EINVAL);
    wordlist_destroy(list);
    // The code set as a sentinel is cleared so that it does not carry over into later tests.
    vx_errno(VX_ESUCCESS);
}

// The end of the range is exclusive, so the last index is size() - 1 and new rows are picked up
// without a change here.
INSTANTIATE_TEST_SUITE_P(Examples, TokenizerTable, ::testing::Range<size_t>(0, cases().size()));

struct Unclosed {
    const char *input;
    t_errno code;
};

class TokenizerUnclosed : public ::testing::TestWithParam<Unclosed> {};

TEST_P(TokenizerUnclosed, GivesNullAndTheQuoteCode) {
    // Starting from success shows that the code read afterwards was set by this call.
    vx_errno(VX_ESUCCESS);
    EXPECT_EQ(vandrilox_wordsplit(GetParam().input), nullptr);
    EXPECT_EQ(vx_errno_get(), GetParam().code);
    vx_errno(VX_ESUCCESS);
}

// Quotes toggle, so an odd number of the same kind leaves one open: in 'a'' the second apostrophe
// closes the section and the third opens another.
INSTANTIATE_TEST_SUITE_P(Quotes, TokenizerUnclosed,
                         ::testing::Values(Unclosed{"echo \"abc", VX_EUNCLOSED_DBLE_QUOTE},
                                           Unclosed{"echo 'abc", VX_EUNCLOSED_SMPL_QUOTE},
                                           // Complete tokens before the open quote do not survive.
                                           Unclosed{"a b 'c", VX_EUNCLOSED_SMPL_QUOTE},
                                           Unclosed{"a && b | c > d \"", VX_EUNCLOSED_DBLE_QUOTE},
                                           // The quote of the other kind inside does not close it.
                                           Unclosed{"'a\"", VX_EUNCLOSED_SMPL_QUOTE},
                                           Unclosed{"\"a'", VX_EUNCLOSED_DBLE_QUOTE},
                                           Unclosed{"'a''", VX_EUNCLOSED_SMPL_QUOTE}));

// The tokenizer as its rules read, one character per step, written plainly over std::string
// (the tokenizer itself takes runs of word characters at once): a random differential check.
std::vector<std::string> reference_tokens(const std::string &line, t_errno *code) {
    std::vector<std::string> out;
    std::string text, marker;
    bool building = false, in_word = false, in_op = false;
    int flags = 0;
    char quote = 0;
    // Adds a character together with its marker, using the quote state at the time of the call.
    // The marker is a space outside quotes and for the enclosing quote character itself;
    // everything else inside takes the open quote.
    auto push = [&](char ch) {
        marker += (quote != 0 && ch != quote) ? quote : ' ';
        text += ch;
        building = true;
    };
    // Ends the token under construction and resets its state. The building flag makes it do
    // nothing between tokens, so a run of blanks yields no empty tokens.
    auto delimit = [&] {
        if (!building)
            return;
        t_token_type type = WORD_TOKEN;
        const std::pair<const char *, t_token_type> ops[] = {{"<<", HERE_DOC_REDIR_TOKEN},
                                                             {"<", IN_REDIR_TOKEN},
                                                             {">>", OUT_APPEND_REDIR_TOKEN},
                                                             {">", OUT_TRUNC_REDIR_TOKEN},
                                                             {"&&", AND_TOKEN},
                                                             {"||", OR_TOKEN},
                                                             {"|", PIPE_TOKEN},
                                                             {")", CLOSE_PARENTH_TOKEN},
                                                             {"(", OPEN_PARENTH_TOKEN}};
        // The operator type needs both the operator state and an exact match of the whole text. A
        // lone & starts as an operator but has no entry here, so it stays a word.
        for (const auto &[op, t] : ops)
            if (in_op && text == op)
                type = t;
        out.push_back(render({text, flags, marker_letters(marker.c_str()), type}));
        text.clear();
        marker.clear();
        building = in_word = in_op = false;
        flags = 0;
    };
    const std::string operators = "<>|&()";
    for (size_t idx = 0;;) {
        // The end of the line reads as a null character, which ends the last token just like the
        // terminator of a C string.
        const char ch = idx < line.size() ? line[idx] : '\0';
        if (ch == '\0') {
            delimit();
            break;
        }
        // A second equal character joins an operator only while its length is 1. In >>> the first
        // two join, the third finds a length of 2 and starts a new token. Parentheses are missing
        // from the set.
        if (quote == 0 && in_op && text.size() == 1 && text[0] == ch &&
            std::string("<>|&").find(ch) != std::string::npos) {
            push(ch);
            ++idx;
        } else if (quote == 0 && in_op) {
            // The index is not advanced: the same character comes round again with the operator
            // closed. This stands before the quote branch, so in >"out" the operator ends before
            // the quote opens a word.
            delimit();
        } else if (ch == '"' || ch == '\'') {
            // The state changes before push runs. An opening quote then equals the state and a
            // closing one finds none, so both get a space, while a quote of the other kind changes
            // nothing and is marked as enclosed.
            quote = quote == 0 ? ch : quote == ch ? 0 : quote;
            push(ch);
            // Flags are only added, never removed, so closing a double quote keeps its flag:
            // 'a'"b" ends with 0x22.
            flags |= WORD_QUOTEDFLAG | (quote == '"' ? WORD_DQUOTEDFLAG : 0);
            ++idx;
        } else if (ch == '$' && quote != '\'') {
            push(ch);
            // A dollar counts outside quotes and inside double quotes. Inside single quotes the
            // condition above fails and it is taken as an ordinary character.
            flags |= WORD_DOLLARFLAG;
            ++idx;
        } else if (quote == 0 && operators.find(ch) != std::string::npos) {
            // An operator character ends the word before it without any blank and becomes the
            // start of its own token.
            delimit();
            push(ch);
            in_word = in_op = true;
            ++idx;
        } else if (quote == 0 && (ch == ' ' || ch == '\t')) {
            // Only blanks outside quotes separate tokens. Inside quotes they reach the last branch
            // and are kept in the text.
            delimit();
            ++idx;
        } else {
            push(ch);
            in_word = true;
            ++idx;
        }
    }
    *code = quote == '"'    ? VX_EUNCLOSED_DBLE_QUOTE
            : quote == '\'' ? VX_EUNCLOSED_SMPL_QUOTE
                            : VX_ESUCCESS;
    // With a quote left open no token survives, which matches the null list that the tokenizer
    // returns.
    if (*code != VX_ESUCCESS)
        out.clear();
    return out;
}

// Lines of up to max_len characters drawn from alphabet, the same sequence for a seed.
struct RandomLines {
    std::string alphabet;
    size_t max_len;
    unsigned seed;
    std::string next() {
        std::string line;
        // A linear congruential step; unsigned arithmetic wraps by definition, so the sequence is
        // the same everywhere. The results use the bits from 16 up, because the low bits of such a
        // generator repeat after few steps.
        seed = seed * 1103515245u + 12345u;
        // The remainder runs from 0 to max_len - 1, so a max_len of 40 gives at most 39 characters
        // and sometimes an empty line. A max_len of zero would divide by zero.
        const size_t len = (seed >> 16) % max_len;
        for (size_t k = 0; k < len; ++k) {
            seed = seed * 1103515245u + 12345u;
            line += alphabet[(seed >> 16) % alphabet.size()];
        }
        return line;
    }
};

TEST(TokenizerDifferential, RandomLinesMatchTheRulesOneCharacterAtATime) {
    // Two spaces in the alphabet make blanks more likely than other characters. Quotes, operators
    // and a newline are there so that short lines reach many rule changes.
    RandomLines lines{"ab$'\"<>|&()  \t\n;\\x", 40, 99};
    for (int i = 0; i < 20000; ++i) {
        const std::string line = lines.next();
        t_errno want_code = VX_ESUCCESS;
        const std::vector<std::string> want = reference_tokens(line, &want_code);
        vx_errno(VX_ESUCCESS);
        t_wordlist *list = vandrilox_wordsplit(line.c_str());
        // A fatal check ends the test at the first differing line and prints it, so one fault does
        // not repeat thousands of times.
        ASSERT_EQ(render_list(list), want) << "line [" << line << "]";
        ASSERT_EQ(vx_errno_get(), want_code) << "line [" << line << "]";
        wordlist_destroy(list);
    }
    vx_errno(VX_ESUCCESS);
}

// Between tokens the tokenizer takes blanks, operators and plain words whole; the rules
// alone, one character at a time, must give the very same tokens, errors included.
TEST(TokenizerDifferential, ShortcutsGiveWhatTheRulesGive) {
    RandomLines lines{"abc$'\"<>|&()  \t\n*?=", 60, 7};
    for (int i = 0; i < 20000; ++i) {
        const std::string line = lines.next();
        t_wordlist *found = nullptr;
        vx_errno(VX_ESUCCESS);
        t_wordlist *by_rules = wordsplit_by_rules(line.c_str(), &found, nullptr);
        // Read at once, because the code is reset below before the second tokenizer runs.
        const t_errno rules_code = vx_errno_get();
        // With an open quote the returned list is null and the tokens built so far are in found,
        // so whichever of the two is set is rendered.
        const std::vector<std::string> want = render_list(by_rules != nullptr ? by_rules : found);
        wordlist_destroy(by_rules);
        wordlist_destroy(found);
        // The list just destroyed must not stay reachable through found, which the next call
        // receives as its output.
        found = nullptr;
        vx_errno(VX_ESUCCESS);
        t_wordlist *tokens = vandrilox_wordsplit_found(line.c_str(), &found);
        ASSERT_EQ(render_list(tokens != nullptr ? tokens : found), want) << "line [" << line << "]";
        ASSERT_EQ(vx_errno_get(), rules_code) << "line [" << line << "]";
        wordlist_destroy(tokens);
        wordlist_destroy(found);
    }
    vx_errno(VX_ESUCCESS);
}

// Each token stands in the line where its place says (its text, quotes kept, is the line's
// from there), in order; a quote left open is the quote the error names. The shortcuts and
// the rules alone note the same places.
TEST(TokenizerPlaces, EachTokenIsTheLinesTextAtItsPlace) {
    RandomLines lines{"abc$'\"<>|&()  \t\n*?=", 60, 11};
    // Both records serve all the lines and are released once after the loop. The count must
    // therefore describe the current line only, which the comparison with n checks for each line.
    t_token_places placed = {nullptr, 0, 0, k_no_place};
    t_token_places ruled = {nullptr, 0, 0, k_no_place};
    for (int i = 0; i < 20000; ++i) {
        const std::string line = lines.next();
        t_wordlist *found = nullptr;
        vx_errno(VX_ESUCCESS);
        t_wordlist *tokens = vandrilox_wordsplit_placed(line.c_str(), &found, &placed);
        // Setting the code returns the previous one, so this reads the result and clears it in a
        // single step.
        const t_errno code = vx_errno(VX_ESUCCESS);
        size_t n = 0;
        size_t end = 0;
        size_t last = 0; // the last token, which holds the quote left open
        for (const t_wordlist *t = tokens != nullptr ? tokens : found; t != nullptr;
             t = t->next, ++n) {
            // Has to come before the offset is read, since an index at or past count has no place
            // noted.
            ASSERT_LT(n, placed.count) << "line [" << line << "]";
            const size_t at = placed.offsets[n];
            const std::string word = t->word->word;
            // A token may start exactly where the one before it ended: a|b has places 0, 1 and 2.
            // Anything smaller would mean an overlap or a wrong order.
            ASSERT_GE(at, end) << "line [" << line << "] token " << n;
            ASSERT_EQ(line.substr(at, word.size()), word) << "line [" << line << "] token " << n;
            end = at + word.size();
            last = at;
        }
        // The loop showed a place for each token; equality here also excludes places without a
        // token.
        ASSERT_EQ(n, placed.count) << "line [" << line << "]";
        if (code == VX_EUNCLOSED_DBLE_QUOTE || code == VX_EUNCLOSED_SMPL_QUOTE) {
            ASSERT_LT(placed.unclosed, line.size()) << "line [" << line << "]";
            // The open quote cannot lie before the last token. It may be its first character: in a
            // 'b both values are 2.
            ASSERT_GE(placed.unclosed, last) << "line [" << line << "]";
            EXPECT_EQ(line[placed.unclosed], code == VX_EUNCLOSED_DBLE_QUOTE ? '"' : '\'')
                << "line [" << line << "]";
        } else {
            EXPECT_EQ(placed.unclosed, k_no_place) << "line [" << line << "]";
        }
        wordlist_destroy(tokens);
        wordlist_destroy(found);
        found = nullptr;
        t_wordlist *by_rules = wordsplit_by_rules(line.c_str(), &found, &ruled);
        vx_errno(VX_ESUCCESS);
        // Copying the ranges into vectors compares the offsets by value and only up to count. For
        // a line without tokens the range is empty, even if the pointer is still null.
        ASSERT_EQ(std::vector<unsigned>(ruled.offsets, ruled.offsets + ruled.count),
                  std::vector<unsigned>(placed.offsets, placed.offsets + placed.count))
            << "line [" << line << "]";
        EXPECT_EQ(ruled.unclosed, placed.unclosed) << "line [" << line << "]";
        wordlist_destroy(by_rules);
        wordlist_destroy(found);
    }
    token_places_release(&placed);
    token_places_release(&ruled);
}

size_t count_tokens(const t_wordlist *list) {
    size_t n = 0;
    for (; list != nullptr; list = list->next)
        ++n;
    return n;
}

// A 10 MB line of words of many lengths: the count and every token must come out right.
TEST(TokenizerScale, TenMegabyteLineOfWords) {
    std::string line;
    std::vector<std::string> words;
    unsigned seed = 12345;
    while (line.size() < 10u * 1024 * 1024) {
        seed = seed * 1103515245u + 12345u;
        // Word lengths run from 1 to 120 characters, and each word repeats one letter.
        const size_t len = 1 + (seed >> 16) % 120;
        std::string w(len, static_cast<char>('a' + (seed >> 8) % 26));
        line += w;
        // Multiplier and increment are both odd, so the lowest bit flips at every step and the two
        // separators strictly alternate.
        line += (seed & 1) ? " " : "\t ";
        words.push_back(std::move(w));
    }
    t_wordlist *list = vandrilox_wordsplit(line.c_str());
    // Must stop the test on a mismatch, because the loop below indexes words with the position in
    // the list.
    ASSERT_EQ(count_tokens(list), words.size());
    size_t i = 0;
    // One flag gathers the result, so there is a single check instead of one for every token.
    // After the first difference the && skips the remaining comparisons.
    bool all_equal = true;
    for (const t_wordlist *n = list; n != nullptr; n = n->next, ++i)
        all_equal = all_equal && words[i] == n->word->word && n->word->flags == 0 &&
                    std::strlen(n->word->marker) == words[i].size() &&
                    n->word->token_type == WORD_TOKEN;
    EXPECT_TRUE(all_equal);
    wordlist_destroy(list);
}

// Words without quotes share one read-only marker of spaces up to its length, and have a
// marker of their own beyond it; either way the marker reads as one space per character, and
// a word with quotes always has its own.
TEST(TokenizerMarker, PlainWordsShareTheMarkerOfSpacesUpToItsLength) {
    // The shared marker reaches 4096 characters, so the lengths sit just below, at and just above
    // that limit, with 1 and 9000 as the far ends.
    for (const size_t len : {size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{9000}}) {
        const std::string word(len, 'w');
        // The long word stands alone, then between blanks next to a quoted word, then between two
        // operators, so it is ended in three ways.
        for (const std::string &line : {word, "x " + word + " 'q'", "a|" + word + ">b"}) {
            t_wordlist *list = vandrilox_wordsplit(line.c_str());
            ASSERT_NE(list, nullptr);
            for (const t_wordlist *n = list; n != nullptr; n = n->next) {
                const t_worddesc *w = n->word;
                ASSERT_EQ(std::strlen(w->marker), std::strlen(w->word)) << len;
                const bool quoted = (w->flags & WORD_QUOTEDFLAG) != 0;
                EXPECT_EQ(worddesc_marker_is_shared(w->marker),
                          !quoted && std::strlen(w->word) <= 4096)
                    << w->word;
                if (!quoted) {
                    // strspn counts the leading spaces, so a count equal to the length of the word
                    // means that the marker holds nothing else.
                    EXPECT_EQ(std::strspn(w->marker, " "), std::strlen(w->word));
                }
            }
            wordlist_destroy(list);
        }
    }
    // Beyond the shared length there is no marker to hand out and the result is null, while length
    // zero gives an empty string.
    EXPECT_EQ(worddesc_unquoted_marker(4097), nullptr);
    EXPECT_STREQ(worddesc_unquoted_marker(0), "");
}

// A line given up to the tokenizer loses its pages behind it as it goes: the tokens must be
// those of the line kept whole, with a quoted word of megabytes, and with a quote left open
// megabytes before the end (the rules then build the rest one step at a time, across the
// pages given back).
TEST(TokenizerConsuming, GivesTheTokensOfTheLineKeptWhole) {
    std::string line;
    // Each round adds six tokens: the numbered w, the double-quoted word, 'y', the pipe, z and &&.
    for (int i = 0; line.size() < 3u * 1024 * 1024; ++i)
        line += "w" + std::to_string(i % 97) + " \"q $x\" 'y'|z&&";
    line += "\"" + std::string(3u * 1024 * 1024, 'b') + "$v\" ";
    for (int i = 0; line.size() < 8u * 1024 * 1024; ++i)
        line += "tail" + std::to_string(i % 13) + " ";
    // The second text ends in an apostrophe that is never closed, so the tokenizer fails and the
    // two token lists come through the found arguments.
    for (const std::string &text : {line, line + "'open " + std::string(2u * 1024 * 1024, 'c')}) {
        t_wordlist *found_whole = nullptr;
        t_wordlist *whole = vandrilox_wordsplit_found(text.c_str(), &found_whole);
        // The consuming call gets a heap copy of its own, terminator included, since the line does
        // not survive it and text is still needed. The buffer itself remains the caller's to free.
        char *given = static_cast<char *>(malloc(text.size() + 1));
        ASSERT_NE(given, nullptr);
        memcpy(given, text.c_str(), text.size() + 1);
        t_wordlist *found = nullptr;
        t_wordlist *tokens = vandrilox_wordsplit_consuming(given, &found);
        free(given);
        EXPECT_EQ(tokens == nullptr, whole == nullptr);
        const t_wordlist *a = whole != nullptr ? whole : found_whole;
        const t_wordlist *b = tokens != nullptr ? tokens : found;
        size_t count = 0;
        bool same = true;
        for (; a != nullptr && b != nullptr; a = a->next, b = b->next, ++count)
            same = same && std::strcmp(a->word->word, b->word->word) == 0 &&
                   std::strcmp(a->word->marker, b->word->marker) == 0 &&
                   a->word->flags == b->word->flags && a->word->token_type == b->word->token_type;
        EXPECT_TRUE(same);
        // Both pointers must be null together. If one list were longer, the loop would stop with
        // its rest still pending.
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(b, nullptr);
        // Guards against a comparison that passes because it saw little. The first 3 MB alone hold
        // over 170000 rounds of at most 18 characters, which at six tokens each is more than a
        // million.
        EXPECT_GT(count, 500000u);
        wordlist_destroy(whole);
        wordlist_destroy(found_whole);
        wordlist_destroy(tokens);
        wordlist_destroy(found);
    }
}

// A 1 MB line of short commands joined by operators, as the parse driver sees it.
TEST(TokenizerScale, MegabyteLineOfCommands) {
    // The blank at the end keeps wc apart from the next echo; without it the two would join into
    // one word.
    const std::string unit = "echo \"a b\" 'c'>f&&cat<<x|wc ";
    std::string line;
    while (line.size() < 1024 * 1024)
        line += unit;
    // The line consists of whole units, so the division is exact.
    const size_t units = line.size() / unit.size();
    t_wordlist *list = vandrilox_wordsplit(line.c_str());
    // echo, "a b", 'c', >, f, &&, cat, <<, x, |, wc
    ASSERT_EQ(count_tokens(list), units * 11);
    EXPECT_EQ(list->word->token_type, WORD_TOKEN);
    EXPECT_STREQ(wordlist_get(list, 5)->word, "&&");
    EXPECT_EQ(wordlist_get(list, 7)->token_type, HERE_DOC_REDIR_TOKEN);
    wordlist_destroy(list);
}

// One quoted word of 10 MB holding blanks and operator characters.
TEST(TokenizerScale, TenMegabyteQuotedWord) {
    std::string body;
    while (body.size() < 10u * 1024 * 1024)
        body += "a b|c&&d>e ";
    const std::string line = "\"" + body + "\"";
    t_wordlist *list = vandrilox_wordsplit(line.c_str());
    ASSERT_EQ(count_tokens(list), 1u);
    // One side is a std::string, so this compares contents and not addresses.
    EXPECT_EQ(list->word->word, line);
    // The two enclosing quotes have the outside mark and every byte between them is marked as
    // double-quoted, blanks and operator characters included.
    EXPECT_EQ(marker_letters(list->word->marker), "U" + std::string(body.size(), 'D') + "U");
    EXPECT_EQ(list->word->flags, 0x22);
    wordlist_destroy(list);
}

// Looks for the address sanitizer's start function among the loaded symbols, so the answer is
// found at run time and needs no build flag.
bool running_under_asan() {
    return dlsym(RTLD_DEFAULT, "__asan_init") != nullptr;
}

// The first number in statm is the total size of the process in pages, hence the multiplication.
// An unreadable file gives 0.
size_t virtual_size() {
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr)
        return 0;
    unsigned long pages = 0;
    if (std::fscanf(f, "%lu", &pages) != 1)
        pages = 0;
    std::fclose(f);
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The variable tells the test that it runs as the child, and its value is the number of the
// attempt.
const char k_oom_child_env[] = "VX_WORDSPLIT_OOM_CHILD";

// Runs in a fresh process with the allocator's per-thread cache turned off, so that the bytes
// in use after the call say exactly whether everything was released. Returns the exit code.
int tokenize_out_of_memory(int attempt) {
    std::string line;
    // Words past 63 characters grow their buffers, which shifts where the memory runs out.
    const std::string grown(static_cast<size_t>(attempt) * 13 % 200 + 1, 'w');
    // The length of the long word is attempt * 13 % 200 + 1: attempt 0 gives 1, attempt 5 gives 66
    // and attempt 16 gives 9.
    while (line.size() < 4u * 1024 * 1024)
        line += "ab 'c d' && e|f \"g\" >h " + grown + " ";
    // Taken after the line is complete, so the line's own memory is in both readings and only what
    // the tokenizer leaves behind would make a difference.
    const size_t before = mallinfo2().uordblks;
    struct rlimit lim;
    // The room is counted from the present size: 4 MB more, plus 37813 bytes per attempt, up to
    // 869699 for attempt 23. The tokens of a 4 MB line have to need more than that, or the call
    // would succeed.
    lim.rlim_cur = lim.rlim_max =
        virtual_size() + 4u * 1024 * 1024 + static_cast<size_t>(attempt) * 37813;
    // Each failure has its own exit code, which the parent prints: 10 the limit could not be set,
    // 11 the line was tokenized after all, 12 a wrong error code, 13 memory still in use.
    if (setrlimit(RLIMIT_AS, &lim) != 0)
        return 10;
    vx_errno(VX_ESUCCESS);
    t_wordlist *list = vandrilox_wordsplit(line.c_str());
    if (list != nullptr)
        return 11;
    if (vx_errno_get() != VX_ENOMEM)
        return 12;
    if (mallinfo2().uordblks != before)
        return 13;
    return 0;
}

// Allocation failure at whatever point the address-space limit is met: the tokenizer returns
// null with VX_ENOMEM and has released every byte it allocated. Each child gets a slightly
// different limit and word length, so that the failure falls on different allocations.
TEST(TokenizerFailure, OutOfMemoryReleasesEverything) {
    // The child runs this same test again and must leave here, before the loop, or it would start
    // children of its own. _exit skips the exit handlers and goes straight to the parent with the
    // code.
    if (const char *child = std::getenv(k_oom_child_env))
        _exit(tokenize_out_of_memory(std::atoi(child)));
    if (running_under_asan())
        GTEST_SKIP() << "an address-space limit cannot be combined with the sanitizer's shadow";
    for (int attempt = 0; attempt < 24; ++attempt) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string mark = std::to_string(attempt);
            setenv(k_oom_child_env, mark.c_str(), 1);
            // The C library reads its tunables when a program starts, so setting this has an
            // effect only through the execv below; a fork alone would keep the cache.
            setenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0", 1);
            char filter[] = "--gtest_filter=TokenizerFailure.OutOfMemoryReleasesEverything";
            char self[] = "/proc/self/exe";
            char *argv[] = {self, filter, nullptr};
            // The child's own test report would only clutter this one.
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0)
                dup2(devnull, 1);
            execv(self, argv);
            // Reached only if execv fails. Leaving at once keeps the forked copy from carrying on
            // with the parent's tests.
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child ended by a signal has no exit code, so a crash under lack of memory fails here
        // with its raw status.
        ASSERT_TRUE(WIFEXITED(status)) << "attempt " << attempt << " status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "attempt " << attempt;
    }
}

} // namespace
