// Wildcard expansion: fresh marks, pattern recognition and cleaning, the match table, and the
// command pass, run in a directory made by each test and checked through quote removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "fixtures.h"
#include "cmd.h"
#include "libvx.h"
#include "postprocess.h"
#include "postprocess_testing.h"
#include "redirect.h"
#include "remove_quotes.h"
#include "subst.h"
#include "vx_errno.h"

namespace {

using vxtest::add_redirect;
using vxtest::make_redirect;
const auto texts = vxtest::word_texts;

using Strings = std::vector<std::string>;

using vxtest::make_list;
using vxtest::make_word;
using vxtest::Word;
const auto marks = vxtest::marks_from;

Strings targets(const t_redirect *r) {
    Strings out;
    for (; r != nullptr; r = r->next)
        out.emplace_back(r->redirectee.filename != nullptr ? r->redirectee.filename->word
                                                           : "(none)");
    return out;
}

// A fresh directory that is the current one for the test's duration.
class WildcardDir : public testing::Test {
  protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        char tmpl[] = "/tmp/vx_wildcard_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
        if (DIR *d = opendir(dir_.c_str())) {
            while (const dirent *e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    unlink((dir_ + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(dir_.c_str());
    }
    static void touch(const std::string &name) {
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << name;
        close(fd);
    }
    std::string old_cwd_;
    std::string dir_;
};

// The ten names of the example table ('.' and '..' come with the directory).
class TenNames : public WildcardDir {
  protected:
    void SetUp() override {
        WildcardDir::SetUp();
        for (const char *name :
             {".hidden", "Makefile", "a.c", "b.c", "b.h", "main.c", "notes.txt", "x"})
            touch(name);
    }
};

struct Passed {
    Strings before_quote_removal;
    Strings argv;
};

// Runs the wildcard pass, then quote removal, as a command's words go through them.
Passed run_words(const std::vector<Word> &words) {
    Passed out;
    t_simple_cmd *cmd = simple_cmd_from_wordlist(make_list(words));
    vx_errno(VX_ESUCCESS);
    EXPECT_EQ(simple_cmd_expand_wildcards(cmd), cmd);
    out.before_quote_removal = texts(cmd->words);
    EXPECT_EQ(simple_cmd_remove_quotes(cmd), cmd);
    out.argv = texts(cmd->words);
    simple_cmd_destroy(cmd);
    return out;
}

struct TableRow {
    const char *as_written;
    Word word; // as variable expansion and field splitting leave it
    Strings after_pass;
    Strings after_quote_removal; // empty: same as after_pass
};

// P holds [*.c], Q holds ['*'.c], HOME holds [/srv/ann].
const std::vector<TableRow> k_worked_examples = {
    {"*.c", {"*.c"}, {"a.c", "b.c", "main.c"}, {}},
    {"*", {"*"}, {"Makefile", "a.c", "b.c", "b.h", "main.c", "notes.txt", "x"}, {}},
    {".*", {".*"}, {".", "..", ".hidden"}, {}},
    {"?", {"?"}, {"x"}, {}},
    {"b.?", {"b.?"}, {"b.c", "b.h"}, {}},
    {"*.*", {"*.*"}, {"a.c", "b.c", "b.h", "main.c", "notes.txt"}, {}},
    {"M*e", {"M*e"}, {"Makefile"}, {}},
    {"\"*\".c", {"\"*\".c", "UDUUU", 0x22}, {"\"*\".c"}, {"*.c"}},
    {"*.zz", {"*.zz"}, {"*.zz"}, {}},
    {"\"a\"*.zz", {"\"a\"*.zz", "UDUUUUU", 0x22}, {"a*.zz"}, {}},
    {"$P", {"*.c", "$$$", 1}, {"a.c", "b.c", "main.c"}, {}},
    {"\"$P\"", {"\"*.c\"", "U&&&U", 0x23}, {"\"*.c\""}, {"*.c"}},
    {"$Q", {"'*'.c", "$$$$$", 1}, {"'*'.c"}, {}},
    {"[ab].c", {"[ab].c"}, {"[ab].c"}, {}},
    {"$HOME/*", {"/srv/ann/*", "$$$$$$$$UU", 1}, {"/srv/ann/*"}, {}},
    // Further edge cases: hidden names, quoted wildcards.
    {"'.'*", {"'.'*", "USUU", 0x2}, {".", "..", ".hidden"}, {}},
    {"'*'", {"'*'", "USU", 0x2}, {"'*'"}, {"*"}},
    {"\"a?\"", {"\"a?\"", "UDDU", 0x22}, {"\"a?\""}, {"a?"}},
    {"*.\"c\"", {"*.\"c\"", "UUUDU", 0x22}, {"a.c", "b.c", "main.c"}, {}},
    {"$E*.c with E=[\"]", {"\"*.c", "$UUU", 1}, {"\"*.c"}, {}},
};

TEST_F(TenNames, WorkedExamples) {
    for (const TableRow &row : k_worked_examples) {
        const Passed got = run_words({row.word});
        EXPECT_EQ(got.before_quote_removal, row.after_pass) << row.as_written;
        EXPECT_EQ(got.argv,
                  row.after_quote_removal.empty() ? row.after_pass : row.after_quote_removal)
            << row.as_written;
    }
}

TEST_F(TenNames, ExpandedWordLeavesItsNeighboursInPlace) {
    const Passed got = run_words({{"echo"}, {"A"}, {"*.h"}, {"B"}, {"?"}, {"'x'", "USU", 2}});
    EXPECT_EQ(got.argv, (Strings{"echo", "A", "b.h", "B", "x", "x"}));
}

TEST_F(TenNames, ProducedWordsAreNamesWithoutFlagsOrMarks) {
    t_worddesc *word = make_word({"*.h", "$$$", 1});
    vx_errno(VX_ESUCCESS);
    t_wordlist *list = expand_star(word);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(texts(list), Strings{"b.h"});
    EXPECT_EQ(list->word->marker, nullptr); // no quote character: nothing for marks to keep
    EXPECT_EQ(list->word->flags, 0);
    EXPECT_EQ(list->word->token_type, WORD_TOKEN);
    EXPECT_STREQ(word->word, "*.h") << "the pattern word is borrowed";
    EXPECT_STREQ(word->marker, "$$$");
    wordlist_destroy(list);
    worddesc_destroy(word);
}

TEST_F(TenNames, WordLeftUnchangedIsReportedAsNull) {
    for (const Word &w : {Word{"plain"}, Word{"*.zz"}, Word{"'*'", "USU", 2}}) {
        t_worddesc *word = make_word(w);
        vx_errno(VX_ESUCCESS);
        EXPECT_EQ(expand_star(word), nullptr) << w.text;
        EXPECT_EQ(vx_errno_get(), VX_ESUCCESS) << w.text;
        worddesc_destroy(word);
    }
}

TEST_F(WildcardDir, NamesWithBlanksAndQuotesSurviveQuoteRemoval) {
    for (const char *name : {"sp ace.q", "it's.q", "say \"hi\".q", "tab\there.q", "$HOME.q"})
        touch(name);
    const Passed got = run_words({{"*.q"}});
    EXPECT_EQ(got.argv, (Strings{"$HOME.q", "it's.q", "say \"hi\".q", "sp ace.q", "tab\there.q"}));
}

TEST_F(WildcardDir, SortedByByteValue) {
    for (const char *name : {"b", "B", "a", "A", "_", "1", "\xc3\xa9", "~", "a.", "a0", "Z"})
        touch(name);
    EXPECT_EQ(run_words({{"*"}}).argv,
              (Strings{"1", "A", "B", "Z", "_", "a", "a.", "a0", "b", "~", "\xc3\xa9"}));
}

// Mended fault: an active '*' is tried before equality, so it also runs over '*' characters
// of the name ('rm *' must not skip a file called a*b).
TEST_F(WildcardDir, StarMatchesStarCharactersOfTheName) {
    for (const char *name : {"a*b", "ab", "*", "**x"})
        touch(name);
    EXPECT_EQ(run_words({{"*"}}).argv, (Strings{"*", "**x", "a*b", "ab"}));
    EXPECT_EQ(run_words({{"a*"}}).argv, (Strings{"a*b", "ab"}));
    EXPECT_EQ(run_words({{"*x"}}).argv, (Strings{"**x"}));
    EXPECT_EQ(run_words({{"a\"*\"?", "UUDUU", 0x22}}).argv, (Strings{"a*b"}))
        << "a quoted star matches only a star";
}

// Mended fault: the word stays as written only when no name matched; a match list whose first
// name equals the pattern text is still the expansion.
TEST_F(WildcardDir, MatchEqualToThePatternIsStillExpanded) {
    for (const char *name : {"x*", "xa", "xb"})
        touch(name);
    EXPECT_EQ(run_words({{"x*"}}).argv, (Strings{"x*", "xa", "xb"}));
    EXPECT_EQ(run_words({{"x?"}}).argv, (Strings{"x*", "xa", "xb"}));
}

// The match table's results, worked by hand; marks written with the letters above.
struct MatchRow {
    const char *name;
    const char *pattern;
    const char *marker; // empty: all U
    char expected;
};

TEST(FitsPattern, Table) {
    const MatchRow rows[] = {
        {"a.c", "*.c", "", 1},
        {"a.h", "*.c", "", 0},
        {".hidden", "*", "", 0},
        {".hidden", ".*", "", 1},
        {".", ".*", "", 1},
        {"..", ".*", "", 1},
        {".x", ".x", "DU", 1},
        {".x", "?x", "", 0},
        {"abc", "a?c", "", 1},
        {"ac", "a?c", "", 0},
        {"abc", "a*", "UD", 0},
        {"a*", "a*", "UD", 1},
        {"a*b", "*", "", 1},
        {"a*b", "a*b", "", 1},
        {"a*b*c", "a*c", "", 1},
        {"**", "*", "", 1},
        {"x", "", "", 0},
        {"abc", "***", "", 1},
        {"abc", "*b*", "", 1},
        {"abc", "*d*", "", 0},
        {"aaa", "a*a*a*a", "", 0},
        {"aaaa", "a*a*a*a", "", 1},
        {"a?", "a?", "UD", 1},
        {"ab", "a?", "U&", 0},
        {"Makefile", "M*e", "", 1},
        {"notes.txt", "*.*", "", 1},
        {"x", "x", "$", 1},
        {"mississippi", "m*iss*pi", "", 1},
        {"mississippi", "m*iss*ppx", "", 0},
    };
    for (const MatchRow &r : rows) {
        t_worddesc *p = make_word({r.pattern, r.marker});
        EXPECT_EQ(fits_pattern(r.name, p), r.expected) << r.name << " against " << r.pattern;
        worddesc_destroy(p);
    }
}

// The table against fnmatch(3) over random names and patterns of the characters that matter
// ('*', '?', '.', letters), with random marks: an inactive wildcard becomes an escaped one.
TEST(FitsPattern, AgreesWithFnmatch) {
    std::mt19937 rng(20240611);
    const std::string alphabet = "ab*?.";
    int mismatches = 0;
    for (int round = 0; round < 30000 && mismatches < 5; round++) {
        std::string name;
        for (size_t n = 1 + rng() % 8; name.size() < n;)
            name += alphabet[rng() % alphabet.size()];
        std::string text;
        std::string mark;
        std::string glob;
        for (size_t n = rng() % 9; text.size() < n;) {
            const char c = alphabet[rng() % alphabet.size()];
            const char m = " $\"'&"[rng() % 5];
            text += c;
            mark += m;
            const bool active = m == ' ' || m == '$';
            if ((c == '*' || c == '?') && !active)
                glob += '\\';
            glob += c;
        }
        t_worddesc *p =
            worddesc_create(vx_strdup(text.c_str()), 0, vx_strdup(mark.c_str()), WORD_TOKEN);
        const char expected = fnmatch(glob.c_str(), name.c_str(), FNM_PERIOD) == 0 ? 1 : 0;
        const char got = fits_pattern(name.c_str(), p);
        if (got != expected) {
            mismatches++;
            ADD_FAILURE() << "name [" << name << "] pattern [" << text << "] marks [" << mark
                          << "]: got " << int(got) << ", fnmatch " << int(expected);
        }
        worddesc_destroy(p);
    }
}

TEST(FreshMarks, DerivedFromTheExpandedText) {
    const struct {
        Word word;
        const char *expected; // notation
    } rows[] = {
        {{"\"*.c\"", "U&&&U", 0x23}, "UDDDU"},
        {{"'*'.c", "$$$$$", 1}, "USUUU"},
        {{"a\"b'c\"d", "$$$$$$$", 1}, "UUDDDUU"},
        {{"'a\"b", "$$$$", 1}, "USSS"},
        // Without WORD_DOLLARFLAG the marks stay as the tokenizer wrote them.
        {{"'*'", "USU", 2}, "USU"},
        {{"*$", "U$", 0}, "U$"},
    };
    for (const auto &r : rows) {
        t_worddesc *word = make_word(r.word);
        t_worddesc *copy = deal_with_potential_pattern_marker(word);
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->word, r.word.text.c_str());
        EXPECT_EQ(std::string(copy->marker), marks(r.expected, 0)) << r.word.text;
        EXPECT_EQ(copy->flags, r.word.flags);
        EXPECT_EQ(std::string(word->marker), marks(r.word.marker, 0)) << "the word is borrowed";
        worddesc_destroy(copy);
        worddesc_destroy(word);
    }
}

TEST(IsPattern, ActiveWildcardsOnly) {
    const struct {
        Word word;
        int expected;
    } rows[] = {
        {{"*", "U"}, 1}, {{"*", "$"}, 1},   {{"a?", "UU"}, 1}, {{"*", "D"}, 0},     {{"*", "S"}, 0},
        {{"?", "&"}, 0}, {{"ab", "UU"}, 0}, {{"*?", "SU"}, 1}, {{"[a]", "UUU"}, 0}, {{"", ""}, 0},
    };
    for (const auto &r : rows) {
        t_worddesc *word = make_word(r.word);
        EXPECT_EQ(ispattern(word), r.expected) << r.word.text << " [" << r.word.marker << "]";
        worddesc_destroy(word);
    }
    EXPECT_EQ(ispattern(nullptr), 0);
}

TEST(CleanPattern, CutsDelimitingQuotesOnly) {
    const struct {
        Word word;
        const char *text;
        const char *marker; // notation
    } rows[] = {
        {{"\"a\"*", "UDUU"}, "a*", "DU"},
        {{"'*'.c", "USUUU"}, "*.c", "SUU"},
        {{"\"'\"*", "UDUU"}, "'*", "DU"},
        {{"'\"'*", "USUU"}, "\"*", "SU"},
        {{"\"x\"*", "&U&U"}, "\"x\"*", "&U&U"},
        {{"''\"\"*", "UUUUU"}, "*", "U"},
        {{"a*", "UU"}, "a*", "UU"},
    };
    for (const auto &r : rows) {
        t_worddesc *word = make_word(r.word);
        clean_pattern(word);
        EXPECT_STREQ(word->word, r.text);
        EXPECT_EQ(std::string(word->marker), marks(r.marker, 0)) << r.text;
        worddesc_destroy(word);
    }
}

TEST(AddFileToList, AppendsAQuotedName) {
    t_wordlist *list = make_list({{"first"}});
    ASSERT_NE(add_file_to_list(&list, "it's"), nullptr);
    ASSERT_EQ(texts(list), (Strings{"first", "it's"}));
    EXPECT_STREQ(list->next->word->marker, "''''");
    EXPECT_EQ(list->next->word->flags, 0);
    wordlist_destroy(list);
}

TEST_F(TenNames, RedirectionTargetMatchingOneNameIsReplaced) {
    t_simple_cmd *cmd = simple_cmd_from_wordlist(make_list({{"cat"}}));
    add_redirect(cmd, make_redirect(VX_OUTPUT_TRUNC_REDIR, make_word({"*.h"}), "*.h"));
    add_redirect(cmd, make_redirect(VX_INPUT_REDIR, make_word({"*.zz"}), "*.zz"));
    add_redirect(
        cmd, make_redirect(VX_INPUT_REDIR, make_word({"\"a\"*.zz", "UDUUUUU", 0x22}), "\"a\"*.zz"));
    add_redirect(cmd,
                 make_redirect(VX_HEREDOC, worddesc_create(vx_strdup("*"), 0, nullptr, WORD_TOKEN),
                               nullptr));
    add_redirect(cmd, make_redirect(VX_OUTPUT_APPEND_REDIR, make_word({"\"*\".c", "UDUUU", 0x22}),
                                    "\"*\".c"));
    vx_errno(VX_ESUCCESS);
    ASSERT_EQ(simple_cmd_expand_wildcards(cmd), cmd);
    EXPECT_EQ(targets(cmd->redirections), (Strings{"b.h", "*.zz", "a*.zz", "*", "\"*\".c"}));
    ASSERT_EQ(simple_cmd_remove_quotes(cmd), cmd);
    EXPECT_EQ(targets(cmd->redirections), (Strings{"b.h", "*.zz", "a*.zz", "*", "*.c"}));
    simple_cmd_destroy(cmd);
}

TEST_F(TenNames, RedirectionTargetMatchingSeveralNamesIsAmbiguous) {
    t_simple_cmd *cmd = simple_cmd_from_wordlist(make_list({{"echo"}, {"*.h"}}));
    add_redirect(cmd, make_redirect(VX_OUTPUT_TRUNC_REDIR, make_word({"out"}), "out"));
    add_redirect(cmd, make_redirect(VX_OUTPUT_TRUNC_REDIR, make_word({"*.c", "$$$", 1}), "$P"));
    add_redirect(cmd, make_redirect(VX_INPUT_REDIR, make_word({"b.?"}), "b.?"));
    t_simple_cmd *result = cmd;
    vx_errno(VX_ESUCCESS);
    const std::string err =
        vxtest::capture_fd(2, [&] { result = simple_cmd_expand_wildcards(cmd); });
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(err, "vandrilox: $P: ambiguous redirect\n");
    EXPECT_EQ(cmd->redirections, nullptr) << "every redirection is released";
    EXPECT_EQ(texts(cmd->words), (Strings{"echo", "b.h"})) << "the words are expanded first";
    // The step says it wrote the report itself: the driver then only sets the status.
    t_redirect *alone = make_redirect(VX_OUTPUT_TRUNC_REDIR, make_word({"*.c"}), "*.c");
    t_pass_result step = t_pass_result::ok;
    EXPECT_EQ(vxtest::capture_fd(2, [&] { step = expand_wildcard_redirect(alone, nullptr); }),
              "vandrilox: *.c: ambiguous redirect\n");
    EXPECT_EQ(step, t_pass_result::failed_reported);
    redirect_destroy(alone);
    simple_cmd_destroy(cmd);
}

// A current directory that can no longer be read (removed after chdir) has no names: the
// words and the redirection targets stay as written, and nothing fails.
TEST_F(WildcardDir, UnreadableDirectoryLeavesThePatterns) {
    ASSERT_EQ(mkdir("gone", 0755), 0);
    ASSERT_EQ(chdir("gone"), 0);
    ASSERT_EQ(rmdir((dir_ + "/gone").c_str()), 0);
    t_simple_cmd *cmd = simple_cmd_from_wordlist(make_list({{"echo"}, {"*"}, {"a?"}}));
    add_redirect(cmd, make_redirect(VX_OUTPUT_TRUNC_REDIR, make_word({"*"}), "*"));
    t_simple_cmd *result = nullptr;
    vx_errno(VX_ESUCCESS);
    const std::string err =
        vxtest::capture_fd(2, [&] { result = simple_cmd_expand_wildcards(cmd); });
    EXPECT_EQ(result, cmd);
    EXPECT_EQ(err, "");
    EXPECT_EQ(vx_errno_get(), VX_ESUCCESS);
    EXPECT_EQ(texts(cmd->words), (Strings{"echo", "*", "a?"}));
    EXPECT_EQ(targets(cmd->redirections), Strings{"*"});
    simple_cmd_destroy(cmd);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
}

// A pattern of 1 MB against 2000 names (up to 200 characters long): only two rows of the
// match table exist at a time, so this neither allocates gigabytes nor fails.
TEST_F(WildcardDir, MegabytePatternsAgainstThousandsOfNames) {
    std::vector<std::string> names;
    for (int i = 0; i < 2000; i++) {
        std::string name = std::string(static_cast<size_t>(i % 200), 'a') + std::to_string(i);
        name += (i % 3 == 0) ? ".c" : ".h";
        names.push_back(name);
        touch(name);
    }
    constexpr size_t mb = 1 << 20;
    std::string star_a;
    while (star_a.size() < mb)
        star_a += "*a";
    const std::string questions(mb, '?');
    for (const std::string &pattern : {star_a, questions}) {
        const Passed got = run_words({{pattern}});
        EXPECT_EQ(got.argv, Strings{pattern}) << "no name is long enough to match";
    }
    // Long patterns that do match: a megabyte of stars, and alternations a name can meet.
    Strings ends_in_7c;
    for (const std::string &n : names)
        if (n.size() >= 3 && n.compare(n.size() - 3, 3, "7.c") == 0)
            ends_in_7c.push_back(n);
    std::sort(ends_in_7c.begin(), ends_in_7c.end());
    EXPECT_EQ(run_words({{std::string(mb, '*') + "7.c"}}).argv, ends_in_7c);
    std::string mixed;
    for (int i = 0; i < 150; i++)
        mixed += "*a";
    mixed += std::string(mb, '*') + "?.h";
    Strings long_h;
    for (const std::string &n : names)
        if (std::count(n.begin(), n.end(), 'a') >= 150 && n.back() == 'h')
            long_h.push_back(n);
    std::sort(long_h.begin(), long_h.end());
    EXPECT_EQ(run_words({{mixed}}).argv, long_h);
}

// echo * over many entries gives exactly a byte-order sort of the names.
class ManyEntries : public WildcardDir, public testing::WithParamInterface<int> {};

// The names in plain byte order (strcmp's), as the shell sorts them.
void sort_by_byte_value(std::vector<std::string> &names) {
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
}

// `echo *` in the current directory gives exactly names (sorted), after echo.
void expect_star_gives(const std::vector<std::string> &names) {
    t_simple_cmd *cmd = simple_cmd_from_wordlist(make_list({{"echo"}, {"*"}}));
    vx_errno(VX_ESUCCESS);
    ASSERT_EQ(simple_cmd_expand_wildcards(cmd), cmd);
    Strings got = texts(cmd->words);
    simple_cmd_destroy(cmd);
    ASSERT_EQ(got.size(), names.size() + 1);
    got.erase(got.begin());
    EXPECT_TRUE(got == names);
}

TEST_P(ManyEntries, StarIsThePlainSortOfTheNames) {
    std::mt19937 rng(static_cast<unsigned>(GetParam()));
    const std::string chars = "abcXYZ019_-.\xc3\xa9~";
    std::vector<std::string> names;
    for (int i = 0; i < GetParam(); i++) {
        std::string name(1, chars[rng() % (chars.size() - 1)]);
        if (name == ".")
            name = "d";
        for (size_t n = rng() % 12; n > 0; n--)
            name += chars[rng() % chars.size()];
        name += "#" + std::to_string(i);
        names.push_back(name);
        touch(name);
    }
    sort_by_byte_value(names);
    expect_star_gives(names);
}

INSTANTIATE_TEST_SUITE_P(Scale, ManyEntries, testing::Values(20000, 100000));

// Many names sharing a long beginning, differing only past the bytes a sort can compare at
// once, some ending within them (a name that begins another comes first), with bytes above
// 0x7f and quote characters: the order is still the plain byte order, and a name with a quote
// character keeps it through quote removal.
TEST_F(WildcardDir, ManyNamesWithASharedBeginningSortByByteValue) {
    const std::string shared(40, 'p');
    std::vector<std::string> names;
    const char *tails[] = {"",          "a",    "ab",       "abc", "abcdefgh",
                           "abcdefghi", "\xff", "\x80\x01", "'q",  "\"z"};
    for (int i = 0; i < 400; i++)
        names.push_back(shared + std::string(static_cast<size_t>(i % 7), 'x') + tails[i % 10] +
                        (i % 3 == 0 ? std::string{} : std::to_string(i)));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string &name : names)
        touch(name);
    sort_by_byte_value(names);
    EXPECT_EQ(run_words({{"p*"}}).argv, names);
}

// Names drawn so that the sort of many names meets each of its cases: a first byte shared by
// every name of a group, several sorted runs merged, names alike through all the bytes a key
// holds and far beyond (ordered by the rest of the name, within a run and across runs), names
// ending at each byte of a key, and every byte value but 0 and '/'; checked against the plain
// byte order.
TEST_F(WildcardDir, ManyNamesOfEveryShapeSortByByteValue) {
    std::mt19937 rng(17);
    std::vector<std::string> names;
    auto add = [&names](std::string name) { names.push_back(std::move(name)); };
    for (int i = 0; i < 1500; i++) { // the same second byte under two first bytes
        add(std::string(1, "ab"[i % 2]) + "X" + std::to_string(rng() % 100000));
    }
    for (int i = 0; i < 2500; i++) // alike through more than 8 bytes, more than a run holds
        add("sameprefix_" + std::to_string(rng()));
    for (int i = 0; i < 2500; i++) // alike through more than all the keys hold
        add(std::string(60, 'w') + std::to_string(rng() % 100000));
    for (int i = 0; i < 600; i++) { // any bytes, any length up to 10
        std::string name(1, static_cast<char>('c' + rng() % 20));
        for (size_t n = rng() % 10; n > 0; n--) {
            char c = static_cast<char>(1 + rng() % 255);
            name += c == '/' ? '\x7f' : c;
        }
        add(name);
    }
    for (size_t n = 0; n <= 9; n++) // ending at each byte: each begins the next
        add("z" + std::string(n, 'y'));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string &name : names)
        touch(name);
    sort_by_byte_value(names);
    expect_star_gives(names);
}

} // namespace
