// The history file of interactive sessions. Lines are appended as they are entered (one
// write each, to a descriptor opened in append mode), so that two sessions keep all their
// lines and a hang-up loses none; the file is cut to its last lines at start and at exit.
#include "history.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <readline/history.h>
#include <unistd.h>

#include "env_manip.h"
#include "libvx.h"
#include "vx_printf.h"

namespace {

constexpr int k_kept_lines = 1000;
constexpr int k_history_fd_min = 10;

struct s_history {
    char *path; // null: no history file
    int fd;     // -1 once writing has failed
};

s_history g_history = {nullptr, -1};

void warn(int err) {
    vx_error("history: %s: %s\n", g_history.path, strerror(err));
}

// $HISTFILE, else $HOME/.vandrilox_history; null when neither can be had.
char *history_path(t_vandrilox *app) {
    const char *file = env_get_val(app->env, "HISTFILE");
    if (file != nullptr && file[0] != '\0')
        return vx_strdup(file);
    const char *home = env_get_val(app->env, "HOME");
    if (home == nullptr || home[0] == '\0')
        return nullptr;
    return vx_strjoin_sepc(home, ".vandrilox_history", '/');
}

} // namespace

void history_start(t_vandrilox *app) {
    g_history.path = history_path(app);
    if (g_history.path == nullptr)
        return;
    const int fd = open(g_history.path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        warn(errno);
        return;
    }
    g_history.fd = fcntl(fd, F_DUPFD_CLOEXEC, k_history_fd_min);
    close(fd);
    if (g_history.fd < 0) {
        warn(errno);
        return;
    }
    (void)history_truncate_file(g_history.path, k_kept_lines);
    const int err = read_history(g_history.path);
    if (err != 0 && err != ENOENT)
        warn(err);
}

void history_note_line(const char *line) {
    add_history(line);
    if (g_history.fd < 0)
        return;
    const size_t len = vx_strlen(line);
    char *entry = vx_strjoin_sepc(line, "", '\n');
    if (entry == nullptr)
        return;
    const ssize_t written = vx_write(g_history.fd, entry, len + 1);
    const int err = errno;
    free(entry);
    if (written != static_cast<ssize_t>(len + 1)) {
        warn(written < 0 ? err : EIO);
        close(g_history.fd);
        g_history.fd = -1;
    }
}

void history_finish(void) {
    if (g_history.fd >= 0) {
        close(g_history.fd);
        g_history.fd = -1;
        (void)history_truncate_file(g_history.path, k_kept_lines);
    }
    free(g_history.path);
    g_history.path = nullptr;
    clear_history();
}
