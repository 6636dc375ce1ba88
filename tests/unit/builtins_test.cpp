// Builtins called directly on parsed commands: output, messages, statuses, results.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include "builtins.h"
#include "capture.h"
#include "cmd.h"
#include "cmd_parsing.h"
#include "env_manip.h"
#include "executing.h"
#include "libvx.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Read by the export test, which sets an address-space limit; AddressSanitizer reserves far more
// address space than such a limit would leave.
constexpr bool k_sanitized = true;
#else
constexpr bool k_sanitized = false;
#endif

// What one builtin call leaves behind: its return value, the status it stored in the app record,
// and the text caught from descriptors 1 and 2.
struct Outcome {
    t_subprocess result;
    int status;
    std::string out;
    std::string err;
};

// Parses the line (plain words only: no quotes or expansions to post-process) and runs
// the builtin it names on app.
Outcome run_builtin(const char *line, t_vandrilox *app) {
    // These values come back unchanged when the line is no simple command, so the caller's own
    // checks still have something defined to compare.
    Outcome o{PARENTPROCESS, -1, "", ""};
    t_cmd *tree = vandrilox_parse(app, line);
    if (tree == nullptr || tree->type != VX_SIMPLE) {
        ADD_FAILURE() << "not a simple command: " << line;
        // Covers both ways into this branch, since cmd_destroy accepts a null tree.
        cmd_destroy(tree);
        return o;
    }
    t_simple_cmd *cmd = tree->value.simple;
    t_builtin_type type = get_builtin(cmd);
    // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_NE(type, BUILTIN_INVALID) << line;
    // The two captures are nested so that a single call fills both strings: the inner one takes
    // descriptor 1, the outer one descriptor 2, and the result leaves through the reference
    // capture.
    o.err = vxtest::capture_fd(2, [&] {
        o.out = vxtest::capture_fd(1, [&] { o.result = execute_builtin(cmd, app, type); });
    });
    // Statuses travel in the app record, not in the return value, so a status the caller preset
    // shows here if the builtin did not store its own.
    o.status = app->last_return_value;
    cmd_destroy(tree);
    return o;
}

// Each line goes through the real parser, so get_builtin sees genuine commands. "> f" yields one
// with a redirection and no words, which must give BUILTIN_INVALID although there is no name to
// compare.
TEST(GetBuiltin, MatchesExactNames) {
    t_vandrilox app = {};
    const std::pair<const char *, t_builtin_type> cases[] = {
        {"pwd", BUILTIN_PWD},
        {"cd x", BUILTIN_CD},
        {"export", BUILTIN_EXPORT},
        {"exit 1", BUILTIN_EXIT},
        {"echo", BUILTIN_ECHO},
        {"env", BUILTIN_ENV},
        {"unset A", BUILTIN_UNSET},
        {"Echo", BUILTIN_INVALID},
        {"echoo", BUILTIN_INVALID},
        {"ls", BUILTIN_INVALID},
        {"> f", BUILTIN_INVALID},
        {"true", BUILTIN_TRUE},
        {"false x", BUILTIN_FALSE},
        {": a b", BUILTIN_COLON},
        {"::", BUILTIN_INVALID},
        {"True", BUILTIN_INVALID},
        // Prefixes and near names, by first and second byte.
        {"e", BUILTIN_INVALID},
        {"ech", BUILTIN_INVALID},
        {"en", BUILTIN_INVALID},
        {"exec", BUILTIN_EXEC},
        {"exe", BUILTIN_INVALID},
        {"exitt", BUILTIN_INVALID},
        {"expor", BUILTIN_INVALID},
        {"c", BUILTIN_INVALID},
        {"pw", BUILTIN_INVALID},
        {"unsets", BUILTIN_INVALID},
    };
    for (const auto &[line, type] : cases) {
        t_cmd *tree = vandrilox_parse(&app, line);
        ASSERT_NE(tree, nullptr) << line;
        EXPECT_EQ(get_builtin(tree->value.simple), type) << line;
        cmd_destroy(tree);
    }
    EXPECT_EQ(get_builtin(nullptr), BUILTIN_INVALID);
}

// Only "exit 1 2" stays in the parent. The first argument is checked before the count: "exit x 2"
// reports the non-numeric x, not too many arguments.
TEST(BuiltinExit, ArgumentRules) {
    struct Case {
        const char *line;
        t_subprocess result;
        int status;
        const char *err;
    };
    // The stored status is a full int, not cut to eight bits: 256 stays 256. Larger numbers wrap:
    // 4294967297 is 2^32 + 1 and gives 1, while 2147483648 is 2^31 and gives the smallest int,
    // spelled as a subtraction because its magnitude does not fit an int literal. A lone sign
    // counts as 0.
    const Case cases[] = {
        {"exit", SUBPROCESS, 0, ""},
        {"exit 3", SUBPROCESS, 3, ""},
        {"exit -1", SUBPROCESS, -1, ""},
        {"exit 256", SUBPROCESS, 256, ""},
        {"exit +7", SUBPROCESS, 7, ""},
        {"exit -", SUBPROCESS, 0, ""},
        {"exit +", SUBPROCESS, 0, ""},
        {"exit 4294967297", SUBPROCESS, 1, ""},
        {"exit 2147483648", SUBPROCESS, -2147483647 - 1, ""},
        {"exit 1 2", PARENTPROCESS, 1, "vandrilox: exit: too many arguments\n"},
        {"exit x 2", SUBPROCESS, 2, "vandrilox: exit: x: numeric argument required\n"},
        {"exit 1x", SUBPROCESS, 2, "vandrilox: exit: 1x: numeric argument required\n"},
        {"exit --1", SUBPROCESS, 2, "vandrilox: exit: --1: numeric argument required\n"},
    };
    for (const Case &c : cases) {
        t_vandrilox app = {};
        // No row expects 42, so a status that exit failed to store would show.
        app.last_return_value = 42;
        Outcome o = run_builtin(c.line, &app);
        EXPECT_EQ(o.result, c.result) << c.line;
        EXPECT_EQ(o.status, c.status) << c.line;
        EXPECT_EQ(o.err, c.err) << c.line;
        EXPECT_EQ(o.out, "") << c.line;
    }
}

// An option is a dash followed by one or more n and nothing else, so "-nn" counts while "-", "-nx"
// and "-n-n" are printed. Options end at the first other word: in "-n -nn a -n b" the last -n is
// output.
TEST(BuiltinEcho, OptionsAndWords) {
    const std::pair<const char *, const char *> cases[] = {
        {"echo", "\n"},
        {"echo -n", ""},
        {"echo -n -nn a -n b", "a -n b"},
        {"echo - a", "- a\n"},
        {"echo -nx a", "-nx a\n"},
        {"echo -n-n a", "-n-n a\n"},
        {"echo a b c", "a b c\n"},
    };
    for (const auto &[line, expected] : cases) {
        t_vandrilox app = {};
        // Nonzero beforehand, so that the 0 expected below proves echo stores its status.
        app.last_return_value = 9;
        Outcome o = run_builtin(line, &app);
        EXPECT_EQ(o.out, expected) << line;
        EXPECT_EQ(o.status, 0) << line;
        EXPECT_EQ(o.result, PARENTPROCESS) << line;
    }
}

// The words go out in blocks: all of them, in order, across block boundaries, a word longer
// than a block included.
TEST(BuiltinEcho, ManyWordsAreWrittenWhole) {
    std::string line = "echo";
    std::string expected;
    for (int i = 0; i < 20000; i++) {
        // The long word sits in the middle, so blocks are already partly filled when it arrives
        // and further words follow it. The whole output comes to 228,884 bytes.
        const std::string word = i == 10000 ? std::string(100000, 'L') : "w" + std::to_string(i);
        line += " " + word;
        expected += (i ? " " : "") + word;
    }
    expected += "\n";
    t_vandrilox app = {};
    Outcome o = run_builtin(line.c_str(), &app);
    EXPECT_EQ(o.out, expected);
}

// The runs share one app record, so each sees what the earlier ones stored. An invalid name does
// not end the command: C=4 after 2B=3 is still stored, though the status is 1.
TEST(BuiltinExport, StoresReportsAndKeeps) {
    t_vandrilox app = {};
    Outcome o = run_builtin("export A=1 2B=3 C=4 D", &app);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "vandrilox: export: `2B=3': not a valid identifier\n");
    EXPECT_STREQ(env_get_val(app.env, "A"), "1");
    EXPECT_STREQ(env_get_val(app.env, "C"), "4");
    EXPECT_EQ(env_find_node_bykey(app.env, "D"), nullptr);
    // A name without "=" leaves the stored value alone, whereas "A=" below replaces it with an
    // empty string. "B=x=y" is split at the first "=" only.
    o = run_builtin("export A", &app);
    EXPECT_EQ(o.status, 0);
    EXPECT_STREQ(env_get_val(app.env, "A"), "1");
    o = run_builtin("export A= B=x=y", &app);
    EXPECT_EQ(o.status, 0);
    EXPECT_STREQ(env_get_val(app.env, "A"), "");
    EXPECT_STREQ(env_get_val(app.env, "B"), "x=y");
    env_destroy(app.env);
}

TEST(BuiltinExport, AFailedValueCopyIsReportedWithStatus1) {
    if (k_sanitized)
        GTEST_SKIP() << "an address-space limit cannot be combined with the sanitizers";
    // A value larger than what is left under the address-space limit cannot be copied.
    std::string line = "export BIG=" + std::string(64 << 20, 'v');
    // The limit would stay on the whole test program, so a child takes it. The child leaves
    // through _exit, which skips the parent's copied stdio buffers and exit handlers, and its code
    // tells which step failed.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        t_vandrilox app = {};
        t_cmd *tree = vandrilox_parse(&app, line.c_str());
        // Swapping with an empty string gives the 64 MiB back, which clear() need not do. It
        // happens before the size is measured; freed later, the block could make room for the very
        // copy that has to fail.
        std::string().swap(line);
        if (tree == nullptr)
            _exit(10);
        struct rlimit limit = {0, 0};
        getrlimit(RLIMIT_AS, &limit);
        // The first field of statm is the total program size in pages, the quantity RLIMIT_AS
        // bounds.
        FILE *maps = fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (maps == nullptr || fscanf(maps, "%lu", &pages) != 1)
            _exit(11);
        fclose(maps);
        // Current size plus 16 MiB: enough for the capture and the message, too little for a
        // second 64 MiB value.
        limit.rlim_cur = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + (16 << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(12);
        std::string err = vxtest::capture_fd(2, [&] { builtin_export(tree->value.simple, &app); });
        // The null env checks that the failed copy left no entry with a key but no value.
        bool ok = app.last_return_value == 1 && app.env == nullptr &&
                  err == "vandrilox: export: Cannot allocate memory\n";
        _exit(ok ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Checked first, because a child killed by a signal has no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// PAT is a prefix of PATH, so a comparison over the shorter length would confuse them. The unknown
// NOPE is no error.
TEST(BuiltinUnset, RemovesExactNames) {
    t_vandrilox app = {};
    ASSERT_NE(env_set_entry(&app.env, vx_strdup("PATH"), vx_strdup("/bin")), nullptr);
    ASSERT_NE(env_set_entry(&app.env, vx_strdup("PAT"), vx_strdup("x")), nullptr);
    Outcome o = run_builtin("unset PAT NOPE", &app);
    EXPECT_EQ(o.status, 0);
    EXPECT_STREQ(env_get_val(app.env, "PATH"), "/bin");
    EXPECT_EQ(env_get_val(app.env, "PAT"), nullptr);
    env_destroy(app.env);
}

// B is stored before A to show that the listing keeps insertion order and does not sort. The extra
// argument costs a warning only: the listing and status 0 remain.
TEST(BuiltinEnv, ListsInOrderAndWarnsAboutArguments) {
    t_vandrilox app = {};
    ASSERT_NE(env_set_entry(&app.env, vx_strdup("B"), vx_strdup("2")), nullptr);
    ASSERT_NE(env_set_entry(&app.env, vx_strdup("A"), vx_strdup("")), nullptr);
    Outcome o = run_builtin("env x", &app);
    EXPECT_EQ(o.out, "B=2\nA=\n");
    EXPECT_EQ(o.err, "vandrilox: env: ignoring arguments\n");
    EXPECT_EQ(o.status, 0);
    env_destroy(app.env);
}

// The lines go out in blocks: every line whole and in order across block boundaries, a
// value longer than a block included.
TEST(BuiltinEnv, ManyAndLongEntriesComeOutWhole) {
    t_vandrilox app = {};
    std::string want;
    for (int i = 0; i < 400; ++i) {
        const std::string key = "K" + std::to_string(i);
        // Lengths run from 0 to 36, so line ends fall at shifting places within a block; entry 200
        // alone is 10,000 bytes.
        const std::string value = i == 200 ? std::string(10000, 'v') : std::string(i % 37, 'x');
        ASSERT_NE(env_set_entry(&app.env, vx_strdup(key.c_str()), vx_strdup(value.c_str())),
                  nullptr);
    }
    // The expected text is built from the list itself, so the test ties the output to the list's
    // order.
    for (t_env *node = app.env; node != nullptr; node = node->next)
        want += std::string(node->key) + "=" + node->value + "\n";
    Outcome o = run_builtin("env", &app);
    EXPECT_EQ(o.out, want);
    EXPECT_EQ(o.status, 0);
    env_destroy(app.env);
}

// The empty record has no HOME, which the plain "cd" needs. Every line fails, so the working
// directory of the test program does not move.
TEST(BuiltinCd, Failures) {
    t_vandrilox app = {};
    Outcome o = run_builtin("cd a b", &app);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "vandrilox: cd: too many arguments\n");
    o = run_builtin("cd", &app);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "vandrilox: cd: HOME not set\n");
    o = run_builtin("cd /nonexistent-dir", &app);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "vandrilox: cd: /nonexistent-dir: No such file or directory\n");
}

// Each round also opens and closes two captures, so a descriptor leaked by capture_fd would be
// counted as well.
TEST(ExecuteBuiltin, LeavesNoDescriptorBehind) {
    t_vandrilox app = {};
    int before = vxtest::open_fd_count();
    for (int i = 0; i < 100; i++)
        run_builtin("echo x", &app);
    EXPECT_EQ(vxtest::open_fd_count(), before);
}

} // namespace
