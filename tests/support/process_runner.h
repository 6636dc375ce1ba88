// Running a program under test as a user would: a fresh directory, a controlled environment,
// separate output streams, a time limit, and optionally a private /tmp.
#pragma once
#include <csignal>
#include <string>
#include <vector>

#include "case_file.h"

namespace vxcases {

// The runner's sanitizer settings, passed on to the programs under test.
constexpr const char *sanitizer_variables[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

bool write_all(int fd, const std::string &data);
std::string read_all_fd(int fd);
// A deleted file holding content, open for reading at offset 0.
int anonymous_file(const std::string &content);
void remove_tree(const std::string &path, int depth = 0);
bool make_parents(const std::string &dir, const std::string &rel);

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/vx_case_XXXXXX";
        if (mkdtemp(tmpl))
            path = tmpl;
    }
    ~TempDir() {
        if (!path.empty())
            remove_tree(path);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
};

// Set once the runner itself is interrupted or terminated; the program's group is killed.
extern volatile sig_atomic_t g_runner_stop;
void install_stop_handlers();

struct RunResult {
    bool started = false;
    std::string failure; // why it could not be started
    int status = -1;     // exit status, or 128 + signal number
    int signal = 0;
    bool timed_out = false;
    bool no_private_tmp = false; // a private /tmp was asked for and could not be made
    std::string out;
    std::string err;
    std::string tmp_listing;
};

struct RunRequest {
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::string dir;
    std::string stdin_text;
    bool stdin_pipe = false;
    int timeout_s = default_timeout_s;
    bool private_tmp = false;
};

// PATH, HOME and LC_ALL, the runner's sanitizer settings, then extra ("NAME=value" or
// "-NAME" to remove).
std::vector<std::string> controlled_env(const std::string &home,
                                        const std::vector<std::string> &extra);
// Moves the calling process into a mount namespace of its own: directly as root, else in a
// user namespace that maps the user to itself. False where neither is allowed.
bool private_mount_namespace();
// Milliseconds of the monotonic clock.
long now_ms();
bool wait_with_timeout(pid_t pid, long timeout_ms, int &wstatus);
RunResult run_program(const RunRequest &req);
// The full path of name in the directories of path, or "" when it is not there.
std::string find_in_path(const std::string &name, const std::string &path);
// Where the comparison cases look for their reference shells: base_path, or the runner's
// VX_REFERENCE_PATH when that is set (the runner's own checks point it elsewhere).
std::string reference_path();

} // namespace vxcases
