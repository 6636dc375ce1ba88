// The allocation-failure sweep: sample scripts run once without failure, then once for every
// allocation they make (or a stride of them, to stay within VX_SWEEP_RUNS runs a script) with
// that one allocation failing. Every run must end on its own, without a crash, a sanitizer
// report or a here-document file left in /tmp, and a run whose output or status differs
// from the run without failure must say so on standard error in the system's format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_file.h"
#include "process_runner.h"

using namespace vxcases;

namespace {

struct Script {
    const char *name;
    bool driver;       // the parse driver on the file "input"; else the shell on stdin
    const char *setup; // shell commands run in the case directory first
    const char *text;
    // Wildcard expansion reads the current directory by its path, which a private /tmp hides
    // (the case directory stays reachable by relative names only): such a script runs on the
    // machine's /tmp, which is then not checked.
    bool by_path;
};

const Script k_scripts[] = {
    {"Pipes", false, "", "echo a b | /bin/cat | /bin/cat\n/bin/echo c | /bin/cat\necho $?\n",
     false},
    {"Redirections", false, "", "echo x > f\n/bin/cat < f >> g\necho y >> g\n/bin/cat g\n", false},
    {"HereDocuments", false, "",
     "/bin/cat << EOF\n$HOME body '$x'\nEOF\n/bin/cat << 'Q' | /bin/cat\nraw $x\nQ\necho done\n",
     false},
    {"Globs", false, "touch a.c b.c 'x y.c' one.txt",
     "echo *.c\necho ?ne.txt > out\n/bin/cat out\n", true},
    // Enough names for the sort of many names (an array of keys), one of them with a quote.
    {"ManyGlobbedNames", false,
     "i=0; while [ $i -lt 300 ]; do : > n$i.g; i=$((i + 1)); done; : > \"it's.g\"", "echo *.g\n",
     true},
    {"Export", false, "",
     "export A=1 B=\"two words\"\nunset A\n/usr/bin/env | /bin/grep '^B='\necho [$A] $B $?\n",
     false},
    {"GroupsAndLists", false, "",
     "(echo a && false) || echo b\n(cd / && pwd) > f\n/bin/cat f\nfalse || (echo c | /bin/cat)\n",
     false},
    {"Driver", true, "", "(echo a | cat << EOF) && echo \"$HOME\" > out || cat < in\nbody\nEOF\n",
     false},
};

std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool has_sanitizer_report(const std::string &err) {
    return err.find("AddressSanitizer") != std::string::npos ||
           err.find("LeakSanitizer") != std::string::npos ||
           err.find("runtime error:") != std::string::npos;
}

// A line of `err` in the system's format that the run without failure did not write.
bool names_a_failure(const std::string &err, const std::string &baseline_err) {
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("vandrilox: ", 0) == 0 && baseline_err.find(line) == std::string::npos)
            return true;
    return false;
}

class Sweep : public ::testing::TestWithParam<Script> {
  protected:
    // With count set, the number of allocations the run made is read into it.
    RunResult run(const Script &s, const std::vector<std::string> &extra,
                  unsigned long *count = nullptr) {
        TempDir dir;
        if (s.setup[0] != '\0') {
            RunRequest setup;
            setup.argv = {"/bin/sh", "-c", s.setup};
            setup.env = controlled_env(dir.path, {});
            setup.dir = dir.path;
            (void)run_program(setup);
        }
        RunRequest req;
        if (s.driver) {
            std::ofstream(dir.path + "/input") << s.text;
            req.argv = {VX_DRIVER_FAILALLOC_BIN, "input"};
        } else {
            req.argv = {VX_SHELL_FAILALLOC_BIN};
            req.stdin_text = s.text;
        }
        req.env = controlled_env(dir.path, extra);
        req.dir = dir.path;
        req.timeout_s = 30;
        // Every run has a /tmp of its own, which goes with it. The driver keeps its
        // here-document files by design: only the shell's /tmp is checked. Where no private
        // /tmp can be made (no root, no user namespaces) the program was not run: the shell
        // then runs on the machine's /tmp, this time and every later time, which it must leave
        // as it found it; the driver, which would leave a file there at every run, does not.
        req.private_tmp = !no_private_tmp_ && !s.by_path;
        RunResult r = run_program(req);
        if (r.no_private_tmp && !s.driver) {
            no_private_tmp_ = true;
            req.private_tmp = false;
            r = run_program(req);
        }
        r.no_private_tmp = r.no_private_tmp || no_private_tmp_;
        // Each run has a directory of its own: its name is no difference of result.
        r.out = replace_all(r.out, dir.path, "{{TMP}}");
        r.err = replace_all(r.err, dir.path, "{{TMP}}");
        if (count != nullptr)
            *count = std::strtoul(read_file(dir.path + "/alloc-count").c_str(), nullptr, 10);
        return r;
    }

  private:
    bool no_private_tmp_ = false;
};

TEST_P(Sweep, EveryFailedAllocationIsSurvivedAndReported) {
    const Script &s = GetParam();
    unsigned long count = 0;
    // Relative to the run's directory, which stays reachable under a private /tmp.
    const RunResult base = run(s, {"VX_ALLOC_COUNT=alloc-count"}, &count);
    if (base.no_private_tmp && s.driver)
        GTEST_SKIP() << "no private /tmp here (needs root or user namespaces), and the parse "
                        "driver would leave a here-document file in /tmp at every run";
    ASSERT_TRUE(base.started) << base.failure;
    ASSERT_FALSE(base.timed_out);
    ASSERT_FALSE(has_sanitizer_report(base.err)) << base.err;
    // A sweep of a script that fails by itself would test that failure only (a warning is no
    // failure).
    ASSERT_FALSE(names_a_failure(replace_all(base.err, "vandrilox: warning: ", "warning: "), ""))
        << "the run without failure fails:\n"
        << base.err;
    ASSERT_GT(count, 0u) << "no allocation was counted";
    const char *budget_text = getenv("VX_SWEEP_RUNS");
    const unsigned long budget =
        budget_text != nullptr ? std::strtoul(budget_text, nullptr, 10) : 400;
    const unsigned long stride = budget == 0 || count <= budget ? 1 : (count + budget - 1) / budget;
    if (base.no_private_tmp)
        std::printf("[  NOTE    ] no private /tmp here (needs root or user namespaces): /tmp is "
                    "not checked\n");
    std::printf("[  NOTE    ] %s: %lu allocations, every %lu%s failed in turn\n", s.name, count,
                stride, stride == 1 ? "" : "th");
    unsigned long differing = 0;
    for (unsigned long n = 1; n <= count; n += stride) {
        const RunResult r = run(s, {"VX_FAIL_ALLOC=" + std::to_string(n)});
        const std::string where = std::string(s.name) + ", allocation " + std::to_string(n);
        ASSERT_TRUE(r.started) << where << ": " << r.failure;
        EXPECT_FALSE(r.timed_out) << where << ": hangs";
        EXPECT_EQ(r.signal, 0) << where << ": killed by signal " << r.signal << "\n" << r.err;
        EXPECT_FALSE(has_sanitizer_report(r.err)) << where << "\n" << r.err;
        if (!s.driver && !r.no_private_tmp && !s.by_path) {
            EXPECT_EQ(r.tmp_listing, "") << where << ": left in /tmp:\n" << r.tmp_listing;
        }
        if (r.out != base.out || r.status != base.status) {
            ++differing;
            EXPECT_TRUE(names_a_failure(r.err, base.err))
                << where << ": the result changed silently\n--- stdout:\n"
                << r.out << "--- expected:\n"
                << base.out << "--- stderr:\n"
                << r.err << "--- status " << r.status;
        }
        if (HasFailure())
            return;
    }
    std::printf("[  NOTE    ] %s: %lu runs changed the result, each with a report\n", s.name,
                differing);
}

INSTANTIATE_TEST_SUITE_P(Scripts, Sweep, ::testing::ValuesIn(k_scripts),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
