// Running a program under test: files and directories, the environment, the time limit, and
// the private /tmp.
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

#include "process_runner.h"

extern char **environ;

namespace vxcases {

constexpr unsigned close_range_cloexec = 4; // CLOSE_RANGE_CLOEXEC of <linux/close_range.h>

// ---------------------------------------------------------------------------------------------
// Files and directories

bool write_all(int fd, const std::string &data) {
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = write(fd, data.data() + off, data.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

std::string read_all_fd(int fd) {
    std::string out;
    char buf[65536];
    off_t off = 0;
    for (;;) {
        ssize_t n = pread(fd, buf, sizeof buf, off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
        off += n;
    }
    return out;
}

// An anonymous regular file in /tmp (outside any case directory), read from the start.
int anonymous_file(const std::string &content) {
    char tmpl[] = "/tmp/vx_cases_io_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0)
        return -1;
    unlink(tmpl);
    if (!write_all(fd, content) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Removes a directory tree, first giving back the permissions a case may have taken away.
void remove_tree(const std::string &path, int depth) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode) && depth < 256) {
        chmod(path.c_str(), 0700);
        if (DIR *d = opendir(path.c_str())) {
            std::vector<std::string> names;
            while (struct dirent *e = readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.push_back(e->d_name);
            }
            closedir(d);
            for (const auto &n : names)
                remove_tree(path + "/" + n, depth + 1);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

bool make_parents(const std::string &dir, const std::string &rel) {
    size_t pos = 0;
    for (;;) {
        size_t slash = rel.find('/', pos);
        if (slash == std::string::npos)
            return true;
        std::string sub = dir + "/" + rel.substr(0, slash);
        if (mkdir(sub.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        pos = slash + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Running a program

// When the runner itself is interrupted or terminated, the program under test is killed at once
// so that the case ends, cleans up its directories, and the runner then ends by the same signal.
volatile sig_atomic_t g_runner_stop = 0;
namespace {
volatile sig_atomic_t g_running_group = 0;

void on_stop_signal(int signum) {
    g_runner_stop = signum;
    if (g_running_group > 0)
        kill(-g_running_group, SIGKILL);
}

} // namespace

void install_stop_handlers() {
    struct sigaction sa = {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &sa, nullptr);
}

std::vector<std::string> controlled_env(const std::string &home,
                                        const std::vector<std::string> &extra) {
    std::vector<std::string> env = {std::string("PATH=") + base_path, "HOME=" + home, "LC_ALL=C"};
    // Sanitizer settings of the runner reach the programs under test, and nothing else does.
    for (const char *name : sanitizer_variables)
        if (const char *v = getenv(name))
            env.push_back(std::string(name) + "=" + v);
    for (const auto &e : extra) {
        std::string name = e[0] == '-' ? e.substr(1) : e.substr(0, e.find('='));
        for (auto it = env.begin(); it != env.end();) {
            if (it->compare(0, name.size() + 1, name + "=") == 0)
                it = env.erase(it);
            else
                ++it;
        }
        if (e[0] != '-')
            env.push_back(e);
    }
    return env;
}

int pidfd_open_compat(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Waits for pid for at most timeout_ms; returns true when it ended (status stored).
bool wait_with_timeout(pid_t pid, long timeout_ms, int &wstatus) {
    long deadline = now_ms() + timeout_ms;
    int pfd = pidfd_open_compat(pid);
    for (;;) {
        pid_t r = waitpid(pid, &wstatus, WNOHANG);
        if (r == pid) {
            if (pfd >= 0)
                close(pfd);
            return true;
        }
        if (r < 0 && errno != EINTR) {
            if (pfd >= 0)
                close(pfd);
            wstatus = 0;
            return true;
        }
        long left = deadline - now_ms();
        if (left <= 0)
            break;
        if (pfd >= 0) {
            struct pollfd p = {pfd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::min(left, 1000L)));
        } else {
            struct timespec ts = {0, 2 * 1000 * 1000};
            nanosleep(&ts, nullptr);
        }
    }
    if (pfd >= 0)
        close(pfd);
    return false;
}

constexpr const char *no_private_tmp_mark = "(no private /tmp)\n";

// One line per entry of /tmp, sorted: name, size, permission bits. The random part of a
// here-document file name is shown as 11 X's when it has the right form (11 letters or digits),
// so that expectations can state the format exactly.
std::string list_tmp() {
    std::vector<std::string> lines;
    if (DIR *d = opendir("/tmp")) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..")
                continue;
            struct stat st;
            if (lstat(("/tmp/" + n).c_str(), &st) != 0)
                continue;
            const std::string prefix = "vandrilox_here_doc_";
            if (n.size() == prefix.size() + 11 && n.compare(0, prefix.size(), prefix) == 0 &&
                std::all_of(n.begin() + static_cast<long>(prefix.size()), n.end(),
                            [](unsigned char ch) { return std::isalnum(ch) && ch < 128; }))
                n = prefix + "XXXXXXXXXXX";
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            lines.push_back(n + " " + std::to_string(st.st_size) + " " + mode + "\n");
        }
        closedir(d);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto &l : lines)
        out += l;
    return out;
}

// In the forked child: a mount namespace with an empty tmpfs on /tmp. The child then runs the
// program in a grandchild and, once it has ended, lists /tmp into listing_fd and ends the way
// the program did. Without the privilege for it, the mark no_private_tmp_mark is written instead.
// The case directory, itself under /tmp, is entered first: it stays the working directory,
// reachable by relative names only.
bool private_mount_namespace() {
    if (unshare(CLONE_NEWNS) == 0)
        return true;
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    const auto put = [](const char *file, const std::string &text) {
        const int fd = open(file, O_WRONLY | O_CLOEXEC);
        const bool ok =
            fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0)
            close(fd);
        return ok;
    };
    return put("/proc/self/setgroups", "deny") &&
           put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

void enter_private_tmp(int listing_fd, int report_fd, const std::string &dir) {
    if (chdir(dir.c_str()) != 0 || !private_mount_namespace() ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0) {
        ssize_t ignored = write(listing_fd, no_private_tmp_mark, std::strlen(no_private_tmp_mark));
        (void)ignored;
        _exit(0);
    }
    pid_t program = fork();
    if (program == 0 || program < 0)
        return; // the grandchild (or, failing the fork, the child itself) runs the program
    // Keep nothing but the listing open, so that the program sees end of input on a pipe.
    (void)report_fd;
    for (int fd = 3; fd < 1024; fd++)
        if (fd != listing_fd)
            close(fd);
    int wstatus = 0;
    while (waitpid(program, &wstatus, 0) < 0 && errno == EINTR) {
    }
    std::string listing = list_tmp();
    ssize_t ignored = write(listing_fd, listing.data(), listing.size());
    (void)ignored;
    if (WIFSIGNALED(wstatus)) {
        signal(WTERMSIG(wstatus), SIG_DFL);
        raise(WTERMSIG(wstatus));
    }
    _exit(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 127);
}

RunResult run_program(const RunRequest &req) {
    RunResult res;
    int out_fd = anonymous_file("");
    int err_fd = anonymous_file("");
    int in_fd = -1;
    int pipe_w = -1;
    if (req.stdin_pipe) {
        int p[2];
        if (pipe2(p, O_CLOEXEC) == 0) {
            in_fd = p[0];
            pipe_w = p[1];
        }
    } else {
        in_fd = anonymous_file(req.stdin_text);
    }
    if (out_fd < 0 || err_fd < 0 || in_fd < 0) {
        res.failure = std::string("cannot make the standard descriptors: ") + strerror(errno);
        for (int fd : {out_fd, err_fd, in_fd, pipe_w})
            if (fd >= 0)
                close(fd);
        return res;
    }

    std::vector<char *> argv;
    for (const auto &a : req.argv)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const auto &e : req.env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    int report[2]; // the child writes errno here when it cannot start the program
    if (pipe2(report, O_CLOEXEC) != 0) {
        res.failure = std::string("pipe: ") + strerror(errno);
        for (int fd : {out_fd, err_fd, in_fd, pipe_w})
            if (fd >= 0)
                close(fd);
        return res;
    }

    int tmp_fd = req.private_tmp ? anonymous_file("") : -1;
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // The program may itself live under /tmp (a clone there): it is opened before the
        // private /tmp hides it, and started through that descriptor.
        int program_fd = -1;
        if (req.private_tmp) {
            program_fd = open(argv[0], O_PATH | O_CLOEXEC);
            enter_private_tmp(tmp_fd, report[1], req.dir);
        }
        // Ignored signals survive execve: give the program the dispositions a shell would.
        for (int s = 1; s < NSIG; s++)
            signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int err = 0;
        if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0)
            err = errno;
        if (!err && !req.private_tmp && chdir(req.dir.c_str()) != 0)
            err = errno;
        if (!err) {
            // Nothing of the runner's reaches the program; the report pipe closes on success.
            if (syscall(SYS_close_range, 3U, ~0U, close_range_cloexec) != 0)
                for (int fd = 3; fd < 1024; fd++)
                    if (fd != report[1])
                        close(fd);
            if (program_fd >= 0)
                fexecve(program_fd, argv.data(), envp.data());
            else
                execve(argv[0], argv.data(), envp.data());
            err = errno;
        }
        ssize_t ignored = write(report[1], &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    close(in_fd);
    if (pid < 0) {
        res.failure = std::string("fork: ") + strerror(errno);
        close(report[0]);
        close(out_fd);
        close(err_fd);
        if (pipe_w >= 0)
            close(pipe_w);
        return res;
    }
    setpgid(pid, pid);
    g_running_group = pid;

    std::atomic<bool> stop_feeding{false};
    std::thread feeder;
    if (pipe_w >= 0) {
        fcntl(pipe_w, F_SETFL, fcntl(pipe_w, F_GETFL) | O_NONBLOCK);
        feeder = std::thread([&]() {
            size_t off = 0;
            const std::string &data = req.stdin_text;
            while (off < data.size() && !stop_feeding) {
                ssize_t n = write(pipe_w, data.data() + off, data.size() - off);
                if (n > 0) {
                    off += static_cast<size_t>(n);
                } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    struct pollfd p = {pipe_w, POLLOUT, 0};
                    poll(&p, 1, 50);
                } else {
                    break; // the readers are gone
                }
            }
            close(pipe_w);
        });
    }

    int err = 0;
    ssize_t got = read(report[0], &err, sizeof err);
    close(report[0]);
    int wstatus = 0;
    if (got == static_cast<ssize_t>(sizeof err)) {
        waitpid(pid, &wstatus, 0);
        res.failure = "cannot run " + req.argv[0] + ": " + strerror(err);
    } else {
        res.started = true;
        if (!wait_with_timeout(pid, req.timeout_s * 1000L, wstatus)) {
            res.timed_out = true;
            kill(-pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
        }
    }
    // Whatever the program left running in its group goes too, so nothing outlives the case.
    kill(-pid, SIGKILL);
    g_running_group = 0;
    stop_feeding = true;
    if (feeder.joinable())
        feeder.join();

    if (WIFEXITED(wstatus)) {
        res.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        res.signal = WTERMSIG(wstatus);
        res.status = 128 + res.signal;
    }
    res.out = read_all_fd(out_fd);
    res.err = read_all_fd(err_fd);
    close(out_fd);
    close(err_fd);
    if (tmp_fd >= 0) {
        res.tmp_listing = read_all_fd(tmp_fd);
        close(tmp_fd);
        if (res.tmp_listing == no_private_tmp_mark) {
            res.no_private_tmp = true;
            res.tmp_listing.clear();
        }
    }
    return res;
}

std::string find_in_path(const std::string &name, const std::string &path) {
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        std::string p = dir + "/" + name;
        if (access(p.c_str(), X_OK) == 0)
            return p;
    }
    return "";
}

std::string reference_path() {
    const char *set = getenv("VX_REFERENCE_PATH");
    return set != nullptr ? set : base_path;
}

} // namespace vxcases
