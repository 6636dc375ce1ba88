// The integration runner's own checks: the matcher, the case format and the process runner,
// so that a fault there cannot make every case pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

#include "case_file.h"
#include "process_runner.h"
#include "skip_main.h"

using namespace vxcases;
using vxtest::k_skip_code;

namespace {

// Self-checks of the matcher, so a fault there cannot make every case pass.
TEST(RunnerMatcher, Holes) {
    struct Row {
        const char *pattern;
        const char *text;
        bool match;
    };
    // The fixed parts must occur in order without sharing characters. "ab{{*}}ba" needs at least
    // four characters, so "aba" fails although it starts with "ab" and ends with "ba".
    // "x{{*}}ab{{*}}aby" matches "xababy" with both holes empty, while "xaby" is too short to hold
    // "ab" and "aby" separately.
    const Row rows[] = {
        {"", "", true},
        {"", "x", false},
        {"abc", "abc", true},
        {"abc", "abcd", false},
        {"{{*}}", "", true},
        {"{{*}}", "any\nthing", true},
        {"a{{*}}", "a", true},
        {"a{{*}}", "ba", false},
        {"{{*}}a", "ba", true},
        {"{{*}}a", "ab", false},
        {"a{{*}}b", "ab", true},
        {"a{{*}}b", "a", false},
        {"ab{{*}}ba", "aba", false},
        {"a{{*}}b{{*}}c", "a-b-c", true},
        {"a{{*}}b{{*}}c", "a-c-b", false},
        {"x{{*}}ab{{*}}aby", "xababy", true},
        {"x{{*}}ab{{*}}aby", "xaby", false},
        {"x{{*}}ab{{*}}aby", "xabxaby", true},
        {"line 1: {{*}}\n", "line 1: not found\n", true},
        {"{", "{", true},
        {"{{*}", "{{*}", true},
        {".*", "ab", false},
    };
    for (const auto &r : rows)
        EXPECT_EQ(glob_match(r.pattern, r.text), r.match)
            << "pattern '" << show(r.pattern) << "' text '" << show(r.text) << "'";
}

TEST(RunnerMatcher, LongTextWithManyHoles) {
    // About four million equal characters and 1000 holes give a matcher that retries every split
    // far too many choices to finish. The second pattern, ending in "endx", has to fail, which is
    // where such retrying costs most.
    std::string text(1 << 22, 'a');
    text += "end";
    std::string pattern;
    for (int i = 0; i < 1000; i++)
        pattern += "a{{*}}";
    pattern += "end";
    EXPECT_TRUE(glob_match(pattern, text));
    EXPECT_FALSE(glob_match(pattern + "x", text));
}

TEST(RunnerFormat, DropLinesTakesOutWholeLinesOnly) {
    // Lines are compared whole, so "A=10" and "xA=1" stay. The last "A=1" goes too, although no
    // newline ends it.
    EXPECT_EQ(drop_lines("A=1\nX=2\nA=1\nA=10\nxA=1\nA=1", "A=1"), "X=2\nA=10\nxA=1\n");
    EXPECT_EQ(drop_lines("", "A=1"), "");
}

TEST(RunnerFormat, HeaderParts) {
    std::string key, rest;
    bool no_nl = false;
    split_header("file in put (no newline)", key, rest, no_nl);
    EXPECT_EQ(key, "file");
    EXPECT_EQ(rest, "in put");
    EXPECT_TRUE(no_nl);
    // The colon after the key is dropped. no_nl is still true from the previous call, so this also
    // checks that split_header resets it.
    split_header("like: bash", key, rest, no_nl);
    EXPECT_EQ(key, "like");
    EXPECT_EQ(rest, "bash");
    EXPECT_FALSE(no_nl);
    split_header("stdin-pipe", key, rest, no_nl);
    EXPECT_EQ(key, "stdin-pipe");
    EXPECT_EQ(rest, "");
}

TEST(RunnerFormat, EnvironmentIsExactlyTheControlledOne) {
    // The environment belongs to the whole process, so the sanitizer settings are put aside here
    // and restored at the end; otherwise later tests would start their programs without them.
    std::map<std::string, std::string> saved;
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char *v = getenv(name))
            saved[name] = v;
    unsetenv("ASAN_OPTIONS");
    unsetenv("UBSAN_OPTIONS");
    unsetenv("LSAN_OPTIONS");
    // A variable outside the passed-on set, which must not turn up in either result.
    setenv("VX_RUNNER_LEAK", "1", 1);
    // Entries apply in order to PATH, HOME, LC_ALL. "-LC_ALL" removes one, and "PATH=/x" erases
    // the default before being appended, so PATH ends up after A=1. The name stops at the first
    // '=', leaving "2=3" as the value of B.
    auto env = controlled_env("/h", {"A=1", "-LC_ALL", "PATH=/x", "B=2=3"});
    std::vector<std::string> want = {"HOME=/h", "A=1", "PATH=/x", "B=2=3"};
    EXPECT_EQ(env, want);
    setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
    env = controlled_env("/h", {});
    want = {std::string("PATH=") + base_path, "HOME=/h", "LC_ALL=C", "ASAN_OPTIONS=detect_leaks=1"};
    EXPECT_EQ(env, want);
    unsetenv("ASAN_OPTIONS");
    unsetenv("VX_RUNNER_LEAK");
    for (const auto &[name, value] : saved)
        setenv(name.c_str(), value.c_str(), 1);
}

// argv[0] has to be a path, since run_program hands it to execve without searching PATH.
RunRequest plain_request(std::vector<std::string> argv) {
    RunRequest s;
    s.argv = std::move(argv);
    s.env = controlled_env("/tmp", {});
    s.dir = "/tmp";
    return s;
}

TEST(RunnerProcess, ExactEnvironmentAndSeparateStreams) {
    RunRequest s = plain_request({"/bin/sh", "-c", "/usr/bin/env; echo oops >&2; exit 3"});
    s.env = {"ONLY=1", "PATH=/bin"};
    RunResult r = run_program(s);
    ASSERT_TRUE(r.started) << r.failure;
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "oops\n");
    // sh adds PWD (and maybe others); the runner's own variables must not reach it.
    EXPECT_NE(r.out.find("ONLY=1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("GTEST"), std::string::npos) << r.out;
}

TEST(RunnerProcess, StandardInputIsAFileOrAPipe) {
    for (bool piped : {false, true}) {
        // The shell reports what kind of descriptor it got, then cat copies the rest. In the piped
        // run cat ends only because the feeder closes the write end after the data.
        RunRequest s = plain_request(
            {"/bin/sh", "-c", "if test -p /dev/stdin; then echo pipe; else echo file; fi; cat"});
        s.stdin_text = "data\n";
        s.stdin_pipe = piped;
        RunResult r = run_program(s);
        ASSERT_TRUE(r.started) << r.failure;
        EXPECT_EQ(r.out, piped ? "pipe\ndata\n" : "file\ndata\n");
    }
}

TEST(RunnerProcess, LargeStreamsNeverBlock) {
    // A program that ignores a large piped input, and one that writes a large output.
    RunRequest s = plain_request({"/bin/true"});
    // 8 MiB is more than a pipe holds by default, and /bin/true reads none of it. Writing it all
    // before waiting would hang, so this relies on the non-blocking feeder thread that run_program
    // stops once the program has ended.
    s.stdin_text.assign(8 << 20, 'x');
    s.stdin_pipe = true;
    RunResult r = run_program(s);
    ASSERT_TRUE(r.started) << r.failure;
    EXPECT_EQ(r.status, 0);
    s = plain_request({"/bin/cat"});
    // Output goes to a file rather than a pipe, so cat can write all 8 MiB although nothing reads
    // it until the program has ended.
    s.stdin_text.assign(8 << 20, 'y');
    r = run_program(s);
    EXPECT_EQ(r.out.size(), s.stdin_text.size());
}

TEST(RunnerProcess, SignalDeathAndMissingProgram) {
    RunResult r = run_program(plain_request({"/bin/sh", "-c", "kill -TERM $$"}));
    ASSERT_TRUE(r.started) << r.failure;
    EXPECT_EQ(r.signal, SIGTERM);
    // A death by signal is reported the way a shell does it: SIGTERM is 15, so the status is 143.
    EXPECT_EQ(r.status, 128 + SIGTERM);
    // The fork succeeds here and execve fails in the child, which sends errno back over the report
    // pipe. That is how a program that never started is told apart from one that exits with 127.
    r = run_program(plain_request({"/nonexistent/program"}));
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.failure.find("No such file"), std::string::npos) << r.failure;
}

TEST(RunnerProcess, TimeoutKillsTheWholeGroup) {
    // The background sleep holds the output file; it must be gone too, or it would outlive us.
    RunRequest s = plain_request({"/bin/sh", "-c", "sleep 30 & echo $!; sleep 30"});
    // One second is well short of the 30-second sleeps, so the limit is what ends the run. The
    // shell has no job control here, so its background sleep stays in the process group that gets
    // killed.
    s.timeout_s = 1;
    RunResult r = run_program(s);
    ASSERT_TRUE(r.started) << r.failure;
    EXPECT_TRUE(r.timed_out);
    // The shell printed the background process id before the limit struck, and the output file
    // keeps it after the kill. atoi gives 0 for empty output, which the next check rejects.
    pid_t straggler = static_cast<pid_t>(std::atoi(r.out.c_str()));
    ASSERT_GT(straggler, 0);
    // Killed by SIGKILL, it is soon gone or a zombie of its new parent (bounded wait).
    char state = '?';
    for (int tries = 0; tries < 500; tries++) {
        // Once the process is gone the file cannot be opened, so fields stays empty, no ')' is
        // found and the state becomes 'X'. With 500 tries 10 ms apart, the wait lasts about five
        // seconds at most.
        std::ifstream st("/proc/" + std::to_string(straggler) + "/stat");
        std::string fields;
        std::getline(st, fields);
        size_t close_paren = fields.rfind(')');
        state = close_paren == std::string::npos || close_paren + 2 >= fields.size()
                    ? 'X'
                    : fields[close_paren + 2];
        if (state == 'X' || state == 'Z')
            break;
        struct timespec ts = {0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    EXPECT_TRUE(state == 'X' || state == 'Z') << "background process still in state " << state;
}

// A comparison case whose reference shell cannot be found is skipped, and the run names it
// with the reason, as every other skip (the runner's main, tests/support/skip_main.cpp); one
// found is run and compared. Checked on two of this file's comparison cases, in a run of the
// runner itself whose reference shells are looked for in a directory of the test's making.
TEST(RunnerComparison, AMissingReferenceShellIsASkipWithItsReason) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0) << strerror(errno);
    self[n] = '\0';
    const std::string bash_case = "runner_selftest.a_file_section_is_created_in_the_case_directory";
    const std::string dash_case =
        "runner_selftest.a_file_in_a_subdirectory_without_its_last_newline";
    struct Row {
        const char *name;
        const char *shells; // what the reference shells do: "" for none, else a shell script
        int status;
        std::vector<std::string> shown; // lines the run must show
    };
    const Row rows[] = {
        {"missing",
         "",
         k_skip_code,
         {"[  REASON  ] " + bash_case +
              ": bash is not installed; the comparison with it was not made\n",
          "[  REASON  ] " + dash_case +
              ": dash is not installed; the comparison with it was not made\n"}},
        {"alike", "exec /bin/sh \"$@\"", 0, {"[  PASSED  ] 2 tests.\n"}},
        {"different",
         "echo other",
         1,
         {"stdout differs from bash\n", "stdout differs from dash\n"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir shells;
        ASSERT_FALSE(shells.path.empty());
        for (const char *name : {"bash", "dash"}) {
            if (row.shells[0] == '\0')
                break;
            const std::string p = shells.path + "/" + name;
            std::ofstream(p) << "#!/bin/sh\n" << row.shells << "\n";
            ASSERT_EQ(chmod(p.c_str(), 0755), 0);
        }
        RunRequest s = plain_request(
            {self, "--gtest_filter=" + bash_case + ":" + dash_case, "--gtest_color=no"});
        s.env.push_back("VX_REFERENCE_PATH=" + shells.path);
        const RunResult r = run_program(s);
        ASSERT_TRUE(r.started) << r.failure;
        EXPECT_EQ(r.status, row.status) << r.out;
        for (const std::string &line : row.shown)
            EXPECT_NE(r.out.find(line), std::string::npos) << "no line " << line << r.out;
        if (row.status != k_skip_code) {
            EXPECT_EQ(r.out.find("[  REASON  ]"), std::string::npos) << r.out;
        }
    }
}

} // namespace
