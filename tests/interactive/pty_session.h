// Terminal sessions for tests: the shell runs on a pseudo-terminal in a fresh directory, the test
// types keystrokes and waits for texts to appear on the screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "fixtures.h"
#include "process_runner.h"

namespace vxpty {

// Every wait is bounded by this; it only keeps a broken shell from hanging the suite.
constexpr int wait_ms = 10000;

using vxcases::now_ms;
using vxcases::remove_tree;
using vxtest::process_state;

inline void pause_ms(long ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Shows terminal output readably, control characters escaped.
inline std::string show(const std::string &s) {
    std::string out;
    for (unsigned char ch : s) {
        if (ch == '\n') {
            out += "\\n\n";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch < 32 || ch > 126) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", ch);
            out += b;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

class Session {
  public:
    Session() {
        char tmpl[] = "/tmp/vx_pty_XXXXXX";
        if (mkdtemp(tmpl))
            dir_ = tmpl;
    }

    ~Session() {
        if (pid_ > 0 && !reaped_) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
        // Here-document files the shell was seen holding are gone unless the shell failed.
        for (const auto &f : here_docs_seen_)
            unlink(f.c_str());
        if (!dir_.empty())
            remove_tree(dir_);
    }

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const std::string &dir() const { return dir_; }
    pid_t pid() const { return pid_; }
    const std::string &screen() const { return screen_; }

    // Starts the shell with a controlled environment (plus extra_env) and the arguments args;
    // true when it runs.
    // With as_job, the shell runs as a job of a parent in the same terminal session, in a
    // foreground process group of its own, as when another shell starts it: only then does the
    // kernel deliver keyboard stops to its group (a session leader's own group is orphaned).
    bool start(const std::string &term = "dumb", bool as_job = false,
               const std::vector<std::string> &extra_env = {},
               const std::vector<std::string> &args = {}) {
        if (dir_.empty())
            return false;
        std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + dir_,
                                        "TERM=" + term, "INPUTRC=/dev/null", "LC_ALL=C"};
        // An extra variable named like one of those replaces it (LC_ALL=C.UTF-8, say).
        for (const std::string &e : extra_env) {
            const std::string name = e.substr(0, e.find('=') + 1);
            const auto same = std::find_if(env.begin(), env.end(), [&](const std::string &d) {
                return d.compare(0, name.size(), name) == 0;
            });
            if (same != env.end())
                *same = e;
            else
                env.push_back(e);
        }
        for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char *v = getenv(name))
                env.push_back(std::string(name) + "=" + v);
        std::vector<char *> envp;
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string bin = VX_SHELL_BIN;
        std::vector<std::string> arg_texts = args;
        std::vector<char *> argv = {bin.data()};
        for (auto &a : arg_texts)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        struct winsize ws = {24, 80, 0, 0};
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ < 0)
            return false;
        if (pid_ == 0) {
            // A quit must not leave core files behind; the shell's message does not depend on one.
            struct rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            for (int s = 1; s < NSIG; s++)
                signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (chdir(dir_.c_str()) != 0)
                _exit(126);
            if (as_job) {
                const pid_t job = fork();
                if (job == 0) {
                    setpgid(0, 0);
                    execve(argv[0], argv.data(), envp.data());
                    _exit(127);
                }
                setpgid(job, job);
                signal(SIGTTOU, SIG_IGN);
                tcsetpgrp(0, job);
                int status = 0;
                while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
                }
                _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        return true;
    }

    // Writes keystrokes as a user types them.
    void type(const std::string &keys) { (void)vxcases::write_all(master_, keys); }

    // What a terminal sends for a paste when the program asked for pastes to be marked.
    void paste(const std::string &text) { type("\x1b[200~" + text + "\x1b[201~"); }

    // Gives the terminal a new size (the shell gets SIGWINCH), noting where in the output it
    // happened: the screen so far was drawn at the old width.
    void resize(unsigned short rows, unsigned short columns) {
        (void)rest();
        struct winsize ws = {rows, columns, 0, 0};
        ioctl(master_, TIOCSWINSZ, &ws);
        resizes_.push_back({screen_.size(), columns});
    }
    struct Resize {
        size_t at; // the length of the output drawn before it
        size_t columns;
    };
    const std::vector<Resize> &resizes() const { return resizes_; }

    // From now on a cursor position report asked for (ESC [ 6 n) is answered with what
    // answer gives for the output up to the question; unanswered before.
    void answer_cursor_queries(std::function<std::string(const std::string &)> answer) {
        answer_ = std::move(answer);
        answered_ = screen_.size();
    }

    // Reads the screen until `text` appears after what earlier calls consumed; true when it did.
    // The search then goes on after the text.
    bool expect(const std::string &text) {
        long deadline = now_ms() + wait_ms;
        for (;;) {
            size_t f = screen_.find(text, cursor_);
            if (f != std::string::npos) {
                cursor_ = f + text.size();
                return true;
            }
            long left = deadline - now_ms();
            if (left <= 0 || !read_some(left))
                return false;
        }
    }

    // Everything the terminal showed after the last match so far, once it has been quiet.
    std::string rest() {
        while (read_some(200)) {
        }
        return screen_.substr(cursor_);
    }

    // The end of the session: waits for the shell to exit, reading the screen meanwhile.
    // Returns its wait status, or -1 when it did not end within the bound.
    int wait_exit() {
        long deadline = now_ms() + wait_ms;
        for (;;) {
            int st = 0;
            pid_t r = waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                while (read_some(50)) {
                }
                return st;
            }
            if (now_ms() >= deadline)
                return -1;
            if (!read_some(50))
                pause_ms(10);
        }
    }

    // Waits until a child of the shell runs the program `name` and is asleep; returns its pid.
    pid_t wait_for_child(const std::string &name) {
        long deadline = now_ms() + wait_ms;
        while (now_ms() < deadline) {
            if (DIR *d = opendir("/proc")) {
                while (struct dirent *e = readdir(d)) {
                    pid_t p = static_cast<pid_t>(std::atoi(e->d_name));
                    if (p <= 0)
                        continue;
                    std::string stat = slurp("/proc/" + std::to_string(p) + "/stat");
                    size_t open = stat.find('(');
                    size_t close = stat.rfind(')');
                    if (open == std::string::npos || close == std::string::npos)
                        continue;
                    std::string comm = stat.substr(open + 1, close - open - 1);
                    char state = 0;
                    int ppid = 0;
                    std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid);
                    if (comm == name && ppid == pid_ && state == 'S') {
                        closedir(d);
                        return p;
                    }
                }
                closedir(d);
            }
            read_some(20);
        }
        return -1;
    }

    // Waits until the shell reads a here-document body: quit ignored (the here-document signal
    // mode) and the shell blocked in read on descriptor 0.
    bool wait_reading_here_doc() {
        long deadline = now_ms() + wait_ms;
        std::string base = "/proc/" + std::to_string(pid_);
        while (now_ms() < deadline) {
            std::string status = slurp(base + "/status");
            size_t at = status.find("SigIgn:");
            bool quit_ignored = false;
            if (at != std::string::npos) {
                unsigned long long mask = std::strtoull(status.c_str() + at + 7, nullptr, 16);
                quit_ignored = (mask >> (SIGQUIT - 1)) & 1;
            }
            // "0 0x0 ..." is read(0, ...); the shell sits in it until a line or a signal comes.
            // Where the kernel does not show system calls, a sleeping shell has to do.
            std::string sc = slurp(base + "/syscall");
            bool in_read =
                sc.empty() ? process_state(pid_) == 'S' : sc.compare(0, 6, "0 0x0 ") == 0;
            if (quit_ignored && in_read)
                return true;
            read_some(20);
        }
        return false;
    }

    // Here-document files the shell holds open now: paths in /tmp, or the link text of a
    // memory file ("/memfd:vandrilox_here_doc (deleted)"), which names nothing on disk and
    // counts once however many descriptors the shell has for it.
    std::vector<std::string> open_here_doc_files() {
        std::vector<std::string> out;
        std::vector<ino_t> memory_files;
        std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
        if (DIR *d = opendir(fds.c_str())) {
            while (struct dirent *e = readdir(d)) {
                char target[4096];
                std::string link = fds + "/" + e->d_name;
                ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
                if (n <= 0)
                    continue;
                target[n] = '\0';
                if (std::strncmp(target, "/tmp/vandrilox_here_doc_", 24) == 0) {
                    out.push_back(target);
                    here_docs_seen_.push_back(target);
                } else if (std::strncmp(target, "/memfd:vandrilox_here_doc", 25) == 0) {
                    struct stat st;
                    if (stat(link.c_str(), &st) == 0 &&
                        std::find(memory_files.begin(), memory_files.end(), st.st_ino) ==
                            memory_files.end()) {
                        memory_files.push_back(st.st_ino);
                        out.push_back(target);
                    }
                }
            }
            closedir(d);
        }
        return out;
    }

    // For failure messages: what the terminal showed since the last match.
    std::string context() const { return show(screen_.substr(cursor_)); }
    std::string all() const { return show(screen_); }

  private:
    // Reads what is available within timeout_ms; false when nothing came (or the shell is gone).
    bool read_some(long timeout_ms) {
        if (master_ < 0)
            return false;
        struct pollfd p = {master_, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(timeout_ms));
        if (r <= 0)
            return false;
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) {
            // EIO: every slave descriptor is closed; no more output will come.
            if (n < 0 && errno == EIO)
                pause_ms(std::min(timeout_ms, 20L));
            return false;
        }
        screen_.append(buf, static_cast<size_t>(n));
        if (answer_) {
            for (size_t q = screen_.find("\x1b[6n", answered_); q != std::string::npos;
                 q = screen_.find("\x1b[6n", answered_)) {
                answered_ = q + 4;
                type(answer_(screen_.substr(0, q)));
            }
        }
        return true;
    }

    std::string dir_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int master_ = -1;
    std::string screen_;
    size_t cursor_ = 0;
    std::vector<std::string> here_docs_seen_;
    std::vector<Resize> resizes_;
    std::function<std::string(const std::string &)> answer_;
    size_t answered_ = 0;
};

// Starts the shell without colour (so the line on the screen is the typed bytes; the colours
// have tests of their own, in terminal_pty_test.cpp) and waits for its first prompt.
inline void start_at_prompt(Session &s, const std::string &term = "dumb") {
    ASSERT_TRUE(s.start(term, false, {"NO_COLOR=1"})) << "cannot start " << VX_SHELL_BIN;
    ASSERT_TRUE(s.expect("$ ")) << "no prompt; screen:\n" << s.all();
}

// Checks $? at the prompt: echo st$?us shows st<status>us, which the typed line never does.
inline void expect_status(Session &s, int status) {
    s.type("echo st$?us\r");
    std::string want = "st" + std::to_string(status) + "us";
    EXPECT_TRUE(s.expect(want)) << "status " << status << " expected; screen:\n" << s.context();
    EXPECT_TRUE(s.expect("$ ")) << "no prompt after the status; screen:\n" << s.context();
}

} // namespace vxpty
