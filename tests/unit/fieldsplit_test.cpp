// Field splitting: words cut only at blanks marked '$', redirection targets that must stay one
// word, and the command pass that shares one output list between all words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buffer.h"
#include "capture.h"
#include "fixtures.h"
#include "cmd.h"
#include "libvx.h"
#include "postprocess.h"
#include "postprocess_testing.h"
#include "redirect.h"
#include "vx_errno.h"

namespace {

using vxtest::add_redirect;
using vxtest::make_redirect;
// Checks that words are cut at blanks that came from an unquoted expansion and nowhere else, with
// text and marks cut at the same places. The words are built by hand as expansion would leave
// them, so no parser or environment takes part. Tests enter at four levels: simple_cmd_fieldsplit
// for a command, redirect_fieldsplit for its redirections, vandrilox_fieldsplit for one word, and
// fieldsplit_delimit for a single field. A failing pass returns null but leaves the command to its
// caller, so each test still destroys it.
const auto texts = vxtest::word_texts;

using vxtest::make_list;
using vxtest::make_word;
using vxtest::Word;
const auto marks = [](const std::string &notation) { return vxtest::marks_from(notation); };

// A missing marker becomes the text `(null)`, since building a std::string from a null pointer is
// undefined. It then shows up as an ordinary mismatch.
std::vector<std::string> markers(const t_wordlist *list) {
    std::vector<std::string> out;
    for (; list != nullptr; list = list->next)
        out.emplace_back(list->word->marker != nullptr ? list->word->marker : "(null)");
    return out;
}

int redirect_count(const t_redirect *r) {
    int n = 0;
    for (; r != nullptr; r = r->next)
        n++;
    return n;
}

// The words of the command after expansion (values already inserted with '$' or '&' marks).
// SP = [a  b], LEAD = [ x], TAB = [p<tab>q], NL = [m<newline>n], BL = three spaces.
struct SplitCase {
    // Used in failure messages only. The line is never parsed, so `words` must be kept in step
    // with it by hand.
    const char *line;
    // Text, marks and flags of each word. An empty notation marks the whole word as unquoted, so
    // `echo` needs no `UUUU` here.
    std::vector<Word> words;
    std::vector<std::string> fields;
    // One entry per field. Unlike the input, an empty notation is no shorthand here: each byte of
    // the field needs its letter.
    std::vector<std::string> field_marks; // notation
};

class WorkedExamples : public testing::TestWithParam<SplitCase> {};

TEST_P(WorkedExamples, FieldsAndMarks) {
    const SplitCase &c = GetParam();
    t_simple_cmd *cmd = simple_cmd_from_wordlist(make_list(c.words));
    // Success is shown by getting the same command back, with its word list replaced by the
    // fields.
    ASSERT_EQ(simple_cmd_fieldsplit(cmd), cmd) << c.line;
    EXPECT_EQ(texts(cmd->words), c.fields) << c.line;
    std::vector<std::string> expected_marks;
    for (const std::string &m : c.field_marks)
        expected_marks.push_back(marks(m));
    EXPECT_EQ(markers(cmd->words), expected_marks) << c.line;
    simple_cmd_destroy(cmd);
}

// For ` xa  b`, marked `$` throughout, the leading blank gives no field, `x` and `a` from two
// neighbouring expansions join into `xa`, and the two blanks before `b` count as one cut. In `x
// "y"` the `$` marks sit on the blanks alone, so `x` and the quoted part keep their own marks. A
// newline does not separate fields: `m<newline>n` stays whole.
INSTANTIATE_TEST_SUITE_P(
    FieldSplitting, WorkedExamples,
    testing::Values(
        SplitCase{"echo $SP",
                  {{"echo", ""}, {"a  b", "$$$$", WORD_DOLLARFLAG}},
                  {"echo", "a", "b"},
                  {"UUUU", "$", "$"}},
        SplitCase{"echo \"$SP\"",
                  {{"echo", ""}, {"\"a  b\"", "U&&&&U", 0x23}},
                  {"echo", "\"a  b\""},
                  {"UUUU", "U&&&&U"}},
        SplitCase{"echo $LEAD$SP",
                  {{"echo", ""}, {" xa  b", "$$$$$$", WORD_DOLLARFLAG}},
                  {"echo", "xa", "b"},
                  {"UUUU", "$$", "$"}},
        SplitCase{"echo $TAB",
                  {{"echo", ""}, {"p\tq", "$$$", WORD_DOLLARFLAG}},
                  {"echo", "p", "q"},
                  {"UUUU", "$", "$"}},
        SplitCase{"echo $NL",
                  {{"echo", ""}, {"m\nn", "$$$", WORD_DOLLARFLAG}},
                  {"echo", "m\nn"},
                  {"UUUU", "$$$"}},
        SplitCase{"echo x$BL\"y\"",
                  {{"echo", ""}, {"x   \"y\"", "U$$$UDU", 0x23}},
                  {"echo", "x", "\"y\""},
                  {"UUUU", "U", "UDU"}},
        SplitCase{"echo 'a  b'",
                  {{"echo", ""}, {"'a  b'", "USSSSU", WORD_QUOTEDFLAG}},
                  {"echo", "'a  b'"},
                  {"UUUU", "USSSSU"}},
        // Blanks written in the line or made by an expansion inside double quotes never split.
        SplitCase{"\"$SP\"x y written",
                  {{"\"a  b\"x", "U&&&&UU", 0x23}, {"y", ""}},
                  {"\"a  b\"x", "y"},
                  {"U&&&&UU", "U"}},
        // Leading, trailing and repeated separators give no empty field.
        SplitCase{"echo $V with V=[  a \t b  ]",
                  {{"echo", ""}, {"  a \t b  ", "$$$$$$$$$", WORD_DOLLARFLAG}},
                  {"echo", "a", "b"},
                  {"UUUU", "$", "$"}},
        // A word that yields no field vanishes, also before the first field.
        SplitCase{"$BL echo hi",
                  {{"   ", "$$$", WORD_DOLLARFLAG}, {"echo", ""}, {"hi", ""}},
                  {"echo", "hi"},
                  {"UUUU", "UU"}},
        SplitCase{"echo $BL hi",
                  {{"echo", ""}, {"   ", "$$$", WORD_DOLLARFLAG}, {"hi", ""}},
                  {"echo", "hi"},
                  {"UUUU", "UU"}}));

TEST(FieldSplitting, FieldKeepsFlagsOfItsWordAndIsAWordToken) {
    t_worddesc *word = make_word({"a b", "$$$", 0x23});
    // Set to another type so that the WORD_TOKEN seen on the fields below cannot be a copy of it.
    // The flags, by contrast, are copied.
    word->token_type = NOT_TOKEN;
    t_wordlist *fields = nullptr;
    vx_errno(VX_ESUCCESS);
    ASSERT_NE(vandrilox_fieldsplit(word, &fields), nullptr);
    ASSERT_EQ(texts(fields), (std::vector<std::string>{"a", "b"}));
    for (const t_wordlist *f = fields; f != nullptr; f = f->next) {
        EXPECT_EQ(f->word->flags, 0x23);
        EXPECT_EQ(f->word->token_type, WORD_TOKEN);
    }
    EXPECT_STREQ(word->word, "a b") << "the word split is borrowed";
    worddesc_destroy(word);
    wordlist_destroy(fields);
}

TEST(FieldSplitting, AppendsAfterExistingFields) {
    t_wordlist *fields = make_list({{"first", ""}});
    t_worddesc *word = make_word({"x y", "$$$", WORD_DOLLARFLAG});
    // Remembers the first node, since the call receives the address of `fields` and could change
    // it. New fields must go behind it, and the returned head must stay the same.
    t_wordlist *head = fields;
    EXPECT_EQ(vandrilox_fieldsplit(word, &fields), head);
    EXPECT_EQ(texts(fields), (std::vector<std::string>{"first", "x", "y"}));
    worddesc_destroy(word);
    wordlist_destroy(fields);
}

TEST(FieldSplitting, WordWithoutExpansionMarksPassesWhole) {
    // The blank and the tab are marked unquoted and the second blank single-quoted. None has the
    // `$` mark, so none is a cut.
    t_worddesc *word = make_word({"a b\t'c d'", "UUUUSSSSS", WORD_QUOTEDFLAG});
    t_wordlist *fields = nullptr;
    vandrilox_fieldsplit(word, &fields);
    ASSERT_EQ(texts(fields), std::vector<std::string>{"a b\t'c d'"});
    EXPECT_EQ(markers(fields), std::vector<std::string>{marks("UUUUSSSSS")});
    worddesc_destroy(word);
    wordlist_destroy(fields);
}

TEST(FieldSplitting, DelimitAddsNothingForEmptyText) {
    t_worddesc *word = make_word({"ab", "", 0});
    t_wordlist *fields = nullptr;
    // Both buffers are given up to the call, as nothing here keeps a pointer to them. Their
    // emptiness decides the outcome: the word itself holds `ab`, yet no field is added.
    fieldsplit_delimit(vx_buffer_new(), vx_buffer_new(), word, &fields);
    EXPECT_EQ(fields, nullptr);
    t_buffer *text = vx_buffer_push_buf(vx_buffer_new(), "ab", 2);
    t_buffer *mark = vx_buffer_push_buf(vx_buffer_new(), "$$", 2);
    // The marks come from the second buffer and not from the word, whose own marks are unquoted.
    fieldsplit_delimit(text, mark, word, &fields);
    EXPECT_EQ(texts(fields), std::vector<std::string>{"ab"});
    EXPECT_EQ(markers(fields), std::vector<std::string>{"$$"});
    worddesc_destroy(word);
    wordlist_destroy(fields);
}

TEST(FieldSplitting, CommandWhoseWordsAllVanishFails) {
    t_simple_cmd *cmd = simple_cmd_from_wordlist(
        make_list({{"   ", "$$$", WORD_DOLLARFLAG}, {"\t", "$", WORD_DOLLARFLAG}}));
    // Null without any message: a command emptied by splitting is stopped silently, while a bad
    // redirection target is reported.
    const std::string err =
        vxtest::capture_fd(2, [&] { EXPECT_EQ(simple_cmd_fieldsplit(cmd), nullptr); });
    EXPECT_EQ(err, "");
    simple_cmd_destroy(cmd);
}

TEST(FieldSplitting, CommandWithoutWordsKeepsRunning) {
    t_simple_cmd *cmd = simple_cmd_from_wordlist(nullptr);
    add_redirect(cmd, make_redirect(VX_OUTPUT_TRUNC_REDIR, make_word({"out", ""}), "out"));
    // A command that had no words to begin with, such as `> out`, must go on so that its
    // redirection still takes effect. Only losing every word in the split makes the pass return
    // null.
    EXPECT_EQ(simple_cmd_fieldsplit(cmd), cmd);
    EXPECT_EQ(cmd->words, nullptr);
    ASSERT_EQ(redirect_count(cmd->redirections), 1);
    simple_cmd_destroy(cmd);
    EXPECT_EQ(simple_cmd_fieldsplit(nullptr), nullptr);
}

TEST(RedirectSplitting, QuotedTargetStaysOneWord) {
    // cat < "$SP"
    t_simple_cmd *cmd = simple_cmd_from_wordlist(make_list({{"cat", ""}}));
    add_redirect(cmd,
                 make_redirect(VX_INPUT_REDIR, make_word({"\"a  b\"", "U&&&&U", 0x23}), "\"$SP\""));
    // The two blanks carry `&`, so the target is not cut and its quotes remain in the text for a
    // later pass.
    ASSERT_EQ(simple_cmd_fieldsplit(cmd), cmd);
    ASSERT_EQ(redirect_count(cmd->redirections), 1);
    EXPECT_STREQ(cmd->redirections->redirectee.filename->word, "\"a  b\"");
    EXPECT_STREQ(cmd->redirections->redirectee.filename->marker, marks("U&&&&U").c_str());
    simple_cmd_destroy(cmd);
}

TEST(RedirectSplitting, SplitTargetIsAmbiguousAndReleasesEveryRedirection) {
    // cat > first < $SP > last: the middle one splits.
    t_simple_cmd *cmd = simple_cmd_from_wordlist(make_list({{"cat", ""}, {"x y", "$$$", 1}}));
    add_redirect(cmd, make_redirect(VX_OUTPUT_TRUNC_REDIR, make_word({"first", ""}), "first"));
    add_redirect(cmd, make_redirect(VX_INPUT_REDIR, make_word({"a  b", "$$$$", 1}), "$SP"));
    add_redirect(cmd, make_redirect(VX_OUTPUT_TRUNC_REDIR, make_word({"last", ""}), "last"));
    // Starts as non-null so that the null checked below can only come from the call.
    t_simple_cmd *result = cmd;
    const std::string err = vxtest::capture_fd(2, [&] { result = simple_cmd_fieldsplit(cmd); });
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(err, "vandrilox: $SP: ambiguous redirect\n");
    // The list is released as a whole, including the good targets before and after the bad one.
    // The pointer must be cleared with it, or destroying the command would release the nodes a
    // second time.
    EXPECT_EQ(cmd->redirections, nullptr);
    EXPECT_EQ(texts(cmd->words), (std::vector<std::string>{"cat", "x y"}))
        << "the words are untouched after a redirection failure";
    simple_cmd_destroy(cmd);
}

TEST(RedirectSplitting, TargetWithoutFieldIsAmbiguous) {
    // > $BL, and > $NOPE (the target expanded to nothing and is gone): no file to open, which
    // is reported rather than left silent.
    for (t_worddesc *target : {make_word({"   ", "$$$", 1}), static_cast<t_worddesc *>(nullptr)}) {
        t_simple_cmd *cmd = simple_cmd_from_wordlist(make_list({{"echo", ""}}));
        // A good target comes first, so the failure is met with a redirection already processed,
        // and that one has to be released too.
        add_redirect(cmd, make_redirect(VX_OUTPUT_TRUNC_REDIR, make_word({"a", ""}), "a"));
        add_redirect(cmd, make_redirect(VX_OUTPUT_TRUNC_REDIR, target, "$X"));
        t_simple_cmd *result = cmd;
        // Calls the redirection step directly, so the message and the cleared list are shown to be
        // its own work.
        const std::string err = vxtest::capture_fd(2, [&] { result = redirect_fieldsplit(cmd); });
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(err, "vandrilox: $X: ambiguous redirect\n");
        EXPECT_EQ(cmd->redirections, nullptr);
        simple_cmd_destroy(cmd);
    }
}

TEST(RedirectSplitting, HereDocumentIsNeverExamined) {
    t_simple_cmd *cmd = simple_cmd_from_wordlist(nullptr);
    // A target that would be ambiguous, or have no field, if it were split.
    add_redirect(cmd, make_redirect(VX_HEREDOC, make_word({"p q", "$$$", 1}), nullptr));
    add_redirect(cmd, make_redirect(VX_HEREDOC, make_word({" ", "$", 1}), nullptr));
    // Blanks around a single field are dropped and are no error: ` o ` becomes `o`. Two fields or
    // none would be ambiguous.
    add_redirect(cmd, make_redirect(VX_OUTPUT_APPEND_REDIR, make_word({" o ", "$$$", 1}), "$O"));
    ASSERT_EQ(redirect_fieldsplit(cmd), cmd);
    ASSERT_EQ(redirect_count(cmd->redirections), 3);
    const t_redirect *r = cmd->redirections;
    // The order of the three redirections must survive, because they are applied from first to
    // last.
    EXPECT_EQ(r->type, VX_HEREDOC);
    EXPECT_STREQ(r->redirectee.filename->word, "p q");
    EXPECT_STREQ(r->next->redirectee.filename->word, " ");
    EXPECT_EQ(r->next->next->type, VX_OUTPUT_APPEND_REDIR);
    EXPECT_STREQ(r->next->next->redirectee.filename->word, "o");
    simple_cmd_destroy(cmd);
}

// A value of 1 MB holding 100000 separators: 100001 fields, each with its own marks.
TEST(FieldSplittingScale, MegabyteValueWithHundredThousandSeparators) {
    // One more than the separators, because there is none before the first field.
    constexpr int fields_wanted = 100001;
    std::string value;
    for (int i = 0; i < fields_wanted; i++) {
        if (i > 0)
            value += (i % 2 != 0) ? ' ' : '\t';
        value += "f" + std::to_string(i);
    }
    // Pads the value with `z` to the next multiple of 1 MiB. It is 688897 bytes long before this,
    // so it ends at 1048576, and the padding only lengthens the last field.
    value.resize(value.size() + (1 << 20) - value.size() % (1 << 20), 'z');
    t_simple_cmd *cmd = simple_cmd_from_wordlist(
        make_list({{"echo", ""}, {value, std::string(value.size(), '$'), 1}, {"end", ""}}));
    ASSERT_EQ(simple_cmd_fieldsplit(cmd), cmd);
    // The two extra words are `echo` and `end`, which pass through uncut.
    ASSERT_EQ(wordlist_size(cmd->words), fields_wanted + 2);
    EXPECT_STREQ(wordlist_get(cmd->words, 1)->word, "f0");
    // `echo` takes index 0, so field `fN` is found at index N + 1.
    EXPECT_STREQ(wordlist_get(cmd->words, 50001)->word, "f50000");
    const t_worddesc *last_field = wordlist_get(cmd->words, fields_wanted);
    // rfind with position 0 can match only at the start, which makes this a prefix test. The `z`
    // after the number shows that the padding stayed in this field.
    EXPECT_EQ(std::string(last_field->word).rfind("f100000z", 0), 0u);
    EXPECT_EQ(std::strlen(last_field->marker), std::strlen(last_field->word));
    EXPECT_STREQ(wordlist_last(cmd->words)->word->word, "end");
    simple_cmd_destroy(cmd);
}

// Many words of many fields share one output list: a pass that walked the list per word
// would be quadratic here.
TEST(FieldSplittingScale, ManyWordsOfManyFieldsKeepTheirOrder) {
    std::vector<Word> words;
    for (int w = 0; w < 2000; w++) {
        std::string text;
        // Word `w` holds the numbers from w * 100 to w * 100 + 99, so word 1 runs from 100 to 199
        // and the fields of all words together count up without a gap.
        for (int f = 0; f < 100; f++)
            text += (f ? " " : "") + std::to_string(w * 100 + f);
        words.push_back({text, std::string(text.size(), '$'), 1});
    }
    t_simple_cmd *cmd = simple_cmd_from_wordlist(make_list(words));
    ASSERT_EQ(simple_cmd_fieldsplit(cmd), cmd);
    int expected = 0;
    bool in_order = true;
    // After the first mismatch `&&` no longer evaluates its right side, so `expected` stops
    // counting. A break in the order therefore usually fails the count below as well. One flag for
    // the whole walk avoids up to 200000 separate failure messages.
    for (const t_wordlist *l = cmd->words; l != nullptr; l = l->next)
        in_order = in_order && std::to_string(expected++) == l->word->word;
    EXPECT_TRUE(in_order);
    EXPECT_EQ(expected, 200000);
    simple_cmd_destroy(cmd);
}

} // namespace
