// The tree dump: the 27-line example byte for byte, the short cases, names out of range, and
// long chains printed exactly as the recursive definition does, without recursing per level.
#include <gtest/gtest.h>

#include "capture.h"
#include "cmd.h"
#include "cmd_parsing.h"
#include "libvx.h"
#include "redirect.h"
#include "treedrawing.h"
#include "vx_line_arena.h"
#include "wordsplit.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace {

// Builds one descriptor from literals. Both strings are duplicated with vx_strdup because the
// descriptor is later destroyed along with them. A null marker stays null, which the dump shows as
// "(null)".
t_worddesc *word(const char *text, const char *marker, char flags = 0,
                 t_token_type type = WORD_TOKEN) {
    return worddesc_create(vx_strdup(text), flags, marker ? vx_strdup(marker) : nullptr, type);
}

// Links the descriptors in argument order, with tail carrying the end of the list from one append
// to the next. An empty initializer list gives a null list.
t_wordlist *words(std::initializer_list<t_worddesc *> descs) {
    t_wordlist *list = nullptr;
    t_wordlist *tail = nullptr;
    for (t_worddesc *d : descs)
        EXPECT_TRUE(wordlist_append(&list, &tail, d));
    return list;
}

// Builds one unlinked redirection. calloc leaves next null, so the record is a complete
// one-element list until a caller sets next.
t_redirect *redirect(t_redir_type type, int source, int open_flags, t_worddesc *target,
                     const char *eof = nullptr) {
    auto *r = static_cast<t_redirect *>(calloc(1, sizeof(t_redirect)));
    r->type = type;
    r->source = source;
    r->open_flags = open_flags;
    // Octal 0644 is 6*64 + 4*8 + 4 = 420, the decimal value the expected dumps show for c_flags.
    r->c_flags = 0644;
    r->redirectee.filename = target;
    r->here_doc_eof = eof ? vx_strdup(eof) : nullptr;
    return r;
}

// Ends each piece with a newline, the last one included. Expected text that must stop in the
// middle of a line is therefore written as a plain string instead.
std::string lines(std::initializer_list<const char *> ls) {
    std::string out;
    for (const char *l : ls)
        out += std::string(l) + "\n";
    return out;
}

// The printers write to file descriptor 2, so the capture is made on the descriptor and returns
// the exact bytes, unfinished lines included.
std::string dump(const std::function<void()> &fn) {
    return vxtest::capture_fd(2, fn);
}

TEST(TreeDump, WorkedExampleOfASimpleCommand) {
    t_simple_cmd *cmd = simple_cmd_from_wordlist(words({word("cat", "   "), word("-e", "  ")}));
    ASSERT_NE(cmd, nullptr);
    // 577 is 1 + 64 + 512, which on Linux is O_WRONLY, O_CREAT and O_TRUNC. The redirection is
    // attached to the command here, so it must not be destroyed separately.
    cmd->redirections = redirect(VX_OUTPUT_TRUNC_REDIR, 1, 577, word("out", "   "));
    const std::string expected = lines({
        " ╰─ t_simple_cmd",
        "     ├─ line = 0",
        "     ├─ t_wordlist",
        "     │   ├─ t_worddesc",
        "     │   │   ├─ word   = [cat]",
        "     │   │   ├─ marker = [   ]",
        "     │   │   ├─ flags = 0",
        "     │   │   ╰─ t_token_type = WORD_TOKEN",
        "     │   ╰─ t_worddesc",
        "     │       ├─ word   = [-e]",
        "     │       ├─ marker = [  ]",
        "     │       ├─ flags = 0",
        "     │       ╰─ t_token_type = WORD_TOKEN",
        "     ╰─ redirections",
        "         ╰─ redirections[0]",
        "             ╰─ t_redirect",
        "                 ├─ redir_type = VX_OUTPUT_TRUNC_REDIR",
        "                 ├─ source = 1",
        "                 ├─ open_flags = 577",
        "                 ├─ c_flags = 420",
        "                 ├─ t_redirectee",
        "                 │   ╰─ t_worddesc",
        "                 │       ├─ word   = [out]",
        "                 │       ├─ marker = [   ]",
        "                 │       ├─ flags = 0",
        "                 │       ╰─ t_token_type = WORD_TOKEN",
        "                 ╰─ here_doc_eof = [(null)]",
    });
    EXPECT_EQ(dump([&] { simple_cmd_root_debug(cmd); }), expected);
    // The parser builds the same record from the text (its open flags are Linux's 577).
    t_vandrilox app = {};
    t_cmd *parsed = vandrilox_parse(&app, "cat -e > out");
    ASSERT_NE(parsed, nullptr);
    // Dumping value.simple instead of the whole tree leaves out the t_cmd levels, so the same
    // expected text serves both the hand-built and the parsed command.
    EXPECT_EQ(dump([&] { simple_cmd_root_debug(parsed->value.simple); }), expected);
    cmd_destroy(parsed);
    simple_cmd_destroy(cmd);
}

// Each printer has its own answer to null: most print a one-line placeholder, but the simple
// command prints nothing at all. A command that exists without words or redirections still prints
// its full frame.
TEST(TreeDump, ShortCases) {
    EXPECT_EQ(dump([] { cmd_root_debug(nullptr); }), " ╰─ t_cmd = NULL\n");
    EXPECT_EQ(dump([] { wordlist_root_debug(nullptr); }), " ╰─ t_wordlist = (empty wordlist)\n");
    EXPECT_EQ(dump([] { redirect_root_debug(nullptr); }),
              " ╰─ redirections = (empty redir list)\n");
    EXPECT_EQ(dump([] { simple_cmd_root_debug(nullptr); }), "");
    EXPECT_EQ(dump([] { worddesc_root_debug(nullptr); }), " ╰─ (null worddesc)\n");
    t_simple_cmd *empty = simple_cmd_from_wordlist(nullptr);
    EXPECT_EQ(
        dump([&] { simple_cmd_root_debug(empty); }),
        lines({" ╰─ t_simple_cmd", "     ├─ line = 0", "     ├─ t_wordlist = (empty wordlist)",
               "     ╰─ redirections = (empty redir list)"}));
    simple_cmd_destroy(empty);
}

TEST(TreeDump, WordFieldsAsTheyAre) {
    // Each row owns its descriptor until the loop below destroys it, and pairs it with the whole
    // expected dump.
    struct Row {
        t_worddesc *desc;
        const char *expected;
    } rows[] = {
        {word("a\"b\"", " \"\" ", 34),
         " ╰─ t_worddesc\n     ├─ word   = [a\"b\"]\n     ├─ marker = [ \"\" ]\n"
         "     ├─ flags = 34\n     ╰─ t_token_type = WORD_TOKEN\n"},
        // Bit 7 set: the flags char is signed.
        {word("x", nullptr, static_cast<char>(0x81), HERE_DOC_REDIR_TOKEN),
         " ╰─ t_worddesc\n     ├─ word   = [x]\n     ├─ marker = [(null)]\n"
         "     ├─ flags = -127\n     ╰─ t_token_type = HERE_DOC_REDIR_TOKEN\n"},
        {word("(", " ", 0, NOT_TOKEN),
         " ╰─ t_worddesc\n     ├─ word   = [(]\n     ├─ marker = [ ]\n"
         "     ├─ flags = 0\n     ╰─ t_token_type = NOT_TOKEN\n"},
        // Out of range: the label only, no name and no newline.
        {word("y", " ", 0, static_cast<t_token_type>(11)),
         " ╰─ t_worddesc\n     ├─ word   = [y]\n     ├─ marker = [ ]\n"
         "     ├─ flags = 0\n     ╰─ t_token_type = "},
    };
    for (Row &r : rows) {
        EXPECT_EQ(dump([&] { worddesc_root_debug(r.desc); }), r.expected);
        worddesc_destroy(r.desc);
    }
    // With two words the first is a middle child, so its fields are led by a vertical bar, while
    // those of the last word are led by blanks only.
    t_wordlist *list = words({word("a", " "), word("b", " ")});
    EXPECT_EQ(dump([&] { wordlist_root_debug(list); }),
              lines({" ╰─ t_wordlist", "     ├─ t_worddesc", "     │   ├─ word   = [a]",
                     "     │   ├─ marker = [ ]", "     │   ├─ flags = 0",
                     "     │   ╰─ t_token_type = WORD_TOKEN", "     ╰─ t_worddesc",
                     "         ├─ word   = [b]", "         ├─ marker = [ ]",
                     "         ├─ flags = 0", "         ╰─ t_token_type = WORD_TOKEN"}));
    wordlist_destroy(list);
}

TEST(TreeDump, RedirectionListsAndHereDocuments) {
    // A here-document redirection whose word has no marker. The delimiter keeps its quotes, so the
    // dump must show 'E' with them.
    t_redirect *list =
        redirect(VX_HEREDOC, 0, 0, word("/tmp/vandrilox_here_doc_x", nullptr), "'E'");
    // 5 is one past VX_HEREDOC, which is 4, so this record has no printable type name. It is also
    // the last of the list and must get the closing branch.
    list->next = redirect(static_cast<t_redir_type>(5), -1, 0, word("t", " "));
    // The first record is drawn as a middle child and the second as the last one. After the
    // missing type name, the next line's leader follows on the same output line, and the remaining
    // fields still print normally.
    EXPECT_EQ(
        dump([&] { redirect_root_debug(list); }),
        lines({" ╰─ redirections", "     ├─ redirections[0]", "     │   ╰─ t_redirect",
               "     │       ├─ redir_type = VX_HEREDOC", "     │       ├─ source = 0",
               "     │       ├─ open_flags = 0", "     │       ├─ c_flags = 420",
               "     │       ├─ t_redirectee", "     │       │   ╰─ t_worddesc",
               "     │       │       ├─ word   = [/tmp/vandrilox_here_doc_x]",
               "     │       │       ├─ marker = [(null)]", "     │       │       ├─ flags = 0",
               "     │       │       ╰─ t_token_type = WORD_TOKEN",
               "     │       ╰─ here_doc_eof = ['E']", "     ╰─ redirections[1]",
               "         ╰─ t_redirect"}) +
            // A type out of range: leader and branch only, no newline.
            "             ├─ " +
            lines({"             ├─ source = -1", "             ├─ open_flags = 0",
                   "             ├─ c_flags = 420", "             ├─ t_redirectee",
                   "             │   ╰─ t_worddesc", "             │       ├─ word   = [t]",
                   "             │       ├─ marker = [ ]", "             │       ├─ flags = 0",
                   "             │       ╰─ t_token_type = WORD_TOKEN",
                   "             ╰─ here_doc_eof = [(null)]"}));
    redirect_destroy(list);
}

// Checks a connection holding a group, then nodes made by hand that the parser is not asked to
// produce: a type without a name, a connection without a record and a connection without children.
TEST(TreeDump, CommandsConnectionsAndGroups) {
    t_vandrilox app = {};
    t_cmd *tree = vandrilox_parse(&app, "(a) | b");
    ASSERT_NE(tree, nullptr);
    // Only the start of the dump, down to the value of the innermost command. The parts after it
    // are checked by the separate searches below.
    const std::string expected = lines(
        {" ╰─ t_cmd", "     ├─ t_cmd_type = VX_CONNECTION", "     ├─ flags = 0", "     ├─ line = 0",
         "     ╰─ value", "         ╰─ t_connec_cmd", "             ├─ first",
         "             │   ╰─ t_cmd", "             │       ├─ t_cmd_type = VX_GROUP",
         "             │       ├─ flags = 0", "             │       ├─ line = 0",
         "             │       ╰─ value", "             │           ╰─ t_group_cmd",
         "             │               ├─ cmd", "             │               │   ╰─ t_cmd",
         "             │               │       ├─ t_cmd_type = VX_SIMPLE",
         "             │               │       ├─ flags = 0",
         "             │               │       ├─ line = 0",
         "             │               │       ╰─ value"});
    const std::string out = dump([&] { cmd_root_debug(tree); });
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    // The simple command sits four levels deeper, its lines led by the same drawing.
    const std::string lead = "             │               │           ╰─ t_simple_cmd\n";
    EXPECT_NE(out.find(lead), std::string::npos);
    // The group's redirections are printed after its inner command, one level below a redirect
    // label, and get the placeholder when the group has none.
    EXPECT_NE(out.find("             │               ╰─ redirect\n"
                       "             │                   ╰─ redirections = (empty redir list)\n"),
              std::string::npos);
    // The connector comes after both children and closes the connection, so it must be the very
    // last line of the dump.
    const std::string tail = "             ╰─ t_connector = VX_PIPE\n";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    cmd_destroy(tree);

    // Names out of range leave their labels unfinished.
    t_cmd *odd = cmd_create(static_cast<t_cmd_type>(3));
    // The unnamed type leaves no newline, so the flags line continues the same output line. The
    // value label is printed with nothing below it, since no kind of command matches type 3.
    EXPECT_EQ(dump([&] { cmd_root_debug(odd); }),
              " ╰─ t_cmd\n     ├─ t_cmd_type =      ├─ flags = 0\n     ├─ line = 0\n"
              "     ╰─ value\n");
    // The record is released directly, so nothing has to choose what to destroy under value from a
    // type that names no kind of command.
    vx_line_release(odd);
    t_cmd *empty_conn = cmd_create(VX_CONNECTION);
    // A newly created connection has no t_connec_cmd yet, and the dump must say so instead of
    // following the null pointer.
    EXPECT_EQ(dump([&] { cmd_root_debug(empty_conn); }),
              " ╰─ t_cmd\n     ├─ t_cmd_type = VX_CONNECTION\n     ├─ flags = 0\n"
              "     ├─ line = 0\n     ╰─ value\n         ╰─ t_connec_cmd = NULL\n");
    // This record lives on the stack and is only printed, so it needs no release. Both children
    // are null and the connector has no name to print.
    t_connec_cmd conn = {nullptr, nullptr, VX_INVALID_CONNECTOR};
    t_buffer *leader = vx_buffer_new();
    EXPECT_EQ(dump([&] { connec_cmd_debug(&conn, &leader, true); }),
              " ╰─ t_connec_cmd\n     ├─ first\n     │   ╰─ t_cmd = NULL\n     ├─ second\n"
              "     │   ╰─ t_cmd = NULL\n     ╰─ t_connector = ");
    // Every indent made while printing must be undone by a matching dedent, also when the last
    // label stays unfinished. Otherwise later siblings would be drawn too deep.
    EXPECT_EQ(leader->length, 0u);
    vx_buffer_free(leader);
    cmd_destroy(empty_conn);
}

// indent prints the current leader and a branch, then lengthens the leader for the children;
// dedent removes that same piece and prints nothing.
TEST(TreeDrawing, IndentAndDedentKeepTheLeader) {
    t_buffer *leader = vx_buffer_new();
    dedent(&leader, true);
    dedent(&leader, false);
    EXPECT_EQ(leader->length, 0u) << "dedent on an empty leader changes nothing";
    // The three steps print " ├─ ", then " │  " and " ╰─ ", then " │  ", four blanks and " ├─ ".
    // Each step shows the leader as it was before that step lengthened it.
    EXPECT_EQ(dump([&] {
                  indent(&leader, false);
                  indent(&leader, true);
                  indent(&leader, false);
              }),
              " ├─  │   ╰─  │       ├─ ");
    // The leader now holds 6 + 4 + 6 = 16 bytes: the bar takes three bytes in UTF-8, so a middle
    // level adds six bytes and a last level four.
    EXPECT_STREQ(leader->buffer, " │      "
                                 " │  ");
    // The flag must repeat the one given to the matching indent, because it decides how many bytes
    // go: false removes six, leaving 10 of the 16.
    dedent(&leader, false);
    EXPECT_STREQ(leader->buffer, " │      ");
    EXPECT_EQ(leader->buffer[leader->length], '\0');
    EXPECT_EQ(leader->buffer[leader->length + 1], '\0') << "removed bytes are zeroed";
    // Undoes the two remaining levels in reverse order: four bytes for the last child, then six
    // for the middle one, so 10 goes to 6 and then to 0.
    dedent(&leader, true);
    dedent(&leader, false);
    EXPECT_EQ(leader->length, 0u);
    // A leader that is gone makes every step a no-op.
    t_buffer *gone = nullptr;
    EXPECT_EQ(dump([&] {
                  indent(&gone, true);
                  dedent(&gone, true);
                  cmd_debug(nullptr, &gone, true);
                  worddesc_debug(nullptr, &gone, true);
              }),
              "");
    vx_buffer_free(leader);
}

// A leader whose next growth cannot happen: the buffer releases itself, and the dump must end
// there without touching it again (the address sanitizer watches for that).
t_buffer *leader_that_cannot_grow() {
    auto *leader = static_cast<t_buffer *>(malloc(sizeof(t_buffer)));
    // Only eight bytes really exist, whatever capacity claims, so nothing may be written at
    // length. They are zeroed, so the buffer reads as an empty string.
    leader->buffer = static_cast<char *>(calloc(8, 1));
    leader->capacity = SIZE_MAX - 1;
    // Adding even the shorter piece of four bytes wraps around: SIZE_MAX - 3 + 4 is 0. No larger
    // size can be computed, so the append has to fail.
    leader->length = SIZE_MAX - 3;
    return leader;
}

TEST(TreeDrawing, ALeaderThatCannotGrowEndsTheDump) {
    t_vandrilox app = {};
    // The three lines parse to a simple command, a connection and a group, so each kind of value
    // meets a lost leader.
    for (const char *line : {"a > b", "a && b | c", "(a)"}) {
        t_cmd *tree = vandrilox_parse(&app, line);
        ASSERT_NE(tree, nullptr);
        t_buffer *leader = leader_that_cannot_grow();
        // The first line is printed before the leader has to grow. The growth then fails, and
        // every later step must see the null leader and print nothing.
        EXPECT_EQ(dump([&] { cmd_debug(tree, &leader, true); }), " ╰─ t_cmd\n") << line;
        EXPECT_EQ(leader, nullptr);
        // The first leader was released when its growth failed, so a new one is needed.
        leader = leader_that_cannot_grow();
        // A null simple command prints nothing and does not touch the leader, which is why the
        // same one can serve the next check.
        EXPECT_EQ(dump([&] { simple_cmd_debug(nullptr, &leader, true); }), "");
        // The placeholder line still comes out whole, because its label follows the branch that
        // was already printed; only the leader is lost.
        EXPECT_EQ(dump([&] { redirect_debug(nullptr, &leader, false); }),
                  " ├─ redirections = (empty redir list)\n");
        EXPECT_EQ(leader, nullptr);
        cmd_destroy(tree);
    }
}

// The dump as its recursive definition gives it, written independently of the printers.
struct Reference {
    std::string out;
    std::string leader;

    // Writes one line and enters its level. With an empty leader, open(false, ...) writes " ├─ "
    // and the label, and the next line starts with " │  ". Every open needs a close with the same
    // flag.
    void open(bool last, const std::string &label) {
        out += leader + (last ? " ╰─ " : " ├─ ") + label;
        leader += last ? "    " : " │  ";
    }
    // Counts bytes, not columns: four blanks for a last child, and six bytes for the bar piece,
    // whose bar alone takes three.
    void close(bool last) { leader.resize(leader.size() - (last ? 4 : 6)); }
    void leaf(bool last, const std::string &label) {
        open(last, label);
        close(last);
    }
    void word(const t_worddesc *w, bool last) {
        open(last, "t_worddesc\n");
        leaf(false, "word   = [" + std::string(w->word) + "]\n");
        leaf(false, "marker = [" + std::string(w->marker ? w->marker : "(null)") + "]\n");
        // The cast fixes the sign whatever the platform's plain char is: 0x81 prints as -127, not
        // 129.
        leaf(false, "flags = " + std::to_string(static_cast<signed char>(w->flags)) + "\n");
        // Indexed by the token's value, so the order must follow the enum. There is no range
        // check: only descriptors with valid types may come here.
        static const char *const types[] = {"NOT_TOKEN",
                                            "WORD_TOKEN",
                                            "OPEN_PARENTH_TOKEN",
                                            "CLOSE_PARENTH_TOKEN",
                                            "PIPE_TOKEN",
                                            "OR_TOKEN",
                                            "AND_TOKEN",
                                            "OUT_TRUNC_REDIR_TOKEN",
                                            "OUT_APPEND_REDIR_TOKEN",
                                            "IN_REDIR_TOKEN",
                                            "HERE_DOC_REDIR_TOKEN"};
        leaf(true, "t_token_type = " + std::string(types[w->token_type]) + "\n");
        close(last);
    }
    void redirs(const t_redirect *r, bool last) {
        if (r == nullptr)
            return leaf(last, "redirections = (empty redir list)\n");
        static const char *const types[] = {"VX_INVALID_REDIR", "VX_OUTPUT_TRUNC_REDIR",
                                            "VX_OUTPUT_APPEND_REDIR", "VX_INPUT_REDIR",
                                            "VX_HEREDOC"};
        open(last, "redirections\n");
        // A record is the last child exactly when its next is null. The same test is used for open
        // and close, before r advances, so the two remove and add the same bytes.
        for (int i = 0; r != nullptr; r = r->next, ++i) {
            open(r->next == nullptr, "redirections[" + std::to_string(i) + "]\n");
            open(true, "t_redirect\n");
            leaf(false, "redir_type = " + std::string(types[r->type]) + "\n");
            leaf(false, "source = " + std::to_string(r->source) + "\n");
            leaf(false, "open_flags = " + std::to_string(r->open_flags) + "\n");
            leaf(false, "c_flags = " + std::to_string(r->c_flags) + "\n");
            open(false, "t_redirectee\n");
            word(r->redirectee.filename, true);
            close(false);
            leaf(true, "here_doc_eof = [" +
                           std::string(r->here_doc_eof ? r->here_doc_eof : "(null)") + "]\n");
            close(true);
            close(r->next == nullptr);
        }
        close(last);
    }
    void simple(const t_simple_cmd *s, bool last) {
        open(last, "t_simple_cmd\n");
        // The line number is written as a constant, as are the flags in cmd, so this reference
        // only fits trees whose fields are zero.
        leaf(false, "line = 0\n");
        if (s->words == nullptr)
            leaf(false, "t_wordlist = (empty wordlist)\n");
        else {
            open(false, "t_wordlist\n");
            for (const t_wordlist *w = s->words; w != nullptr; w = w->next)
                word(w->word, w->next == nullptr);
            close(false);
        }
        redirs(s->redirections, true);
        close(last);
    }
    // Recurses into each child, so its stack use grows with the depth of the tree. That is why the
    // tests run it on their own thread and never on the small stack.
    void cmd(const t_cmd *c, bool last) {
        static const char *const types[] = {"VX_CONNECTION", "VX_GROUP", "VX_SIMPLE"};
        static const char *const connectors[] = {"", "VX_PIPE", "VX_AND", "VX_OR"};
        open(last, "t_cmd\n");
        leaf(false, "t_cmd_type = " + std::string(types[c->type]) + "\n");
        leaf(false, "flags = 0\n");
        leaf(false, "line = 0\n");
        open(true, "value\n");
        if (c->type == VX_CONNECTION) {
            open(true, "t_connec_cmd\n");
            open(false, "first\n");
            cmd(c->value.connection->first, true);
            close(false);
            open(false, "second\n");
            cmd(c->value.connection->second, true);
            close(false);
            leaf(true,
                 "t_connector = " + std::string(connectors[c->value.connection->connector]) + "\n");
            close(true);
        } else if (c->type == VX_GROUP) {
            open(true, "t_group_cmd\n");
            open(false, "cmd\n");
            cmd(c->value.group->cmd, true);
            close(false);
            // The group's redirections sit under a label of their own, and both that label and the
            // list below it are last children.
            open(true, "redirect\n");
            redirs(c->value.group->redirects, true);
            close(true);
            close(true);
        } else {
            simple(c->value.simple, true);
        }
        close(true);
        close(last);
    }
};

// The root is drawn as a last child, as cmd_root_debug does, so the output starts with " ╰─ " and
// the leader of its children is blank.
std::string reference_dump(const t_cmd *tree) {
    Reference ref;
    ref.cmd(tree, true);
    return ref.out;
}

// The shell state is local and gone on return, while the tree is handed to the caller, who
// destroys it. A failed parse is recorded here but also returned as null, so callers must check.
t_cmd *parsed(const std::string &line) {
    t_vandrilox app = {};
    t_cmd *tree = vandrilox_parse(&app, line.c_str());
    EXPECT_NE(tree, nullptr) << line;
    return tree;
}

std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(TreeDump, MatchesTheRecursiveDefinition) {
    // Covers chains of connectors, nested groups, redirections on groups and on commands, a
    // command starting with a redirection, and quoted words.
    const char *const trees[] = {
        "a",
        "a | b | c",
        "a && b | c || d",
        "(a || b) > out | c",
        "((a)) && (b | (c && d) >> x < y) || e",
        "< in cat -e \"q $X\" > out >> 'app' && ls 2>err",
        "(a | b) | (c && d) && (e)",
    };
    for (const char *line : trees) {
        t_cmd *tree = parsed(line);
        if (tree == nullptr)
            continue;
        EXPECT_EQ(dump([&] { cmd_root_debug(tree); }), reference_dump(tree)) << line;
        cmd_destroy(tree);
    }
}

TEST(TreeDump, LongChainsMatchAndDoNotRecursePerLevel) {
    // A chain long enough that the spine walk matters, compared byte for byte.
    t_cmd *medium = parsed("a" + repeat(" && b | c", 150) + " || (d && e) | f");
    ASSERT_NE(medium, nullptr);
    std::string out;
    // The lambda refers to out and medium on this stack, so both must live until the thread that
    // runs it is joined.
    std::function<void()> print = [&] { out = dump([&] { cmd_root_debug(medium); }); };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 256 KiB shared by 3000 levels is about 87 bytes a level, too little for a stack frame per
    // level with its call data.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    // pthread_create takes a plain function pointer, which only a lambda without captures converts
    // to. The real work therefore travels through the void pointer as the address of a
    // std::function.
    auto trampoline = [](void *arg) -> void * {
        (*static_cast<std::function<void()> *>(arg))();
        return nullptr;
    };
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &print), 0);
    // The join must come before out is read: it is what makes the thread's write to it complete
    // and visible here.
    pthread_join(thread, nullptr);
    EXPECT_EQ(out, reference_dump(medium));
    cmd_destroy(medium);

    // 3000 levels into /dev/null on a small stack: recursion per level would overflow it.
    t_cmd *chain = parsed("a" + repeat(" && a", 1500) + repeat(" | a", 1500));
    ASSERT_NE(chain, nullptr);
    std::function<void()> print_chain = [&] {
        const int null_fd = open("/dev/null", O_WRONLY);
        // Descriptor 2 belongs to the whole process, so the original is kept in a duplicate and
        // put back after the dump. Otherwise later messages would vanish into /dev/null.
        const int saved = dup(2);
        dup2(null_fd, 2);
        close(null_fd);
        cmd_root_debug(chain);
        dup2(saved, 2);
        close(saved);
    };
    // The same attributes are used again, so they are destroyed only after this second thread has
    // been created.
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &print_chain), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    cmd_destroy(chain);
}

} // namespace
