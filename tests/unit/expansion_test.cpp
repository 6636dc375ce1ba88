// Variable expansion: words and their markers, word lists, and the simple-command pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "env_convert.h"
#include "env_manip.h"
#include "postprocess.h"
#include "postprocess_testing.h"
#include "redirect.h"
#include "fixtures.h"
#include "subst.h"
#include "vx_errno.h"

namespace {

// Marker notation of the tables: U unquoted, S inside '...', D inside "..."; `$` and `&`
// stand for themselves.
using vxtest::marks_from;
using vxtest::notation_of;

// Checks how `$NAME` and `$?` turn into values while a word's text and its marker string, one mark
// per byte, are rewritten together. Hand-marked words go through word_var_expansion and are
// compared with tables, and random words are compared with a slow reference built on
// replace_in_str. Later tests climb to word lists, whole commands and the full chain of passes.
// The fixture's tests share an environment in `app` and the code set through vx_errno, which is
// reset around each test because many assertions read it.
t_worddesc *make_word(const std::string &text, const std::string &notation,
                      char flags = WORD_DOLLARFLAG) {
    return worddesc_create(strdup(text.c_str()), flags, strdup(marks_from(notation).c_str()),
                           WORD_TOKEN);
}

// The environment of the example table, with `last_return_value` 127.
class Expansion : public ::testing::Test {
  protected:
    // NOPE is absent from these entries, and the tables rely on that for unset names. HOMEx sits
    // beside HOME to show that the longest name is taken: `$HOMEx` must give `hx`, not
    // `/srv/annx`.
    void SetUp() override {
        std::vector<const char *> entries = {
            "HOME=/srv/ann", "USER=bob", "SP=a  b", "EMPTY=", "V=$HOME'\"", "HOMEx=hx", nullptr};
        // The array ends in a null pointer, as envp does. It dies when SetUp returns, so the
        // environment must not keep a pointer to the array itself.
        app.env = env_from_envp(const_cast<char **>(entries.data()));
        // Three digits make `$?` grow from two bytes to three, so the text and the marker both
        // have to get longer.
        app.last_return_value = 127;
        vx_errno(VX_ESUCCESS);
    }
    void TearDown() override {
        env_destroy(app.env);
        vx_errno(VX_ESUCCESS);
    }
    t_vandrilox app{};
};

struct WordCase {
    const char *text;
    // Letter notation with one letter per byte of `text`: `$HOME/x` needs seven.
    const char *marker;
    const char *text_after; // null: the word expands to nothing and is destroyed
    const char *marker_after;
};

class ExpansionTable : public Expansion, public ::testing::WithParamInterface<WordCase> {};

TEST_P(ExpansionTable, WordAndMarkerAfter) {
    const WordCase &c = GetParam();
    t_worddesc *word = make_word(c.text, c.marker);
    ASSERT_NE(word, nullptr);
    // The word is handed over here. The call returns the same object rewritten, or null, after
    // which `word` must not be used or destroyed again.
    t_worddesc *result = word_var_expansion(word, &app);
    // Checked before the null case, because null with VX_ESUCCESS means the word vanished normally
    // and is no failure.
    EXPECT_EQ(vx_errno_get(), VX_ESUCCESS);
    if (c.text_after == nullptr) {
        EXPECT_EQ(result, nullptr);
        return;
    }
    // Identity matters: whoever holds a pointer to the word, such as a list node, need not update
    // it after a successful expansion.
    ASSERT_EQ(result, word);
    EXPECT_STREQ(result->word, c.text_after);
    EXPECT_EQ(notation_of(result->marker), c.marker_after);
    EXPECT_EQ(result->flags, WORD_DOLLARFLAG);
    EXPECT_EQ(result->token_type, WORD_TOKEN);
    worddesc_destroy(result);
}

// In `"$USER is"` the five bytes of `$USER` become three, each marked `&` because the dollar was
// inside double quotes, and the literal ` is` keeps its D marks: `U&&&DDDU`. An unset name alone
// removes the word, but `"$NOPE"` leaves its two quotes and so survives as an empty argument.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, ExpansionTable,
    ::testing::Values(
        WordCase{"$HOME/x", "UUUUUUU", "/srv/ann/x", "$$$$$$$$UU"},
        WordCase{"\"$USER is\"", "UDDDDDDDDU", "\"bob is\"", "U&&&DDDU"},
        WordCase{"$?x", "UUU", "127x", "$$$U"}, WordCase{"$SP", "UUU", "a  b", "$$$$"},
        WordCase{"\"$SP\"", "UDDDU", "\"a  b\"", "U&&&&U"}, WordCase{"$1a", "UUU", "$1a", "$UU"},
        WordCase{"${HOME}", "UUUUUUU", "${HOME}", "$UUUUUU"},
        WordCase{"abc$", "UUUU", "abc$", "UUUU"}, WordCase{"$NOPE", "UUUUU", nullptr, nullptr},
        WordCase{"\"$NOPE\"", "UDDDDDU", "\"\"", "UU"},
        WordCase{"a$EMPTY$USER", "UUUUUUUUUUUU", "abob", "U$$$"}));

// A `$` that starts no name and no `$?` stays, but its mark becomes `$` as if it had been
// inserted. Only a `$` in last place keeps its old mark. So `$$` ends as `$U`, and in `$$USER` the
// first dollar stands for itself while the second starts `$USER`, giving `$bob`. The empty word is
// returned as it is, not destroyed, since no expansion emptied it.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ExpansionTable,
    ::testing::Values(
        WordCase{"$", "U", "$", "U"}, WordCase{"$$", "UU", "$$", "$U"},
        WordCase{"$1", "UU", "$1", "$U"}, WordCase{"$-", "UU", "$-", "$U"},
        WordCase{"${X}", "UUUU", "${X}", "$UUU"}, WordCase{"$\"X\"", "UUDU", "$\"X\"", "$UDU"},
        WordCase{"$?$?", "UUUU", "127127", "$$$$$$"}, WordCase{"$?a", "UUU", "127a", "$$$U"},
        WordCase{"$NOPE$USER", "UUUUUUUUUU", "bob", "$$$"},
        WordCase{"$HOMEx", "UUUUUU", "hx", "$$"},
        // A value holding `$HOME` and quotes is inserted literally.
        WordCase{"$V", "UU", "$HOME'\"", "$$$$$$$"},
        WordCase{"\"'$HOME'\"", "UDDDDDDDU", "\"'/srv/ann'\"", "UD&&&&&&&&DU"},
        WordCase{"'$HOME'", "USSSSSSU", "'$HOME'", "USSSSSSU"}, WordCase{"x$", "UU", "x$", "UU"},
        WordCase{"$$USER", "UUUUUU", "$bob", "$$$$"},
        WordCase{"$EMPTY", "UUUUUU", nullptr, nullptr},
        WordCase{"$EMPTY$NOPE", "UUUUUUUUUUU", nullptr, nullptr},
        WordCase{"$EMPTY$", "UUUUUUU", "$", "U"}, WordCase{"", "", "", ""},
        WordCase{"$\xc3\xa9", "UUU", "$\xc3\xa9", "$UU"}, WordCase{"$_a1$", "UUUUU", "$", "U"}));

TEST_F(Expansion, StatusFollowsLastReturnValue) {
    // The lowest int is written as a subtraction because 2147483648 does not fit in an int. Its
    // text has eleven characters, sign included, and needs eleven marks.
    for (const auto &[status, text] : std::vector<std::pair<int, const char *>>{
             {2, "2"}, {0, "0"}, {-1, "-1"}, {-2147483647 - 1, "-2147483648"}}) {
        app.last_return_value = status;
        t_worddesc *w = word_var_expansion(make_word("$?", "UU"), &app);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->word, text);
        EXPECT_EQ(std::string(w->marker), std::string(strlen(text), '$'));
        worddesc_destroy(w);
    }
}

// A null marker is accepted on input, but the result carries a full one. The raw mark for unquoted
// text is a space, so `<` and `>` get spaces around the three `$` of `bob`.
TEST_F(Expansion, MissingMarkerReadsAsUnquoted) {
    t_worddesc *w = worddesc_create(strdup("<$USER>"), WORD_DOLLARFLAG, nullptr, WORD_TOKEN);
    ASSERT_EQ(word_var_expansion(w, &app), w);
    EXPECT_STREQ(w->word, "<bob>");
    EXPECT_STREQ(w->marker, " $$$ ");
    worddesc_destroy(w);
}

// The plain algorithm: replace each expansion in place with replace_in_str, then
// resume after the inserted text. The one-pass implementation must agree with it exactly.
struct Reference {
    // Set when an expansion leaves no text at all, where word_var_expansion must return null.
    bool destroyed = false;
    std::string text;
    std::string marker;
};

// Works on raw marks, not on the letter notation, and needs `marker` to be as long as `text`. Each
// round replaces the same range in both strings, so their lengths stay equal. Every replacement
// copies the whole word, which is fine for the short words given to it here.
Reference reference_expansion(std::string text, std::string marker, t_vandrilox *app) {
    size_t i = 0;
    // The last byte is never examined, since a `$` there has nothing after it to expand. This is
    // why `abc$` keeps its U mark.
    while (i < text.size() && i + 1 < text.size()) {
        // Only the single-quote mark protects a `$`. One already marked `$` or `&` is expanded
        // like an unquoted one.
        if (text[i] != '$' || marker[i] == '\'') {
            ++i;
            continue;
        }
        char *name = vx_get_longest_identifier(text.c_str() + i + 1);
        std::string repl;
        size_t end = i;
        if (name[0] != '\0') {
            // Unset and empty variables give the same empty replacement, so `$NOPE` and `$EMPTY`
            // behave alike.
            const char *v = env_get_val(app->env, name);
            repl = v ? v : "";
            // The end is inclusive: for `$USER` at 0 the name has length 4 and index 4 is the `R`.
            end = i + strlen(name);
        } else if (text[i + 1] == '?') {
            char *q = expand_question_mark(app);
            repl = q;
            free(q);
            end = i + 1;
        } else {
            // `end` still equals `i`, so the dollar is replaced by itself and just its mark
            // changes.
            repl = "$";
        }
        free(name);
        char *nt = replace_in_str(text.c_str(), i, end, repl.c_str());
        // The new marks depend on the mark of the `$` alone: inside double quotes they become `&`,
        // in every other case `$`, one for each inserted byte.
        char *marks = construct_repeting_char_string(marker[i] == '"' ? '&' : '$', repl.size());
        char *nm = replace_in_str(marker.c_str(), i, end, marks);
        text = nt;
        marker = nm;
        free(nt);
        free(marks);
        free(nm);
        // Tested only after a replacement, so a word that was empty from the start skips the loop
        // and is not reported as destroyed.
        if (text.empty())
            return {true, "", ""};
        // Stepping over the inserted text keeps a value such as `$HOME'"` from being expanded
        // again. After an empty value `i` stays put, and the next `$` in `$NOPE$USER` is found at
        // the same index.
        i += repl.size();
    }
    return {false, text, marker};
}

TEST_F(Expansion, AgreesWithInPlaceReplacementOnRandomWords) {
    // The seed is fixed and the standard defines the sequence of this generator, so a failing
    // round comes back on every run.
    std::mt19937 rng(12345);
    // Four dollars raise the share of expansions. The letters can spell USER, HOME, HOMEx and V,
    // but not EMPTY or SP, which lack a `P` here; empty results come from unset names.
    const std::string alphabet = "$$$$?AUSERHOMEVx_19{}\"' -";
    const std::string mark_alphabet = " \"'$&";
    for (int round = 0; round < 5000; ++round) {
        // Lengths run from 0 to 13, so the empty word is covered too.
        const size_t len = rng() % 14;
        std::string text, marker;
        for (size_t k = 0; k < len; ++k) {
            text += alphabet[rng() % alphabet.size()];
            // Marks are drawn independently of the text, so they need not match the quotes in it.
            // Both algorithms must go by the marks, not by the quote characters.
            marker += mark_alphabet[rng() % mark_alphabet.size()];
        }
        const Reference want = reference_expansion(text, marker, &app);
        t_worddesc *w = worddesc_create(strdup(text.c_str()), WORD_DOLLARFLAG,
                                        strdup(marker.c_str()), WORD_TOKEN);
        t_worddesc *got = word_var_expansion(w, &app);
        ASSERT_EQ(vx_errno_get(), VX_ESUCCESS);
        if (want.destroyed) {
            ASSERT_EQ(got, nullptr) << "[" << text << "] [" << marker << "]";
            // The word is already gone, so this round has nothing left to compare or destroy.
            continue;
        }
        ASSERT_NE(got, nullptr) << "[" << text << "]";
        EXPECT_EQ(got->word, want.text) << "[" << text << "] [" << marker << "]";
        EXPECT_EQ(got->marker, want.marker) << "[" << text << "] [" << marker << "]";
        worddesc_destroy(got);
    }
}

// Words of a few hundred bytes, whose expansion outgrows the room kept on the stack at any
// point (within a value, within copied text, several times over), with text kept in the line
// arena or in the C library's heap: the result is still the in-place replacement's.
TEST_F(Expansion, AgreesWithInPlaceReplacementOnLongWords) {
    env_destroy(app.env);
    const std::string long_value(300, 'L');
    const std::string long_entry = "LONG=" + long_value;
    std::vector<const char *> entries = {"USER=bob", "EMPTY=", long_entry.c_str(), nullptr};
    app.env = env_from_envp(const_cast<char **>(entries.data()));
    std::mt19937 rng(271828);
    const char *pieces[] = {"$LONG", "$USER", "$EMPTY", "abcdefghijklmnopqrstuvwxyz", "$", "$?",
                            "\"",    "'",     " "};
    const std::string mark_alphabet = " \"'$&";
    for (int round = 0; round < 2000; ++round) {
        std::string text, marker;
        for (size_t n = rng() % 40; n > 0; --n)
            text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
        for (size_t k = 0; k < text.size(); ++k)
            marker += mark_alphabet[rng() % mark_alphabet.size()];
        const Reference want = reference_expansion(text, marker, &app);
        t_worddesc *w = round % 2 == 0
                            ? worddesc_create(strdup(text.c_str()), WORD_DOLLARFLAG,
                                              strdup(marker.c_str()), WORD_TOKEN)
                            : worddesc_create_inline(text.c_str(), text.size(), WORD_DOLLARFLAG,
                                                     strdup(marker.c_str()), WORD_TOKEN);
        t_worddesc *got = word_var_expansion(w, &app);
        ASSERT_EQ(vx_errno_get(), VX_ESUCCESS);
        if (want.destroyed) {
            ASSERT_EQ(got, nullptr) << "[" << text << "] [" << marker << "]";
            continue;
        }
        ASSERT_NE(got, nullptr) << "[" << text << "]";
        EXPECT_EQ(got->word, want.text) << "[" << text << "] [" << marker << "]";
        EXPECT_EQ(got->marker, want.marker) << "[" << text << "] [" << marker << "]";
        worddesc_destroy(got);
    }
}

// 100000 expansions in one word: the result is exact (its cost is measured separately).
TEST_F(Expansion, LongWordWithManyExpansions) {
    // The text shrinks from 600000 bytes to 400000, six to four per repetition, with a raw space
    // as the mark of each dash.
    const size_t n = 100000;
    std::string text, want_text, want_marker;
    for (size_t k = 0; k < n; ++k) {
        text += "$USER-";
        want_text += "bob-";
        want_marker += "$$$ ";
    }
    t_worddesc *w = word_var_expansion(make_word(text, std::string(text.size(), 'U')), &app);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->word, want_text);
    EXPECT_EQ(w->marker, want_marker);
    worddesc_destroy(w);
}

TEST(ReplaceInStr, InclusiveRange) {
    struct Case {
        const char *text;
        size_t start, end;
        const char *repl;
        const char *want;
    };
    // Both ends are inclusive, so 1..1 replaces just the `b`. A start beyond the end selects
    // nothing: 2..1 returns a plain copy and ignores the replacement, even for an empty text.
    for (const Case &c : {Case{"abc", 1, 1, "XY", "aXYc"}, Case{"abc", 0, 2, "", ""},
                          Case{"abc", 2, 1, "zzz", "abc"}, Case{"abc", 0, 0, "", "bc"},
                          Case{"abc", 2, 2, "!", "ab!"}, Case{"", 1, 0, "x", ""}}) {
        char *got = replace_in_str(c.text, c.start, c.end, c.repl);
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, c.want) << c.text << " " << c.start << ".." << c.end;
        free(got);
    }
}

TEST(ReplaceInStr, RangePastTheEndIsRefused) {
    vx_errno(VX_ESUCCESS);
    // The last valid index of `abc` is 2. Index 3 is the terminator, and replacing it is an error
    // and not cut down to fit.
    EXPECT_EQ(replace_in_str("abc", 1, 3, "x"), nullptr);
    EXPECT_EQ(vx_errno_get(), VX_EINVAL);
    vx_errno(VX_ESUCCESS);
}

TEST(ConstructRepetingCharString, Lengths) {
    // Length 0 must give an allocated empty string, not null, because null would read as a
    // failure.
    for (size_t len : {size_t{0}, size_t{1}, size_t{70}}) {
        char *s = construct_repeting_char_string('$', len);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(std::string(s), std::string(len, '$'));
        free(s);
    }
}

TEST(LongestIdentifier, Table) {
    struct Case {
        const char *in;
        const char *want;
    };
    // A digit may continue a name but not start it, and bytes outside ASCII end it. With no name
    // at all the result is an empty string that still has to be freed.
    for (const Case &c :
         {Case{"HOME/x", "HOME"}, Case{"_a1b", "_a1b"}, Case{"1a", ""}, Case{"", ""}, Case{"?", ""},
          Case{"a-b", "a"}, Case{"A\xc3", "A"}, Case{"\xc3\xa9", ""}, Case{"Z9_", "Z9_"}}) {
        char *got = vx_get_longest_identifier(c.in);
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, c.want) << c.in;
        free(got);
    }
    // Null input is treated like an empty text.
    char *got = vx_get_longest_identifier(nullptr);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, "");
    free(got);
}

std::vector<std::string> texts_of(const t_wordlist *list) {
    // The texts are copied, so the result stays valid after the list is destroyed.
    std::vector<std::string> out;
    for (; list != nullptr; list = list->next)
        out.emplace_back(std::string(list->word->word));
    return out;
}

TEST_F(Expansion, WordListDropsEmptyWordsAndKeepsOrder) {
    t_wordlist *list = nullptr;
    t_wordlist *tail = nullptr;
    ASSERT_TRUE(wordlist_append(&list, &tail, make_word("echo", "UUUU", 0)));
    ASSERT_TRUE(wordlist_append(&list, &tail, make_word("$NOPE", "UUUUU")));
    ASSERT_TRUE(wordlist_append(&list, &tail, make_word("$USER", "UUUUU")));
    // Without the dollar flag a word is passed on unexamined.
    ASSERT_TRUE(wordlist_append(&list, &tail, make_word("$USER", "UUUUU", 0)));
    ASSERT_TRUE(wordlist_append(&list, &tail, make_word("\"$NOPE\"", "UDDDDDU")));
    // The input list is consumed: from here on only `out` is used and destroyed.
    t_wordlist *out = wordlist_var_expansion(list, &app);
    EXPECT_EQ(texts_of(out), (std::vector<std::string>{"echo", "bob", "$USER", "\"\""}));
    EXPECT_EQ(vx_errno_get(), VX_ESUCCESS);
    wordlist_destroy(out);
}

TEST_F(Expansion, WordListOfOnlyEmptyExpansionsIsEmpty) {
    t_wordlist *list = nullptr;
    t_wordlist *tail = nullptr;
    ASSERT_TRUE(wordlist_append(&list, &tail, make_word("$NOPE", "UUUUU")));
    ASSERT_TRUE(wordlist_append(&list, &tail, make_word("$EMPTY", "UUUUUU")));
    // Preset to an error so that the check below proves the call itself reports success. A null
    // list is then known to mean that every word vanished, not that memory ran out.
    vx_errno(VX_ENOMEM);
    EXPECT_EQ(wordlist_var_expansion(list, &app), nullptr);
    EXPECT_EQ(vx_errno_get(), VX_ESUCCESS);
}

TEST_F(Expansion, EmptyWordListLeavesCode) {
    // Unlike a list whose words all vanish, a null list leaves the code alone, so a caller must
    // not read it as the result of this call.
    vx_errno(VX_ENOMEM);
    EXPECT_EQ(wordlist_var_expansion(nullptr, &app), nullptr);
    EXPECT_EQ(vx_errno_get(), VX_ENOMEM);
}

// A simple command built by hand: words and redirections (type and target only).
struct Cmd {
    // Zeroed memory starts both lists out empty.
    t_simple_cmd *cmd = static_cast<t_simple_cmd *>(calloc(1, sizeof(t_simple_cmd)));
    // The tails make each append constant in time. A pass may drop or replace nodes, so words and
    // redirections must all be added before one is run.
    t_wordlist *words_tail = nullptr;
    t_redirect *redir_tail = nullptr;
    void word(const std::string &text, const std::string &notation, char flags = WORD_DOLLARFLAG) {
        t_wordlist *head = cmd->words;
        const bool appended = wordlist_append(&head, &words_tail, make_word(text, notation, flags));
        // Stored before the assertion, which on failure returns from this helper, so the
        // destructor still sees the list. Such a failure does not stop the calling test.
        cmd->words = head;
        ASSERT_TRUE(appended);
    }
    void redirect(t_redir_type type, t_worddesc *target) {
        auto *r = static_cast<t_redirect *>(calloc(1, sizeof(t_redirect)));
        r->type = type;
        // Input kinds act on descriptor 0, output kinds on 1.
        r->source = type == VX_INPUT_REDIR || type == VX_HEREDOC ? 0 : 1;
        r->redirectee.filename = target;
        t_redirect *head = cmd->redirections;
        redirect_append(&head, &redir_tail, r);
        cmd->redirections = head;
    }
    // Releases whatever the passes left in the command, so a test must not destroy the words or
    // targets it added.
    ~Cmd() {
        wordlist_destroy(cmd->words);
        redirect_destroy(cmd->redirections);
        free(cmd);
    }
};

TEST_F(Expansion, CommandWithOnlyEmptyExpansionHasNoWords) {
    Cmd c;
    c.word("$NOPE", "UUUUU");
    // A command left without words is still a valid result: the same pointer comes back, not null.
    EXPECT_EQ(simple_cmd_expand_vars(c.cmd, &app), c.cmd);
    EXPECT_EQ(c.cmd->words, nullptr);
    EXPECT_EQ(vx_errno_get(), VX_ESUCCESS);
}

TEST_F(Expansion, CommandExpandsRedirectionsAndKeepsTextAsWritten) {
    Cmd c;
    c.word("echo", "UUUU", 0);
    c.word("\"$NOPE\"", "UDDDDDU");
    c.redirect(VX_OUTPUT_TRUNC_REDIR, make_word("$NOPE", "UUUUU"));
    c.redirect(VX_INPUT_REDIR, make_word("\"$HOME\"/log", "UDDDDDUUUUU"));
    // The target of a here-document is its file's path, without marker: never touched.
    c.redirect(VX_HEREDOC,
               worddesc_create(strdup("/tmp/vandrilox_here_doc_$USER"), 0, nullptr, WORD_TOKEN));
    // Expanded whatever the flags say; single-quote marks keep it literal.
    c.redirect(VX_OUTPUT_APPEND_REDIR, make_word("'$HOME'", "USSSSSSU", WORD_QUOTEDFLAG));
    ASSERT_EQ(simple_cmd_expand_vars(c.cmd, &app), c.cmd);
    EXPECT_EQ(texts_of(c.cmd->words), (std::vector<std::string>{"echo", "\"\""}));

    const t_redirect *r = c.cmd->redirections;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, VX_OUTPUT_TRUNC_REDIR);
    // The redirection stays in the list with a null target, so later code has to allow for null
    // here. The text as written is what field splitting names when it reports the target as
    // ambiguous.
    EXPECT_EQ(r->redirectee.filename, nullptr);
    EXPECT_STREQ(r->unexpanded_filename, "$NOPE");
    r = r->next;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, VX_INPUT_REDIR);
    ASSERT_NE(r->redirectee.filename, nullptr);
    EXPECT_STREQ(r->redirectee.filename->word, "\"/srv/ann\"/log");
    // The eight bytes of `/srv/ann` carry `&`. The two quotes and `/log` keep their unquoted
    // marks.
    EXPECT_EQ(notation_of(r->redirectee.filename->marker), "U&&&&&&&&UUUUU");
    EXPECT_STREQ(r->unexpanded_filename, "\"$HOME\"/log");
    r = r->next;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, VX_HEREDOC);
    EXPECT_STREQ(r->redirectee.filename->word, "/tmp/vandrilox_here_doc_$USER");
    // Null, because the pass records no text for a here-document. Every other kind has it
    // recorded, even when nothing was expanded.
    EXPECT_EQ(r->unexpanded_filename, nullptr);
    r = r->next;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, VX_OUTPUT_APPEND_REDIR);
    EXPECT_STREQ(r->redirectee.filename->word, "'$HOME'");
    EXPECT_STREQ(r->unexpanded_filename, "'$HOME'");
    EXPECT_EQ(r->next, nullptr);
}

// 100000 redirections are rebuilt in order (appending must not walk the list each time).
TEST_F(Expansion, CommandWithManyRedirectionsKeepsOrder) {
    Cmd c;
    const int n = 100000;
    for (int k = 0; k < n; ++k) {
        const std::string text = "$USER/" + std::to_string(k);
        c.redirect(VX_OUTPUT_TRUNC_REDIR, make_word(text, std::string(text.size(), 'U')));
    }
    ASSERT_EQ(simple_cmd_expand_vars(c.cmd, &app), c.cmd);
    int k = 0;
    for (const t_redirect *r = c.cmd->redirections; r != nullptr; r = r->next, ++k) {
        ASSERT_NE(r->redirectee.filename, nullptr);
        ASSERT_EQ(std::string(r->redirectee.filename->word), "bob/" + std::to_string(k));
    }
    // Catches a list cut short, which the loop alone would accept.
    EXPECT_EQ(k, n);
}

// Words that no pass changes skip the word walks: they must come out exactly as the walks
// leave them (text kept, marks dropped), and the redirections still get every pass.
TEST_F(Expansion, AllPassesOverPlainWordsAndAnExpandedRedirection) {
    // No word here has a quote or dollar flag. The flagged `'q'` in `mixed` is the difference
    // between the two commands.
    Cmd plain;
    plain.word("echo", "UUUU", 0);
    plain.word("a=b", "UUU", 0);
    // The blank in `'x y'` is marked as single-quoted, so the target stays one word when fields
    // are split. Its quotes are removed last.
    plain.redirect(VX_OUTPUT_TRUNC_REDIR, make_word("$HOME/'x y'", "UUUUUUUSSSU"));
    Cmd mixed;
    mixed.word("echo", "UUUU", 0);
    mixed.word("a=b", "UUU", 0);
    mixed.word("'q'", "USU", WORD_QUOTEDFLAG);
    mixed.redirect(VX_OUTPUT_TRUNC_REDIR, make_word("$HOME/'x y'", "UUUUUUUSSSU"));
    for (Cmd *c : {&plain, &mixed}) {
        ASSERT_EQ(post_process_command(c->cmd, &app, t_pass_dumps::off), c->cmd);
        for (const t_wordlist *n = c->cmd->words; n != nullptr; n = n->next)
            EXPECT_EQ(n->word->marker, nullptr) << n->word->word;
        ASSERT_NE(c->cmd->redirections, nullptr);
        EXPECT_STREQ(c->cmd->redirections->redirectee.filename->word, "/srv/ann/x y");
        EXPECT_EQ(c->cmd->redirections->redirectee.filename->marker, nullptr);
    }
    EXPECT_EQ(texts_of(plain.cmd->words), (std::vector<std::string>{"echo", "a=b"}));
    EXPECT_EQ(texts_of(mixed.cmd->words), (std::vector<std::string>{"echo", "a=b", "q"}));
}

TEST_F(Expansion, AmbiguousRedirectionFailsACommandOfPlainWords) {
    Cmd c;
    c.word("echo", "UUUU", 0);
    // Unquoted, the value `a  b` splits into two fields, and a redirection needs exactly one.
    c.redirect(VX_OUTPUT_TRUNC_REDIR, make_word("$SP", "UUU"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(post_process_command(c.cmd, &app, t_pass_dumps::off), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vandrilox: $SP: ambiguous redirect\n");
    EXPECT_EQ(app.last_return_value, 1);
    // A failed command keeps its words and still belongs to the test, whose `Cmd` releases them.
    EXPECT_EQ(texts_of(c.cmd->words), (std::vector<std::string>{"echo"}));
}

TEST_F(Expansion, NullCommand) {
    EXPECT_EQ(simple_cmd_expand_vars(nullptr, &app), nullptr);
}

} // namespace
