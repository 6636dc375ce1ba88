// Integration runner: reads every tests/shell/*.cases file and registers one GoogleTest test per
// case, which runs the built program in a fresh temporary directory and checks its output.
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

// Turns case files into GoogleTest tests and runs them. main installs the signal handling, then
// register_cases parses the sorted files and gives RegisterTest a factory holding the case. When
// the test runs, run_case fills a temporary directory through prepare_dir, starts the program
// through run_case_program and compares status, stdout and stderr with the expectations. A case
// with a like section is then run again in a second directory under the named shell, and the two
// results are compared. TestBody looks at g_runner_stop after run_case has returned, when its
// directories are out of scope.
extern char **environ;

#include "case_file.h"
#include "process_runner.h"
#include "skip_main.h"

using namespace vxcases;

namespace {

// ---------------------------------------------------------------------------------------------
// One case

// {{TMP}} in environment values and arguments names the case directory, as in expectations.
std::vector<std::string> with_tmp(const std::vector<std::string> &items, const std::string &dir) {
    std::vector<std::string> out;
    for (const auto &i : items)
        out.push_back(replace_all(i, "{{TMP}}", dir));
    return out;
}

// Prepares a directory with the case's files and setup; returns an empty string or the fault.
std::string prepare_dir(const Case &c, const std::string &dir) {
    if (dir.empty())
        return std::string("mkdtemp: ") + strerror(errno);
    for (const auto &f : c.files) {
        if (!make_parents(dir, f.name))
            return "cannot make the directories of " + f.name + ": " + strerror(errno);
        std::string p = dir + "/" + f.name;
        // O_TRUNC lets a later file section of the same name replace an earlier one, and O_CLOEXEC
        // keeps the descriptor out of programs started meanwhile.
        int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return "cannot create " + f.name + ": " + strerror(errno);
        bool ok = write_all(fd, f.content);
        close(fd);
        if (!ok)
            return "cannot write " + f.name;
    }
    // Setup runs after the files are written, so its commands can read, change or remove them,
    // under the same environment and time limit as the program itself.
    if (c.setup) {
        RunRequest s;
        s.argv = {"/bin/sh", "-c", *c.setup};
        s.env = controlled_env(dir, with_tmp(c.env, dir));
        s.dir = dir;
        s.timeout_s = c.timeout_s;
        RunResult r = run_program(s);
        if (!r.started)
            return "setup: " + r.failure;
        if (r.timed_out)
            return "setup timed out";
        if (r.status != 0)
            return "setup ended with status " + std::to_string(r.status) + ", stderr:\n" +
                   show(r.err);
    }
    return "";
}

RunResult run_case_program(const Case &c, const std::string &dir, const std::string &binary) {
    RunRequest s;
    s.argv = {binary};
    // A case with an args section, even an empty one, passes exactly those arguments. Without one,
    // a driver program gets the single argument "input"; rfind at position 0 is a prefix test, so
    // it accepts both "driver" and "driver-failalloc".
    if (c.args)
        for (const auto &a : with_tmp(*c.args, dir))
            s.argv.push_back(a);
    else if (c.program.rfind("driver", 0) == 0)
        s.argv.push_back("input");
    s.env = controlled_env(dir, with_tmp(c.env, dir));
    s.dir = dir;
    s.stdin_text = c.stdin_text;
    // Read after prepare_dir, so the file may come from a file section or from setup; its bytes
    // replace any stdin text.
    if (!c.stdin_file.empty()) {
        std::ifstream in(dir + "/" + c.stdin_file, std::ios::binary);
        s.stdin_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    s.stdin_pipe = c.stdin_pipe;
    s.timeout_s = c.timeout_s;
    s.private_tmp = c.expected_tmp.has_value();
    RunResult r = run_program(s);
    // The sanitizer settings are the runner's, not the case's: where a program lists its
    // environment, their lines are taken out so that a case reads the same in every build.
    for (const auto &e : s.env) {
        for (const char *name : sanitizer_variables) {
            // Comparing the = sign as well keeps longer names apart: for a name X, the entry X=1
            // matches and XY=1 does not.
            if (e.compare(0, std::strlen(name) + 1, std::string(name) + "=") == 0) {
                r.out = drop_lines(r.out, e);
                r.err = drop_lines(r.err, e);
            }
        }
    }
    return r;
}

std::string describe_status(const RunResult &r) {
    std::string s = std::to_string(r.status);
    if (r.signal)
        s += " (killed by signal " + std::to_string(r.signal) + ")";
    return s;
}

// The commonest slip in a case file: a blank line before the next case is part of the section.
std::string blank_line_hint(const std::string &expected) {
    if (expected.size() >= 2 && expected.compare(expected.size() - 2, 2, "\n\n") == 0)
        return " (the expectation ends with a blank line; a blank line before the next case "
               "belongs to the section above it)";
    return "";
}

// FAIL and GTEST_SKIP return from this function, which must therefore stay void. Mismatches use
// EXPECT, which carries on, so one run can report a wrong status, stdout and stderr together.
void run_case(const Case &c) {
    SCOPED_TRACE(c.source + ":" + std::to_string(c.line) + ": case '" + c.name + "'");
    // Parse errors were stored in the case, so a malformed one shows up as a failing test instead
    // of running with half-read settings.
    if (!c.error.empty())
        FAIL() << c.error;

    for (const auto &program : c.needs)
        if (find_in_path(program, base_path).empty())
            GTEST_SKIP() << program << " is not installed";

    TempDir dir;
    std::string fault = prepare_dir(c, dir.path);
    if (!fault.empty())
        FAIL() << fault;

    // The -failalloc programs are the same with allocation-failure injection (VX_FAIL_ALLOC...).
    const std::string binary = c.program == "driver"             ? VX_DRIVER_BIN
                               : c.program == "shell-failalloc"  ? VX_SHELL_FAILALLOC_BIN
                               : c.program == "driver-failalloc" ? VX_DRIVER_FAILALLOC_BIN
                                                                 : VX_SHELL_BIN;
    RunResult r = run_case_program(c, dir.path, binary);
    // Asked before started, so a machine that cannot give a private /tmp skips the case instead of
    // failing it.
    if (r.no_private_tmp)
        GTEST_SKIP() << "a private /tmp needs a mount namespace (root, or user namespaces)";
    if (!r.started)
        FAIL() << r.failure;
    // Not fatal: the output collected so far is still compared below, which helps to show how far
    // the program got.
    if (r.timed_out)
        ADD_FAILURE() << "timed out after " << c.timeout_s << " s; the process group was killed";
    if (c.expected_tmp) {
        EXPECT_TRUE(glob_match(*c.expected_tmp, r.tmp_listing))
            << "/tmp afterwards differs\n--- expected:\n"
            << show(*c.expected_tmp) << "\n--- actual:\n"
            << show(r.tmp_listing);
    }

    std::string want_out = replace_all(c.expected_stdout, "{{TMP}}", dir.path);
    std::string want_err = replace_all(c.expected_stderr, "{{TMP}}", dir.path);
    EXPECT_EQ(r.status, c.expected_status) << "status: expected " << c.expected_status << ", got "
                                           << describe_status(r) << "\nstderr:\n"
                                           << show(r.err);
    EXPECT_TRUE(glob_match(want_out, r.out))
        << "stdout differs" << blank_line_hint(want_out) << "\n--- expected:\n"
        << show(want_out) << "\n--- actual:\n"
        << show(r.out);
    EXPECT_TRUE(glob_match(want_err, r.err))
        << "stderr differs" << blank_line_hint(want_err) << "\n--- expected:\n"
        << show(want_err) << "\n--- actual:\n"
        << show(r.err);

    if (c.like.empty())
        return;
    std::string other = find_in_path(c.like, reference_path());
    // The case's own expectations were checked; what it says of the other shell was not.
    if (other.empty())
        GTEST_SKIP() << c.like << " is not installed; the comparison with it was not made";
    // A fresh directory with files and setup made again, so nothing the first run wrote in its own
    // directory can influence the second.
    TempDir dir2;
    fault = prepare_dir(c, dir2.path);
    if (!fault.empty())
        FAIL() << c.like << " run: " << fault;
    // With args cleared, the other shell is started with its own path as the only argv entry;
    // environment, files, input and time limit stay the case's.
    Case plain = c;
    plain.args.reset();
    RunResult o = run_case_program(plain, dir2.path, other);
    if (!o.started)
        FAIL() << o.failure;
    // The two runs differ only in their directories; compare with those names taken out.
    std::string ours = replace_all(r.out, dir.path, "{{TMP}}");
    std::string theirs = replace_all(o.out, dir2.path, "{{TMP}}");
    EXPECT_EQ(r.status, o.status) << "status differs from " << c.like << ": ours "
                                  << describe_status(r) << ", " << c.like << " "
                                  << describe_status(o);
    EXPECT_EQ(ours, theirs) << "stdout differs from " << c.like << "\n--- ours:\n"
                            << show(ours) << "\n--- " << c.like << ":\n"
                            << show(theirs);
}

class CaseTest : public testing::Test {
  public:
    explicit CaseTest(Case c) : case_(std::move(c)) {}
    void TestBody() override {
        run_case(case_);
        // Stopped from outside: the case's directories are gone by now; end as asked.
        if (g_runner_stop != 0) {
            // With the default action back in place, raise can end the process by the signal
            // itself, so the parent sees that signal as the cause.
            signal(g_runner_stop, SIG_DFL);
            raise(g_runner_stop);
        }
    }

  private:
    Case case_;
};

// Turns each run of bytes other than letters and digits into one underscore and leaves none at
// either end: " a--b!" becomes "a_b". Text with nothing usable, such as "!!", becomes "unnamed".
std::string sanitise(const std::string &s) {
    std::string out;
    for (unsigned char ch : s) {
        if (std::isalnum(ch))
            out += static_cast<char>(ch);
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out.empty() ? "unnamed" : out;
}

void register_cases(const std::string &dir) {
    std::vector<std::string> files;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            // The name must be longer than the suffix, so a file called just ".cases" is passed
            // over and the suite name has at least one character to work from.
            if (n.size() > 6 && n.compare(n.size() - 6, 6, ".cases") == 0)
                files.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    // readdir promises no order; sorting keeps the registration order the same from run to run.
    std::sort(files.begin(), files.end());
    for (const auto &path : files) {
        std::string base = path.substr(path.rfind('/') + 1);
        std::string suite = sanitise(base.substr(0, base.size() - 6));
        // Counts sanitised names within one file, as different case names can collapse: "a b" and
        // "a-b" both give a_b, and the second is registered as a_b_2.
        std::map<std::string, int> seen;
        for (auto &c : parse_cases(path)) {
            std::string name = sanitise(c.name);
            int n = ++seen[name];
            if (n > 1)
                name += "_" + std::to_string(n);
            // Read before the call, because the lambda capture moves c and the order in which
            // arguments are evaluated is unspecified.
            int line = c.line;
            testing::RegisterTest(
                suite.c_str(), name.c_str(), nullptr, nullptr, path.c_str(), line,
                [c = std::move(c)]() -> testing::Test * { return new CaseTest(c); });
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    // A program that stops reading its piped standard input must not kill the runner.
    signal(SIGPIPE, SIG_IGN);
    install_stop_handlers();
    register_cases(VX_CASES_DIR);
    return vxtest::finish(RUN_ALL_TESTS());
}
