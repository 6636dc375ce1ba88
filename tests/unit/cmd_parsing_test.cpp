// The grammar: tree shapes, syntax errors and their reports, and inputs large or deep enough
// to expose quadratic appends, unbounded recursion or leaks on the failure paths.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "capture.h"
#include "cmd.h"
#include "cmd_parsing.h"
#include "here_doc.h"
#include "vx_errno.h"
#include "wordsplit.h"

#include <functional>
#include <pthread.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// The text is built by walking the list in its own order, so tests also check input order. An
// empty list gives an empty string, and show decides what to print in that case.
std::string redirect_text(const t_redirect *r) {
    // Indexed by the redirection type itself, so the entries have to stay in the order of the
    // enum; a new type needs its own entry here or the lookup runs past the array.
    static const char *const ops[] = {"?", ">", ">>", "<", "<<"};
    std::string out;
    for (; r != nullptr; r = r->next) {
        if (!out.empty())
            out += ", ";
        out += ops[r->type];
        out += " ";
        // The fallback keeps a redirection without a target printable, since appending a null
        // pointer to a std::string is undefined.
        out += r->redirectee.filename ? r->redirectee.filename->word : "(null)";
    }
    return out;
}

// Compact form of a tree: CONNECTION(connector, first, second), GROUP(cmd, redirects or none),
// SIMPLE(words; redirections).
std::string show(const t_cmd *cmd) {
    // A missing operand or an empty group shows up in the text instead of ending the test program.
    if (cmd == nullptr)
        return "NULL";
    switch (cmd->type) {
    case VX_CONNECTION: {
        // Indexed by the connector's value, so the order must match the enum, with the invalid
        // connector first.
        static const char *const names[] = {"VX_INVALID_CONNECTOR", "VX_PIPE", "VX_AND", "VX_OR"};
        const t_connec_cmd *c = cmd->value.connection;
        // Recurses once per level of the left operand as well. This suits the short lines of the
        // shape tests; the long chains are checked by expect_left_chain, which loops.
        return std::string("CONNECTION(") + names[c->connector] + ", " + show(c->first) + ", " +
               show(c->second) + ")";
    }
    case VX_GROUP: {
        const t_group_cmd *g = cmd->value.group;
        std::string r = g->redirects ? "[" + redirect_text(g->redirects) + "]" : "none";
        return "GROUP(" + show(g->cmd) + ", " + r + ")";
    }
    case VX_SIMPLE: {
        const t_simple_cmd *s = cmd->value.simple;
        std::string out = "SIMPLE(";
        // Comparing with the head of the list puts the blank between words only, so "cat -e" gets
        // no leading blank.
        for (const t_wordlist *w = s->words; w != nullptr; w = w->next)
            out += (w == s->words ? "" : " ") + std::string(w->word->word);
        // The semicolon appears only with redirections, so a command made of nothing but one reads
        // "SIMPLE(; > out)".
        if (s->redirections)
            out += "; " + redirect_text(s->redirections);
        return out + ")";
    }
    }
    // Reached only when the node's type matches none of the three cases.
    return "?";
}

// What one parse left behind: the tree, which the test has to release with cmd_destroy, the text
// written to descriptor 2, and the status in the record afterwards.
struct Parsed {
    t_cmd *tree;
    std::string err;
    int status;
};

// Parses with a sentinel status in the record, so that "left unchanged" can be checked; in
// the given record (one line after another) or a fresh one.
Parsed parse(const std::string &line, t_vandrilox *given = nullptr) {
    // The reader is attached to the fresh record only. A test that passes its own record decides
    // for itself whether that one has a reader, which the test of here-documents without a reader
    // relies on.
    t_vandrilox fresh = {};
    const vxtest::reader_attached attached(&fresh.line);
    t_vandrilox &app = given != nullptr ? *given : fresh;
    // Overwrites the status of a given record too. 42 differs from the 1 and 2 that failed parses
    // leave, so a 42 afterwards means that the parse did not touch it.
    app.last_return_value = 42;
    Parsed p = {nullptr, "", 0};
    // The parser gets a C string, so a line would end at its first NUL byte. The tree is stored
    // through the reference capture and outlives the redirection of descriptor 2.
    p.err = vxtest::capture_fd(2, [&] { p.tree = vandrilox_parse(&app, line.c_str()); });
    p.status = app.last_return_value;
    return p;
}

// Runs fn on a thread with a small stack: work that recursed once per level of a long chain
// would overflow it.
void on_small_stack(const std::function<void()> &fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 256 KiB over a chain of 100000 links is less than 3 bytes per link, so even the smallest
    // stack frame per link would not fit.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes;
    // the function to run travels through the void pointer instead. The const removed for that
    // trip is put back before the call.
    auto trampoline = [](void *arg) -> void * {
        (*static_cast<const std::function<void()> *>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()> *>(&fn)),
              0);
    // The join must come before the return: the thread uses fn and the caller's locals by
    // reference, and the caller reads the results right after.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// The count must not be negative, because the cast for the reservation would turn it into a huge
// size. Zero gives an empty string.
std::string repeat(const std::string &s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The tree is the exact text that show returns for the line, so a change in the format of show
// changes the expectations here.
struct ShapeCase {
    const char *line;
    const char *tree;
};

TEST(Grammar, TreeShapes) {
    // Pipes bind tighter than && and ||, which share one level and group to the left: "a || b &&
    // c" joins a and b first. A single & is an ordinary word, and so is the 2 in "2>err".
    const ShapeCase cases[] = {
        {"a | b | c", "CONNECTION(VX_PIPE, CONNECTION(VX_PIPE, SIMPLE(a), SIMPLE(b)), SIMPLE(c))"},
        {"a && b || c", "CONNECTION(VX_OR, CONNECTION(VX_AND, SIMPLE(a), SIMPLE(b)), SIMPLE(c))"},
        {"a | b && c | d", "CONNECTION(VX_AND, CONNECTION(VX_PIPE, SIMPLE(a), SIMPLE(b)), "
                           "CONNECTION(VX_PIPE, SIMPLE(c), SIMPLE(d)))"},
        {"a && b | c || d", "CONNECTION(VX_OR, CONNECTION(VX_AND, SIMPLE(a), "
                            "CONNECTION(VX_PIPE, SIMPLE(b), SIMPLE(c))), SIMPLE(d))"},
        {"(a || b) > out | c", "CONNECTION(VX_PIPE, GROUP(CONNECTION(VX_OR, SIMPLE(a), "
                               "SIMPLE(b)), [> out]), SIMPLE(c))"},
        {"< in cat -e > out", "SIMPLE(cat -e; < in, > out)"},
        {"> out", "SIMPLE(; > out)"},
        {"((a))", "GROUP(GROUP(SIMPLE(a), none), none)"},
        {"(a)>o<i", "GROUP(SIMPLE(a), [> o, < i])"},
        {"a & b", "SIMPLE(a & b)"},
        // Redirections anywhere among the words, in input order.
        {"> o echo a < i b", "SIMPLE(echo a b; > o, < i)"},
        {"(a) > x >> y < z", "GROUP(SIMPLE(a), [> x, >> y, < z])"},
        // The newline is a word character: the pipeline is complete.
        {"a |\n", "CONNECTION(VX_PIPE, SIMPLE(a), SIMPLE(\n))"},
        {"a||b&&c", "CONNECTION(VX_AND, CONNECTION(VX_OR, SIMPLE(a), SIMPLE(b)), SIMPLE(c))"},
        {"(a && (b | c)) || d", "CONNECTION(VX_OR, GROUP(CONNECTION(VX_AND, SIMPLE(a), "
                                "GROUP(CONNECTION(VX_PIPE, SIMPLE(b), SIMPLE(c)), none)), none), "
                                "SIMPLE(d))"},
        {"ls 2>err", "SIMPLE(ls 2; > err)"},
        {"echo \"a | b\" '&&'", "SIMPLE(echo \"a | b\" '&&')"},
    };
    // Only EXPECT checks are used, so one wrong shape does not hide the lines after it; show and
    // cmd_destroy both take a null tree.
    for (const ShapeCase &c : cases) {
        Parsed p = parse(c.line);
        EXPECT_EQ(show(p.tree), c.tree) << "line: [" << c.line << "]";
        EXPECT_EQ(p.err, "") << "line: [" << c.line << "]";
        EXPECT_EQ(p.status, 42) << "a successful parse leaves the record alone";
        cmd_destroy(p.tree);
    }
}

TEST(Grammar, WordsAreMovedWithTheirMarkersAndFlags) {
    Parsed p = parse("echo \"$X y\" > 'f g'");
    ASSERT_NE(p.tree, nullptr);
    const t_simple_cmd *s = p.tree->value.simple;
    // The second word of the line, after "echo".
    const t_worddesc *w = s->words->next->word;
    EXPECT_STREQ(w->word, "\"$X y\"");
    // One marker for each character of the word: blanks under the two quotes themselves, and a
    // double quote under each of the four characters between them.
    EXPECT_STREQ(w->marker, " \"\"\"\" ");
    // Compared as a whole, so an extra flag fails as well as a missing one.
    EXPECT_EQ(w->flags, WORD_DOLLARFLAG | WORD_QUOTEDFLAG | WORD_DQUOTEDFLAG);
    EXPECT_EQ(w->token_type, WORD_TOKEN);
    // The quotes are still part of the target: parsing does not remove them, neither here nor from
    // the words.
    EXPECT_STREQ(s->redirections->redirectee.filename->word, "'f g'");
    EXPECT_EQ(p.tree->flags, 0);
    EXPECT_EQ(p.tree->line, 0);
    EXPECT_EQ(s->line, 0);
    cmd_destroy(p.tree);
}

// The offending text is what the message puts between its quotes; "newline" stands for the end of
// the line.
struct ErrorCase {
    const char *line;
    const char *offending;
};

TEST(Grammar, SyntaxErrorsNameTheFirstUnconsumedToken) {
    // In "()" the group lacks a command, so its closing parenthesis is named. In "(a) b" the group
    // is complete and may be followed by redirections or a connector, but not by a word.
    const ErrorCase cases[] = {
        {"|", "|"},
        {"a |", "newline"},
        {"a &&", "newline"},
        {"&& b", "&&"},
        {"(a", "newline"},
        {"()", ")"},
        {"(a) b", "b"},
        {"a (b)", "("},
        {"a )", ")"},
        {"a >", "newline"},
        {"a > | b", "|"},
        {"a || | b", "|"},
        {"> out (a)", "("},
        {"a <", "newline"},
        {"> >> x", ">>"},
        {"a | | b", "|"},
        {"(a))", ")"},
        {"((a) && b", "newline"},
        // Most of the line is valid, and still no tree comes back.
        {"echo a > f && (b | c) >> g && d <", "newline"},
        {"a && b || c | (d) e", "e"},
    };
    for (const ErrorCase &c : cases) {
        Parsed p = parse(c.line);
        EXPECT_EQ(p.tree, nullptr) << "line: [" << c.line << "]";
        EXPECT_EQ(p.err, std::string("vandrilox: syntax error near unexpected token `") +
                             c.offending + "'\n")
            << "line: [" << c.line << "]";
        EXPECT_EQ(p.status, 2) << "line: [" << c.line << "]";
        // Does nothing when the parse failed as expected, and releases the tree when it wrongly
        // succeeded.
        cmd_destroy(p.tree);
    }
}

// The caret of a syntax error goes under the token the grammar stopped at, where the
// tokenizer noted it stands in the loop's line: the end of the line when the grammar wanted
// more, the opening quote of a quote left open.
TEST(Grammar, TheErrorColumnIsWhereTheStoppingTokenStands) {
    // Columns count bytes from 0, and a tab counts as one. In "x   >>  |" the x is at 0, the >> at
    // 4 and 5, and the stopping pipe at 8.
    const struct {
        const char *line;
        size_t column;
    } cases[] = {
        {"echo ( a", 5},        // `(' and what follows it are left
        {"echo a |", 8},        // newline: after the last character
        {"| ls", 0},            // the first token
        {"ls && && x", 6},      // the second `&&'
        {"x   >>  |", 8},       // after blanks
        {"  \t|", 3},           // a tab among them
        {"a\"b\"  (c", 6},      // after a quoted word
        {"echo \"a b\" )", 11}, // after a quoted blank
        {"(a) word", 4},        // a word after a group
        {"(a)  'q w' x", 5},    // quoted, taken whole
        {"echo 'abc", 5},       // an unclosed quote: its opening quote
        {"echo a\"b c", 6},     // inside a word
        {"echo 'a' \"b", 9},    // after a closed one
        {"x'a'\"b", 4},         // after a closed one in the same word
    };
    for (const auto &c : cases) {
        // The column is kept in the record, and parse drops its own record on return, so this test
        // calls the parser directly.
        t_vandrilox app = {};
        const vxtest::reader_attached attached(&app.line);
        app.line.text = c.line;
        // Preset to the value for no place, so a parse that never sets the column cannot pass by
        // accident, not even where 0 is expected.
        app.line.error_column = k_no_place;
        t_cmd *tree = nullptr;
        (void)vxtest::capture_fd(2, [&] { tree = vandrilox_parse(&app, c.line); });
        EXPECT_EQ(tree, nullptr) << "line: " << c.line;
        EXPECT_EQ(app.line.error_column, c.column) << "line: " << c.line;
        cmd_destroy(tree);
        // The places hang on the line record and not on the tree, so cmd_destroy does not cover
        // them.
        token_places_release(&app.line.places);
    }
}

// An open quote has its own message in place of the unexpected token, yet the same status 2. In
// the second line the valid "a &&" before it yields no tree either.
TEST(Grammar, UnclosedQuotesAreReportedThroughTheErrorCode) {
    Parsed p = parse("echo 'abc");
    EXPECT_EQ(p.tree, nullptr);
    EXPECT_EQ(p.err, "vandrilox: unexpected EOF while looking for matching `''\n");
    EXPECT_EQ(p.status, 2);
    p = parse("a && echo \"abc");
    EXPECT_EQ(p.tree, nullptr);
    EXPECT_EQ(p.err, "vandrilox: unexpected EOF while looking for matching `\"'\n");
    EXPECT_EQ(p.status, 2);
}

TEST(Grammar, EveryFailedLineLeavesAFailureCode) {
    // The command loop tells a failed line from an empty one by the code alone.
    for (const char *line : {"echo )", "a |", "(a) b", "&& a", "echo 'x"}) {
        Parsed p = parse(line);
        EXPECT_EQ(p.tree, nullptr) << line;
        EXPECT_EQ(p.status, 2) << line;
        EXPECT_NE(vx_errno_get(), VX_ESUCCESS) << line;
    }
}

// A record built without the here-document reader fails a line that needs it, as a document
// that cannot be read does, and a line that fails before its operators drops no body.
TEST(Grammar, AHereDocumentWithoutAReaderFailsTheLine) {
    // A missing reader gives status 1, while syntax errors and open quotes give 2. The last two
    // lines contain << as well, but their own error is the one reported.
    const struct {
        const char *line;
        const char *err;
        int status;
    } cases[] = {
        {"cat << EOF", "vandrilox: here-document: no reader for the body\n", 1},
        {"echo a | cat << A << B", "vandrilox: here-document: no reader for the body\n", 1},
        {"(a) ) << EOF", "vandrilox: syntax error near unexpected token `)'\n", 2},
        {"cat << EOF 'x", "vandrilox: unexpected EOF while looking for matching `''\n", 2},
    };
    for (const auto &c : cases) {
        t_vandrilox bare = {};
        Parsed p = {nullptr, "", 0};
        // The input holds the line that would end the first document, so the failure comes from
        // the missing reader and not from an input that ran out.
        vxtest::with_input("EOF\n", [&] { p = parse(c.line, &bare); });
        EXPECT_EQ(p.tree, nullptr) << c.line;
        EXPECT_EQ(p.err, c.err) << c.line;
        EXPECT_EQ(p.status, c.status) << c.line;
        EXPECT_NE(vx_errno_get(), VX_ESUCCESS) << c.line;
    }
}

TEST(Grammar, NothingToRunIsNotAFailure) {
    for (const char *line : {"", "   ", "\t \t"}) {
        Parsed p = parse(line);
        EXPECT_EQ(p.tree, nullptr);
        EXPECT_EQ(p.err, "");
        EXPECT_EQ(p.status, 42);
        EXPECT_EQ(vx_errno_get(), VX_ESUCCESS);
    }
    // A null line cannot go through parse, which takes a std::string, so the record is set up
    // here.
    t_vandrilox app = {};
    const vxtest::reader_attached attached(&app.line);
    app.last_return_value = 7;
    // A leftover failure code is planted first; without it the reset by the parse entry would not
    // be visible.
    vx_errno(VX_ENOMEM);
    EXPECT_EQ(vandrilox_parse(&app, nullptr), nullptr);
    EXPECT_EQ(app.last_return_value, 7);
    EXPECT_EQ(vx_errno_get(), VX_ESUCCESS) << "the parse entry resets the code first";
}

TEST(Grammar, ParseEntryResetsAStaleErrorCode) {
    // If the stale code survived into the parse, the valid line below could be taken for a failed
    // one.
    vx_errno(VX_EERRNO);
    Parsed p = parse("a | b");
    EXPECT_EQ(show(p.tree), "CONNECTION(VX_PIPE, SIMPLE(a), SIMPLE(b))");
    EXPECT_EQ(p.err, "");
    cmd_destroy(p.tree);
}

TEST(Grammar, ProductionsConsumeOnlyTheirConstruct) {
    t_vandrilox app = {};
    const vxtest::reader_attached attached(&app.line);
    t_wordlist *tokens = vandrilox_wordsplit("a b && c");
    // The productions are called directly here, without the parse entry that resets the code, so
    // the test resets it.
    vx_errno(VX_ESUCCESS);
    // The production moves the caller's list head past what it consumed. It stops at && and leaves
    // that token as the new head for the next call.
    t_cmd *cmd = vandrilox_pipeline_parse(&app, &tokens);
    EXPECT_EQ(show(cmd), "SIMPLE(a b)");
    ASSERT_NE(tokens, nullptr);
    EXPECT_EQ(tokens->word->token_type, AND_TOKEN);
    t_connector connector = VX_INVALID_CONNECTOR;
    // Takes the connector and the pipeline after it together, and reports which connector it was
    // through the last argument.
    t_cmd *opt = vandrilox_opt_cmds_parse(&app, &tokens, &connector);
    EXPECT_EQ(show(opt), "SIMPLE(c)");
    EXPECT_EQ(connector, VX_AND);
    EXPECT_EQ(tokens, nullptr);
    // Absent constructs give null, consume nothing and leave the code alone.
    tokens = vandrilox_wordsplit(") x");
    EXPECT_EQ(vandrilox_opt_cmds_parse(&app, &tokens, &connector), nullptr);
    EXPECT_EQ(vandrilox_optional_pipeline_parse(&app, &tokens), nullptr);
    EXPECT_EQ(vx_errno_get(), VX_ESUCCESS);
    EXPECT_EQ(tokens->word->token_type, CLOSE_PARENTH_TOKEN);
    // Nothing was consumed from this list, so it still belongs to the test; the tokens of the
    // first list went into the two trees.
    wordlist_destroy(tokens);
    cmd_destroy(cmd);
    cmd_destroy(opt);
}

TEST(Grammar, JoinMakesTheTreeSoFarTheLeftOperand) {
    t_cmd *a = cmd_create(VX_SIMPLE);
    t_cmd *b = cmd_create(VX_SIMPLE);
    ASSERT_TRUE(a && b);
    // The word lists are handed over to the commands, which is why the test releases nothing but
    // the joined tree.
    a->value.simple = simple_cmd_from_wordlist(vandrilox_wordsplit("a"));
    b->value.simple = simple_cmd_from_wordlist(vandrilox_wordsplit("b"));
    t_cmd *list = nullptr;
    t_cmd *subtree = a;
    t_cmd *opt = b;
    // Afterwards list, subtree and the result all name the same new node, so a single cmd_destroy
    // releases both operands with it.
    t_cmd *joined = connec_reorient_subtree(&list, &subtree, &opt, VX_OR);
    EXPECT_EQ(joined, list);
    EXPECT_EQ(subtree, list);
    EXPECT_EQ(show(joined), "CONNECTION(VX_OR, SIMPLE(a), SIMPLE(b))");
    cmd_destroy(joined);
}

TEST(Tree, CreateAndDestroyAcceptEmptyNodes) {
    for (t_cmd_type type : {VX_CONNECTION, VX_GROUP, VX_SIMPLE}) {
        t_cmd *cmd = cmd_create(type);
        ASSERT_NE(cmd, nullptr);
        EXPECT_EQ(cmd->type, type);
        EXPECT_EQ(cmd->flags, 0);
        EXPECT_EQ(cmd->line, 0);
        // A node starts without its payload, and cmd_destroy must cope with that, as a parse can
        // fail before the payload is filled in.
        EXPECT_EQ(cmd->value.simple, nullptr);
        cmd_destroy(cmd);
    }
    cmd_destroy(nullptr);
    simple_cmd_destroy(nullptr);
    // A connection missing its operands is released too.
    t_cmd *conn = cmd_create(VX_CONNECTION);
    t_cmd *second = cmd_create(VX_SIMPLE);
    t_cmd *list = nullptr;
    t_cmd *subtree = nullptr;
    // With a null subtree the new connection has no left operand, while conn above has no payload
    // at all; both must be released without a crash.
    ASSERT_NE(connec_reorient_subtree(&list, &subtree, &second, VX_AND), nullptr);
    cmd_destroy(conn);
    cmd_destroy(list);
}

TEST(Large, OneHundredThousandWords) {
    const int n = 100000;
    std::string line = "echo";
    for (int i = 0; i < n; ++i)
        line += " w" + std::to_string(i);
    Parsed p = parse(line);
    ASSERT_NE(p.tree, nullptr);
    const t_wordlist *w = p.tree->value.simple->words;
    int count = 0;
    const t_wordlist *last = nullptr;
    for (; w != nullptr; w = w->next, ++count)
        last = w;
    // One more than n because of "echo". An append that walked the list from its head each time
    // would take about n * n / 2 steps, or 5 billion here.
    EXPECT_EQ(count, n + 1);
    EXPECT_STREQ(last->word->word, ("w" + std::to_string(n - 1)).c_str());
    cmd_destroy(p.tree);
}

TEST(Large, OneHundredThousandRedirections) {
    const int n = 100000;
    // Redirections stand on both sides of the word x, so the check also covers the order across a
    // word in between.
    Parsed p = parse("cmd" + repeat(" > a", n) + " x" + repeat(" >> b", n));
    ASSERT_NE(p.tree, nullptr);
    const t_simple_cmd *s = p.tree->value.simple;
    int count = 0;
    const t_redirect *last = nullptr;
    for (const t_redirect *r = s->redirections; r != nullptr; r = r->next, ++count) {
        EXPECT_EQ(r->type, count < n ? VX_OUTPUT_TRUNC_REDIR : VX_OUTPUT_APPEND_REDIR);
        last = r;
    }
    EXPECT_EQ(count, 2 * n);
    EXPECT_STREQ(last->redirectee.filename->word, "b");
    // The first 18 characters reach just past the first redirection: both words are together and
    // the list starts with "> a".
    EXPECT_EQ(show(p.tree).substr(0, 18), "SIMPLE(cmd x; > a,");
    cmd_destroy(p.tree);
}

// Walks the left spine without recursion and checks every connection on it.
void expect_left_chain(const t_cmd *cmd, int connections, t_connector connector) {
    int depth = 0;
    while (cmd != nullptr && cmd->type == VX_CONNECTION) {
        const t_connec_cmd *c = cmd->value.connection;
        // ASSERT leaves the helper at the first wrong link, so one broken chain does not print a
        // failure for each of its nodes.
        ASSERT_EQ(c->connector, connector);
        ASSERT_EQ(c->second->type, VX_SIMPLE);
        cmd = c->first;
        ++depth;
    }
    // A chain of n commands has n - 1 connections, and the walk ends on the leftmost command.
    EXPECT_EQ(depth, connections);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->type, VX_SIMPLE);
}

TEST(Large, LongChainsParseAndAreDestroyedWithoutDeepRecursion) {
    const int n = 100000;
    const std::string and_chain = "a" + repeat(" && a", n - 1);
    const std::string pipe_chain = "a" + repeat("|b", n - 1);
    // The d of one repetition and the b of the next form a pipeline, so right operands are not all
    // simple commands and expect_left_chain does not apply to this tree.
    const std::string mixed = "a" + repeat(" | b && c || d", n / 3);
    std::string line = and_chain;
    Parsed and_tree = parse(and_chain);
    Parsed pipe_tree = parse(pipe_chain);
    Parsed mixed_tree = parse(mixed);
    EXPECT_EQ(and_tree.err, "");
    EXPECT_EQ(pipe_tree.err, "");
    EXPECT_EQ(mixed_tree.err, "");
    expect_left_chain(and_tree.tree, n - 1, VX_AND);
    expect_left_chain(pipe_tree.tree, n - 1, VX_PIPE);
    // Only the release runs on the small stack here; the trees were built on the test's own
    // thread.
    on_small_stack([&] {
        cmd_destroy(and_tree.tree);
        cmd_destroy(pipe_tree.tree);
        cmd_destroy(mixed_tree.tree);
    });
    // A failure at the very end releases the whole chain built before it.
    on_small_stack([&] {
        // Here the parse itself also runs on the small stack, so reading a long chain must not
        // recurse once per link either.
        Parsed failed = parse(and_chain + " &&");
        EXPECT_EQ(failed.tree, nullptr);
        EXPECT_EQ(failed.err, "vandrilox: syntax error near unexpected token `newline'\n");
    });
}

// nested(2) is "((a))", and a depth of 0 is the bare word.
std::string nested(int depth) {
    return repeat("(", depth) + "a" + repeat(")", depth);
}

// Depth of a tree of groups, walked without recursion.
int group_depth(const t_cmd *cmd) {
    // Follows only the command inside each group, so the count stops at the first node that is not
    // a group; a null tree counts 0.
    int depth = 0;
    while (cmd != nullptr && cmd->type == VX_GROUP) {
        cmd = cmd->value.group->cmd;
        ++depth;
    }
    return depth;
}

TEST(Nesting, DeepGroupsParseUpToTheLimit) {
    static_assert(VX_MAX_NESTING >= 1000);
    // The limit itself is still accepted; the next test starts one level above it.
    for (int depth : {1000, VX_MAX_NESTING}) {
        Parsed p = parse(nested(depth));
        EXPECT_EQ(p.err, "");
        EXPECT_EQ(group_depth(p.tree), depth);
        cmd_destroy(p.tree);
    }
}

TEST(Nesting, DeeperInputGetsOneClearMessage) {
    const std::string message = "vandrilox: syntax error: nesting deeper than " +
                                std::to_string(VX_MAX_NESTING) + " levels\n";
    // The last line has one group around VX_MAX_NESTING others, one level too many although
    // connectors stand between them. The unclosed parentheses must report the depth and not the
    // missing end.
    for (const std::string &line : {nested(VX_MAX_NESTING + 1), repeat("(", 100000), nested(100000),
                                    "a && (b | " + nested(VX_MAX_NESTING) + ")"}) {
        Parsed p = parse(line);
        EXPECT_EQ(p.tree, nullptr);
        // The whole text is compared, so a message repeated for each level on the way out, or a
        // syntax error added to it, would fail.
        EXPECT_EQ(p.err, message);
        EXPECT_EQ(p.status, 2);
    }
}

TEST(Nesting, DepthIsPerLevelAndResetByEveryParse) {
    // Many groups side by side are one level deep.
    Parsed wide = parse("(a)" + repeat(" && (a) | (b)", 5000));
    // There are 10001 groups in the line, but each is closed before the next one opens.
    EXPECT_EQ(wide.err, "");
    EXPECT_NE(wide.tree, nullptr);
    cmd_destroy(wide.tree);
    // A parse that went too deep leaves nothing behind for the next one of the same shell.
    t_vandrilox app = {};
    const vxtest::reader_attached attached(&app.line);
    Parsed deep = parse(nested(VX_MAX_NESTING + 1), &app);
    EXPECT_NE(deep.err.find("nesting deeper"), std::string::npos);
    // The same record goes on to fail for another reason, which must bring the ordinary message
    // and not the one about nesting.
    Parsed plain = parse("a |", &app);
    EXPECT_EQ(plain.err, "vandrilox: syntax error near unexpected token `newline'\n");
    // Uses the full depth allowed, so even one level left over from the earlier parses would push
    // it past the limit.
    Parsed again = parse(nested(VX_MAX_NESTING), &app);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(group_depth(again.tree), VX_MAX_NESTING);
    cmd_destroy(again.tree);
}

TEST(Robustness, OddBytesParseWithoutCrash) {
    // The byte before the parenthesis opens a two-byte UTF-8 character that never continues. It
    // must not swallow the parenthesis, which then follows a word and is the error.
    std::string odd = "echo \xff\xfe \xc3( | \x80\x81 && '\xe2\x94' \x01\x02\x7f";
    Parsed p = parse(odd);
    EXPECT_EQ(p.tree, nullptr);
    EXPECT_EQ(p.err, "vandrilox: syntax error near unexpected token `('\n");
    std::string invalid = "\xc3\x28 \xa0\xa1 | \xf0\x28\x8c\xbc && \xed\xa0\x80";
    p = parse(invalid);
    EXPECT_EQ(p.err, "vandrilox: syntax error near unexpected token `('\n");
    // A cut-off character and a byte that UTF-8 never uses are plain word characters and come back
    // byte for byte.
    p = parse("\xf0\x9f\x92\xa9 > \xe2\x82 | \xff");
    EXPECT_EQ(show(p.tree), "CONNECTION(VX_PIPE, SIMPLE(\xf0\x9f\x92\xa9; > \xe2\x82), "
                            "SIMPLE(\xff))");
    cmd_destroy(p.tree);
}

TEST(Robustness, TenMegabyteLine) {
    std::string line;
    line.reserve(10 << 20);
    while (line.size() < (10u << 20))
        line += "word \"quoted text\" 'single' > out | cat -e && x$HOME || (y) && ";
    // Each repetition ends in &&, which needs a command after it.
    line += "end";
    Parsed p = parse(line);
    EXPECT_EQ(p.err, "");
    ASSERT_NE(p.tree, nullptr);
    // Each repetition of 63 bytes adds three list connectors to the left spine, about half a
    // million in all, so the release has to work without recursion per link.
    on_small_stack([&] { cmd_destroy(p.tree); });
}

TEST(HereDocument, AFailedBodyEndsTheParseWithStatus1AndNoSyntaxMessage) {
    // In a child: a file size limit of 0 makes the body's write fail (the size signal is
    // ignored, so the write reports EFBIG), which fails the here-document.
    int err_pipe[2];
    int in_pipe[2];
    ASSERT_EQ(pipe(err_pipe), 0);
    ASSERT_EQ(pipe(in_pipe), 0);
    const std::string body = "body line\nEOF\n";
    // The 14 bytes fit in the pipe's buffer, so this write does not block although nobody is
    // reading yet.
    ASSERT_EQ(write(in_pipe[1], body.data(), body.size()), static_cast<ssize_t>(body.size()));
    // Closed before the fork, so that the child holds no write end of its own input and can meet
    // its end.
    close(in_pipe[1]);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {0, 0};
        // The limit and the redirected descriptors stay in the child. The limit concerns regular
        // files, so error messages still pass through the pipe.
        setrlimit(RLIMIT_FSIZE, &limit);
        dup2(in_pipe[0], 0);
        dup2(err_pipe[1], 2);
        close(err_pipe[0]);
        t_vandrilox app = {};
        // Without a reader the parse would also end with status 1, but for another reason than the
        // failed write.
        const vxtest::reader_attached attached(&app.line);
        t_cmd *tree = vandrilox_parse(&app, "cat << EOF && echo after");
        // _exit skips the exit handlers and buffered output copied from the test program. 255
        // marks a parse that wrongly returned a tree.
        _exit(tree == nullptr ? app.last_return_value : 255);
    }
    close(in_pipe[0]);
    // The parent must drop its own write end, or the read loop below would never see the end of
    // the pipe.
    close(err_pipe[1]);
    std::string err;
    char buf[512];
    ssize_t n;
    // Reading to the end comes before waitpid, so a child with much to report cannot block on a
    // full pipe while the parent waits for it.
    while ((n = read(err_pipe[0], buf, sizeof buf)) > 0)
        err.append(buf, static_cast<size_t>(n));
    close(err_pipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a failure, not an interrupt";
    EXPECT_EQ(err.find("syntax error"), std::string::npos) << err;
    EXPECT_NE(err, "") << "the here-document reports its own failure";
}

} // namespace
