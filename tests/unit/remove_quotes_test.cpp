// Quote removal: which quote characters go (those that opened or closed a section as written)
// and which stay (data inside the other quotes or made by an expansion), and the command pass.
#include <gtest/gtest.h>

#include "cmd.h"
#include "cmd_parsing.h"
#include "libvx.h"
#include "redirect.h"
#include "postprocess_testing.h"
#include "remove_quotes.h"
#include "vx_errno.h"
#include "wordsplit.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds a word with hand-written marks, one for each character of the text. A null marker makes a
// word without marks, which is a different case from an empty marker. The strings are copied
// because the descriptor owns them.
t_worddesc *word(const std::string &text, const char *marker, char flags = 0) {
    return worddesc_create(vx_strdup(text.c_str()), flags, marker ? vx_strdup(marker) : nullptr,
                           WORD_TOKEN);
}

struct MarkedCase {
    const char *text;
    const char *marker;
    const char *expected;
};

TEST(RemoveQuotes, FollowsTheMarks) {
    // A quote goes when its mark is a space and stays under any other mark. In the first case the
    // marks are space, three double quotes, two spaces, a single quote and a space: the four
    // quotes fall on spaces and go, and "a bc" remains. In the second case the apostrophe is
    // marked with a double quote, so it is data and stays.
    const MarkedCase cases[] = {
        {"\"a b\"'c'", " \"\"\"  ' ", "a bc"},
        {"\"it's\"", " \"\"\"\" ", "it's"},
        {"'say \"hi\"'", " '''''''' ", "say \"hi\""},
        {"\"\"", "  ", ""},
        {"\"'\"", " \" ", "'"},
        // a"$Q"b with Q holding "x" (quotes included): the value is marked &.
        {"a\"\"x\"\"b", "  &&&  ", "a\"x\"b"},
        // $Q with Q holding "x": the value is marked $.
        {"\"x\"", "$$$", "\"x\""},
        {"plain", "     ", "plain"},
        {"", "", ""},
        // Produced file names are marked ' on every character.
        {"it's", "''''", "it's"},
    };
    for (const MarkedCase &c : cases) {
        // Both quote flags are set even for words without quotes, to show that the result copies
        // the flags from the input and does not work them out from the text.
        t_worddesc *in = word(c.text, c.marker, WORD_QUOTEDFLAG | WORD_DQUOTEDFLAG);
        t_worddesc *out = remove_quotes(in);
        ASSERT_NE(out, nullptr) << c.text;
        EXPECT_STREQ(out->word, c.expected) << c.text;
        // The marks match the old text character by character and would no longer line up with the
        // shorter one, so the result has none.
        EXPECT_EQ(out->marker, nullptr);
        EXPECT_EQ(out->flags, WORD_QUOTEDFLAG | WORD_DQUOTEDFLAG);
        EXPECT_EQ(out->token_type, WORD_TOKEN);
        EXPECT_STREQ(in->word, c.text) << "the input is borrowed, not changed";
        EXPECT_STREQ(in->marker, c.marker);
        // Input and result are separate words, and the caller releases each of them.
        worddesc_destroy(out);
        worddesc_destroy(in);
    }
    EXPECT_EQ(remove_quotes(nullptr), nullptr);
}

// The marks come from the tokenizer here and not from a table, so this checks that both sides
// agree on what a mark means. A change to the marks on one side alone fails here.
TEST(RemoveQuotes, WordsAsTheTokenizerMarksThem) {
    const std::pair<const char *, const char *> cases[] = {
        {"\"a b\"'c'", "a bc"},
        {"\"it's\"", "it's"},
        {"'say \"hi\"'", "say \"hi\""},
        {"\"\"", ""},
        {"\"'\"", "'"},
        {"a'\"'b", "a\"b"},
        {"x=\"a b\"'c'", "x=a bc"},
        {"ab\"c d\"e", "abc de"},
        {"'$x'", "$x"},
        {"\"a'b\"", "a'b"},
    };
    for (const auto &[text, expected] : cases) {
        t_wordlist *tokens = vandrilox_wordsplit(text);
        ASSERT_NE(tokens, nullptr) << text;
        // Each text must be one token: a blank inside quotes does not split, and neither does a
        // change of quote style, as in x="a b"'c'.
        ASSERT_EQ(tokens->next, nullptr) << text;
        t_worddesc *out = remove_quotes(tokens->word);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out->word, expected) << text;
        EXPECT_EQ(out->flags, tokens->word->flags);
        worddesc_destroy(out);
        wordlist_destroy(tokens);
    }
}

// Without marks nothing tells a typed quote from one that belongs to the data, so all of them are
// kept.
TEST(RemoveQuotes, WordWithoutMarkerKeepsEveryCharacter) {
    t_worddesc *in = word("/tmp/a\"b'c", nullptr);
    t_worddesc *out = remove_quotes(in);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->word, "/tmp/a\"b'c");
    worddesc_destroy(out);
    worddesc_destroy(in);
}

// Gives a command that the caller must destroy. The application record ends with this function
// while the command lives on. A failed parse is reported here but still returns null, so callers
// check the pointer before they use it.
t_cmd *parsed(const char *line) {
    t_vandrilox app = {};
    t_cmd *cmd = vandrilox_parse(&app, line);
    EXPECT_NE(cmd, nullptr) << line;
    return cmd;
}

TEST(SimpleCmdRemoveQuotes, WordsThenRedirectionsInOrder) {
    t_cmd *cmd = parsed("echo \"a b\" '' \"a'b\" 'a\"b' > \"out file\" < 'in'");
    ASSERT_NE(cmd, nullptr);
    t_simple_cmd *s = cmd->value.simple;
    // A here-document target passes untouched, even with quote characters in it.
    t_redirect *heredoc = static_cast<t_redirect *>(calloc(1, sizeof(t_redirect)));
    // The record is put together by hand, which avoids reading a real here-document. Its target
    // has a double quote in the name, so a pass that treated it like any typed word could change
    // it.
    heredoc->type = VX_HEREDOC;
    heredoc->redirectee.filename = word("/tmp/h\"d", nullptr);
    t_worddesc *heredoc_target = heredoc->redirectee.filename;
    t_redirect *redirections = s->redirections;
    // The append works on a local head, which is then stored back into the command. The new record
    // comes third, after the two that were parsed.
    t_redirect_add_back(&redirections, heredoc);
    s->redirections = redirections;
    const char quoted_flags = s->words->next->word->flags;

    // Set to an error beforehand, so the success code checked below must come from the pass
    // itself.
    vx_errno(VX_EINVAL);
    ASSERT_EQ(simple_cmd_remove_quotes(s), s);
    EXPECT_EQ(vx_errno_get(), VX_ESUCCESS);
    // The quoted empty word stays in the list as an empty string; dropping it would change the
    // number of arguments from five to four.
    const char *const expected_words[] = {"echo", "a b", "", "a'b", "a\"b"};
    int i = 0;
    for (t_wordlist *w = s->words; w != nullptr; w = w->next, ++i) {
        ASSERT_LT(i, 5);
        EXPECT_STREQ(w->word->word, expected_words[i]);
        EXPECT_EQ(w->word->marker, nullptr);
    }
    EXPECT_EQ(i, 5);
    EXPECT_EQ(s->words->next->word->flags, quoted_flags);
    t_redirect *r = s->redirections;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, VX_OUTPUT_TRUNC_REDIR);
    EXPECT_STREQ(r->redirectee.filename->word, "out file");
    EXPECT_EQ(r->redirectee.filename->marker, nullptr);
    r = r->next;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, VX_INPUT_REDIR);
    EXPECT_STREQ(r->redirectee.filename->word, "in");
    r = r->next;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r, heredoc);
    // The same descriptor must still be there, not just an equal text: here-document targets are
    // skipped, while the other targets lose their quotes and marks.
    EXPECT_EQ(r->redirectee.filename, heredoc_target);
    EXPECT_STREQ(r->redirectee.filename->word, "/tmp/h\"d");
    EXPECT_EQ(r->next, nullptr);
    cmd_destroy(cmd);
}

// Quote removal changes each word where it stands: the list keeps its nodes, and a node
// without a descriptor is dropped as every pass drops it.
TEST(SimpleCmdRemoveQuotes, WordsChangeWhereTheyStandAndEmptyNodesGo) {
    t_cmd *cmd = parsed("a 'b' c");
    ASSERT_NE(cmd, nullptr);
    t_simple_cmd *s = cmd->value.simple;
    t_wordlist *empty = wordlist_create(nullptr);
    ASSERT_NE(empty, nullptr);
    // Puts the node without a descriptor between a and 'b', so dropping it has to join its two
    // neighbours.
    empty->next = s->words->next;
    s->words->next = empty;
    std::vector<const t_wordlist *> nodes_before;
    for (const t_wordlist *w = s->words; w != nullptr; w = w->next)
        if (w->word != nullptr)
            nodes_before.push_back(w);
    ASSERT_EQ(simple_cmd_remove_quotes(s), s);
    std::vector<const t_wordlist *> nodes_after;
    std::vector<std::string> texts;
    for (const t_wordlist *w = s->words; w != nullptr; w = w->next) {
        nodes_after.push_back(w);
        // Reads the descriptor without a check, which holds because the pass has removed the node
        // that had none.
        texts.push_back(w->word->word);
        EXPECT_EQ(w->word->marker, nullptr);
    }
    // Compares node addresses, so a pass that built a new list with the same texts would fail.
    EXPECT_EQ(nodes_after, nodes_before);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));
    cmd_destroy(cmd);
}

TEST(SimpleCmdRemoveQuotes, EmptyAndNullCommands) {
    EXPECT_EQ(simple_cmd_remove_quotes(nullptr), nullptr);
    t_simple_cmd *empty = simple_cmd_from_wordlist(nullptr);
    // A command with no words and no redirections is a success and comes back as the same pointer.
    EXPECT_EQ(simple_cmd_remove_quotes(empty), empty);
    EXPECT_EQ(empty->words, nullptr);
    EXPECT_EQ(empty->redirections, nullptr);
    simple_cmd_destroy(empty);
    // A redirection target that cannot be rebuilt (here: none at all) fails the pass and
    // releases the whole list.
    t_cmd *cmd = parsed("a > x > y");
    t_simple_cmd *s = cmd->value.simple;
    worddesc_destroy(s->redirections->next->redirectee.filename);
    // The target of "> y" was just released; without this line the command would still point at
    // it, and the pass and the later destroy would use freed memory.
    s->redirections->next->redirectee.filename = nullptr;
    EXPECT_EQ(simple_cmd_remove_quotes(s), nullptr);
    EXPECT_EQ(vx_errno_get(), VX_EERRNO);
    // The first record, for x, is valid, yet it goes with the rest. The head must be null
    // afterwards, or cmd_destroy would release the list a second time. The words stay, so the
    // command still has to be destroyed by its owner.
    EXPECT_EQ(s->redirections, nullptr);
    EXPECT_STREQ(s->words->word->word, "a");
    cmd_destroy(cmd);
}

// Each word joins two quoted parts, so "w"'99999' becomes w99999. With echo that makes 100001
// words, enough to expose a pass that recurses once per word or walks the list again for each.
TEST(SimpleCmdRemoveQuotes, OneHundredThousandWords) {
    const int n = 100000;
    std::string line = "echo";
    for (int i = 0; i < n; ++i)
        line += " \"w\"'" + std::to_string(i) + "'";
    t_cmd *cmd = parsed(line.c_str());
    ASSERT_NE(cmd, nullptr);
    ASSERT_NE(simple_cmd_remove_quotes(cmd->value.simple), nullptr);
    int count = 0;
    const t_wordlist *last = nullptr;
    for (const t_wordlist *w = cmd->value.simple->words; w != nullptr; w = w->next, ++count)
        last = w;
    EXPECT_EQ(count, n + 1);
    EXPECT_STREQ(last->word->word, ("w" + std::to_string(n - 1)).c_str());
    cmd_destroy(cmd);
}

} // namespace
