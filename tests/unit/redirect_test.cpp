// Redirection records: kinds, sources and flags, the parser's runs and failures, the list
// operations, and here-documents read while parsing.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "capture.h"
#include "cmd.h"
#include "cmd_parsing.h"
#include "here_doc.h"
#include "libvx.h"
#include "redirect.h"
#include "vx_errno.h"
#include "wordsplit.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What one parser run leaves behind. The fields are plain pointers with no destructor, so each
// test must release `list` with redirect_destroy and whatever remains in `left` with
// wordlist_destroy.
struct Parsed {
    t_redirect *list;
    t_wordlist *left;
    std::string err;
};

// Runs the redirection parser on the tokens of `line`, standard input reading `input`.
Parsed redirect_parse(const char *line, const std::string &input = "") {
    t_vandrilox app = {};
    const vxtest::reader_attached attached(&app.line);
    // `left` starts as the whole token list and the parser moves it forward through the pointer it
    // is given, so afterwards it points to the first token not consumed.
    Parsed run = {nullptr, vandrilox_wordsplit(line), ""};
    // Cleared first, so a code that a test reads after the run comes from this parse and not from
    // an earlier one.
    vx_errno(VX_ESUCCESS);
    // Standard input is replaced around the capture because a here-document's body is read during
    // the parse itself, and its warnings go to descriptor 2 at that same moment.
    vxtest::with_input(input, [&] {
        run.err =
            vxtest::capture_fd(2, [&] { run.list = vandrilox_redirect_parse(&app, &run.left); });
    });
    return run;
}

// Reads the whole file in binary mode. A path that cannot be opened gives an empty string, the
// same result as an empty file.
std::string file_content(const char *path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each line holds one operator and its target, so the parse must give exactly one record and use
// up all the tokens. The creation mode is 0644 for input redirections too.
TEST(RedirectParse, KindsSourcesAndFlags) {
    struct Row {
        const char *line;
        t_redir_type type;
        int source;
        int open_flags;
    } rows[] = {
        {"> t", VX_OUTPUT_TRUNC_REDIR, 1, 0x241},
        {">> t", VX_OUTPUT_APPEND_REDIR, 1, 0x441},
        {"< t", VX_INPUT_REDIR, 0, 0},
    };
    for (const Row &r : rows) {
        Parsed run = redirect_parse(r.line);
        ASSERT_NE(run.list, nullptr) << r.line;
        EXPECT_EQ(run.list->type, r.type);
        EXPECT_EQ(run.list->source, r.source);
        EXPECT_EQ(run.list->open_flags, r.open_flags);
        EXPECT_EQ(run.list->c_flags, 0644);
        EXPECT_STREQ(run.list->redirectee.filename->word, "t");
        EXPECT_EQ(run.list->unexpanded_filename, nullptr);
        EXPECT_EQ(run.list->here_doc_eof, nullptr);
        EXPECT_EQ(run.list->next, nullptr);
        EXPECT_EQ(run.left, nullptr);
        redirect_destroy(run.list);
    }
}

// Of the four redirections only the three before `word` join the list; `word > d` stays in `left`
// for the caller.
TEST(RedirectParse, ARunInInputOrder) {
    Parsed run = redirect_parse("> a >> b < c word > d");
    const char *const targets[] = {"a", "b", "c"};
    const int sources[] = {1, 1, 0};
    const int flags[] = {0x241, 0x441, 0};
    int i = 0;
    for (t_redirect *r = run.list; r != nullptr; r = r->next, ++i) {
        // Stops the test before a fourth record could index past the three-element tables.
        ASSERT_LT(i, 3);
        EXPECT_STREQ(r->redirectee.filename->word, targets[i]);
        EXPECT_EQ(r->source, sources[i]);
        EXPECT_EQ(r->open_flags, flags[i]);
    }
    EXPECT_EQ(i, 3);
    ASSERT_NE(run.left, nullptr);
    EXPECT_STREQ(run.left->word->word, "word") << "the run stops at the first word";
    redirect_destroy(run.list);
    wordlist_destroy(run.left);
}

TEST(RedirectParse, TargetKeepsItsQuotesMarkerAndFlags) {
    Parsed run = redirect_parse("> \"a b\"");
    ASSERT_NE(run.list, nullptr);
    const t_worddesc *target = run.list->redirectee.filename;
    EXPECT_STREQ(target->word, "\"a b\"");
    // The marker has one character for each character of the word: for `"a b"` the two quotes get
    // a blank, while `a`, the space and `b` each get a double quote.
    EXPECT_STREQ(target->marker, " \"\"\" ");
    EXPECT_EQ(target->flags, WORD_QUOTEDFLAG | WORD_DQUOTEDFLAG);
    redirect_destroy(run.list);
}

TEST(RedirectParse, AbsentConstructConsumesNothing) {
    // A code set beforehand shows that the parser does not write one when no redirection is there.
    // This is how a caller tells a null result for "nothing here" from a failure, which sets
    // VX_EERRNO.
    vx_errno(VX_EINVAL);
    t_vandrilox app = {};
    const vxtest::reader_attached attached(&app.line);
    // The line does contain a redirection, but not at its front: the parser looks only at the
    // first token and leaves the list at `a`.
    t_wordlist *tokens = vandrilox_wordsplit("a > b");
    EXPECT_EQ(vandrilox_redirect_parse(&app, &tokens), nullptr);
    EXPECT_EQ(vx_errno_get(), VX_EINVAL) << "the code is left untouched";
    EXPECT_STREQ(tokens->word->word, "a");
    wordlist_destroy(tokens);
    t_wordlist *empty = nullptr;
    EXPECT_EQ(vandrilox_redirect_parse(&app, &empty), nullptr);
    EXPECT_EQ(vx_errno_get(), VX_EINVAL);
}

// On failure the operator is consumed and the token that stood where its word should be is not.
// With `> >> x` the first `>` is gone and `left` starts at `>>`. In `> a <<` the record already
// built for `a` is not returned either.
TEST(RedirectParse, OperatorWithoutWordFails) {
    struct Row {
        const char *line;
        const char *left; // first token left over, or null for the end of the line
    } rows[] = {
        {">", nullptr}, {"> a <<", nullptr}, {"> >> x", ">>"}, {"< | b", "|"}, {">> (", "("}};
    for (const Row &r : rows) {
        Parsed run = redirect_parse(r.line, "EOF\n");
        EXPECT_EQ(run.list, nullptr) << r.line;
        EXPECT_EQ(vx_errno_get(), VX_EERRNO) << r.line;
        if (r.left == nullptr)
            EXPECT_EQ(run.left, nullptr) << r.line;
        else {
            ASSERT_NE(run.left, nullptr) << r.line;
            EXPECT_STREQ(run.left->word->word, r.left);
        }
        EXPECT_EQ(run.err, "") << "no here-document is read for a missing delimiter";
        wordlist_destroy(run.left);
    }
}

TEST(RedirectParse, HereDocumentWithoutDelimiterReadsNothing) {
    t_vandrilox app = {};
    const vxtest::reader_attached attached(&app.line);
    std::string err;
    std::string rest;
    vxtest::with_input("body\nEOF\n", [&] {
        err = vxtest::capture_fd(2, [&] { EXPECT_EQ(vandrilox_parse(&app, "a <<"), nullptr); });
        // Read inside the callback, while standard input is still the test's input. All nine bytes
        // must still be there, which proves that the parser took none.
        char buf[64] = {};
        rest = std::string(buf, static_cast<size_t>(read(0, buf, sizeof buf)));
    });
    EXPECT_EQ(err, "vandrilox: syntax error near unexpected token `newline'\n");
    EXPECT_EQ(rest, "body\nEOF\n");
    EXPECT_EQ(app.last_return_value, 2);
}

TEST(RedirFromWords, OwnsBothDescriptors) {
    t_vandrilox app = {};
    const vxtest::reader_attached attached(&app.line);
    // A null operand fails and releases the other one (the leak checker watches).
    vx_errno(VX_ESUCCESS);
    // The operator is the missing operand here, and the target in the next call. The descriptors
    // and their strings are allocated on the heap because redir_from_words takes them over even
    // when it fails.
    EXPECT_EQ(
        redir_from_words(nullptr, worddesc_create(vx_strdup("t"), 0, nullptr, WORD_TOKEN), &app),
        nullptr);
    EXPECT_EQ(vx_errno_get(), VX_EERRNO);
    EXPECT_EQ(
        redir_from_words(worddesc_create(vx_strdup(">"), 0, vx_strdup(" "), OUT_TRUNC_REDIR_TOKEN),
                         nullptr, &app),
        nullptr);
    // An operator that is no redirection gives the invalid kind.
    t_redirect *r = redir_from_words(worddesc_create(vx_strdup("|"), 0, nullptr, PIPE_TOKEN),
                                     worddesc_create(vx_strdup("t"), 0, nullptr, WORD_TOKEN), &app);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, VX_INVALID_REDIR);
    // No descriptor belongs to an invalid kind, so the source is -1, yet the mode and the target
    // are filled in as usual and the record is released like any other.
    EXPECT_EQ(r->source, -1);
    EXPECT_EQ(r->open_flags, 0);
    EXPECT_EQ(r->c_flags, 0644);
    EXPECT_STREQ(r->redirectee.filename->word, "t");
    redirect_destroy(r);
}

// The check depends on the order of the token enumeration: the redirection tokens must be its last
// ones, from OUT_TRUNC_REDIR_TOKEN to HERE_DOC_REDIR_TOKEN. The null word shows that the type
// alone decides.
TEST(RedirectList, PredicateTable) {
    EXPECT_FALSE(is_redir(nullptr));
    for (int type = NOT_TOKEN; type <= HERE_DOC_REDIR_TOKEN; ++type) {
        t_worddesc desc = {nullptr, 0, nullptr, static_cast<t_token_type>(type)};
        EXPECT_EQ(is_redir(&desc), type >= OUT_TRUNC_REDIR_TOKEN) << type;
    }
}

// Makes a zeroed record, so its link and pointers are null and redirect_destroy can release it.
// The source serves as a serial number by which tests check the order.
t_redirect *record(int source) {
    auto *r = static_cast<t_redirect *>(calloc(1, sizeof(t_redirect)));
    r->source = source;
    return r;
}

// t_redirect_add_back returns the head of the list, not the record added, and a null record
// changes nothing.
TEST(RedirectList, AddBackIsUnbounded) {
    t_redirect *list = nullptr;
    EXPECT_EQ(t_redirect_add_back(&list, nullptr), nullptr);
    t_redirect *first = record(0);
    EXPECT_EQ(t_redirect_add_back(&list, first), first);
    EXPECT_EQ(list, first);
    t_redirect *tail = first;
    const int n = 20000; // well past the 9002 records a bounded walk would reach
    for (int i = 1; i < n; ++i)
        redirect_append(&list, &tail, record(i));
    t_redirect *extra = record(n);
    extra->next = record(n + 1); // a whole list may be appended
    EXPECT_EQ(t_redirect_add_back(&list, extra), first);
    EXPECT_EQ(t_redirect_add_back(&list, nullptr), first);
    int count = 0;
    // Sources run from 0 to 20001: 20000 records from `first` and the loop, then the two linked
    // through `extra`. Any lost or misplaced record breaks the sequence.
    for (t_redirect *r = list; r != nullptr; r = r->next, ++count)
        ASSERT_EQ(r->source, count);
    EXPECT_EQ(count, n + 2);
    redirect_destroy(list);
}

TEST(RedirectList, AppendKeepsTheTail) {
    t_redirect *list = nullptr;
    t_redirect *tail = nullptr;
    redirect_append(&list, &tail, nullptr);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(tail, nullptr);
    t_redirect *a = record(0);
    t_redirect *b = record(1);
    a->next = b;
    redirect_append(&list, &tail, a);
    EXPECT_EQ(list, a);
    EXPECT_EQ(tail, b) << "the tail ends on the last record of an appended list";
    t_redirect *c = record(2);
    redirect_append(&list, &tail, c);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(tail, c);
    // A caller that kept no tail yet still appends at the end.
    t_redirect *no_tail = nullptr;
    t_redirect *d = record(3);
    redirect_append(&list, &no_tail, d);
    EXPECT_EQ(c->next, d);
    EXPECT_EQ(no_tail, d);

    // Popping unlinks the head and clears its `next`. Without that, destroying `a` would also
    // release `b`, `c` and `d`, which the list still holds.
    EXPECT_EQ(redirect_pop(&list), a);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(list, b);
    redirect_destroy(a);
    redirect_destroy(list);
    t_redirect *empty = nullptr;
    EXPECT_EQ(redirect_pop(&empty), nullptr);
    redirect_destroy(nullptr);
}

bool is_here_doc_path(const char *path) {
    const std::string p = path;
    const std::string prefix = "/tmp/vandrilox_here_doc_";
    // The prefix has 24 characters, so a length of 35 leaves exactly 11 for the generated part.
    if (p.size() != 35 || p.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < p.size(); ++i)
        if (!isalnum(static_cast<unsigned char>(p[i])) || static_cast<unsigned char>(p[i]) > 127)
            return false;
    return true;
}

// The file receives the lines before the delimiter; neither the `EOF` line nor `rest` after it
// gets there. The record then names that file as an ordinary unquoted word.
TEST(HereDocRedirect, RecordAndFile) {
    Parsed run = redirect_parse("<< EOF", "a\nb c\nEOF\nrest\n");
    ASSERT_NE(run.list, nullptr);
    const t_redirect *r = run.list;
    EXPECT_EQ(r->type, VX_HEREDOC);
    EXPECT_EQ(r->source, 0);
    EXPECT_EQ(r->open_flags, 0);
    EXPECT_EQ(r->c_flags, 0644);
    EXPECT_STREQ(r->here_doc_eof, "EOF");
    const t_worddesc *target = r->redirectee.filename;
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(is_here_doc_path(target->word)) << target->word;
    EXPECT_EQ(target->marker, nullptr);
    EXPECT_EQ(target->flags, 0);
    EXPECT_EQ(target->token_type, WORD_TOKEN);
    EXPECT_EQ(file_content(target->word), "a\nb c\n");
    EXPECT_EQ(run.err, "");
    // The path string belongs to the record, so the file must be unlinked before the record is
    // destroyed.
    unlink(target->word);
    redirect_destroy(run.list);
}

// The body ends at the line `EF`, the delimiter with its quotes removed, while here_doc_eof keeps
// both pairs of quotes.
TEST(HereDocRedirect, QuotedDelimiterIsKeptAsWrittenAndTurnsExpansionOff) {
    Parsed run = redirect_parse("<< \"E\"'F'", "$HOME $?\nEF\n");
    ASSERT_NE(run.list, nullptr);
    EXPECT_STREQ(run.list->here_doc_eof, "\"E\"'F'");
    EXPECT_EQ(file_content(run.list->redirectee.filename->word), "$HOME $?\n");
    unlink(run.list->redirectee.filename->word);
    redirect_destroy(run.list);
}

// Running out of input is only a warning: both records are still made. The first document takes
// both lines, so the second finds the input already at its end and its file is empty.
TEST(HereDocRedirect, EndOfInputNamesTheUnquotedDelimiter) {
    Parsed run = redirect_parse("<< 'E F' << x", "one\ntwo\n");
    ASSERT_NE(run.list, nullptr);
    ASSERT_NE(run.list->next, nullptr);
    EXPECT_EQ(run.err, "vandrilox: warning: here-document delimited by end-of-file (wanted `E F')\n"
                       "vandrilox: warning: here-document delimited by end-of-file (wanted `x')\n");
    EXPECT_EQ(file_content(run.list->redirectee.filename->word), "one\ntwo\n");
    EXPECT_EQ(file_content(run.list->next->redirectee.filename->word), "");
    for (t_redirect *r = run.list; r != nullptr; r = r->next)
        unlink(r->redirectee.filename->word);
    redirect_destroy(run.list);
}

// The bodies follow each other on standard input in the order of the operators, across the pipe:
// the first stops at `A`, and the second goes on from there to `B`.
TEST(HereDocRedirect, TwoOnOneLineAreReadInOrder) {
    t_vandrilox app = {};
    const vxtest::reader_attached attached(&app.line);
    t_cmd *cmd = nullptr;
    vxtest::with_input("1\nA\n2\nB\n", [&] { cmd = vandrilox_parse(&app, "cat << A | cat << B"); });
    ASSERT_NE(cmd, nullptr);
    const t_connec_cmd *c = cmd->value.connection;
    const char *first = c->first->value.simple->redirections->redirectee.filename->word;
    const char *second = c->second->value.simple->redirections->redirectee.filename->word;
    EXPECT_EQ(file_content(first), "1\n");
    EXPECT_EQ(file_content(second), "2\n");
    // `first` and `second` point into the command tree, so they are used before cmd_destroy
    // releases it.
    unlink(first);
    unlink(second);
    cmd_destroy(cmd);
}

} // namespace
