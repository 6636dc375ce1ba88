// The history file of interactive sessions. Each line is appended as it is entered: the file
// is opened by its path for that one write (append mode), so the line reaches whatever file
// the path names now, and a hang-up loses none. The file is cut to its last lines at start
// and at exit in place (no new file renamed over the path, which would leave the other
// sessions writing to a file that no longer has a name). Every append and every cut holds
// an exclusive lock on the file, so that sessions side by side never lose a line to a cut;
// where the lock cannot be had, a line is appended all the same and the file is not cut.
#include "line_editor.h"
#include "history.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "env_manip.h"
#include "libvx.h"
#include "vx_printf.h"

namespace {

constexpr int k_kept_lines = 1000;
constexpr size_t k_block = 16384;

struct s_history {
    char *path;   // null: no history file
    bool writing; // false once the file could not be opened or written (reported once)
};

s_history g_history = {nullptr, false};

void warn(int err) {
    vx_error("history: %s: %s\n", g_history.path, strerror(err));
}

// A history file is a regular file, or none yet. Anything else (a FIFO, a device, a
// directory, a socket) is never used: opening it could block the prompt or do what the
// device does. The session then keeps its history in memory.
constexpr int k_not_regular = -2;

void warn_not_regular(void) {
    vx_error("history: %s: not a regular file; the history is kept in memory for this "
             "session\n",
             g_history.path);
}

void warn_open_failure(int fd, int err) {
    if (fd == k_not_regular)
        warn_not_regular();
    else
        warn(err);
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

// The history file, opened with flags; -1 (errno set) when it cannot be, k_not_regular when
// the path names something else than a regular file. *locked tells whether this process
// alone holds its lock: a lock held elsewhere for more than about a second is given up on,
// so that no other program can hang the prompt.
int open_locked(int flags, bool *locked) {
    *locked = false;
    struct stat st;
    if (stat(g_history.path, &st) == 0 && !S_ISREG(st.st_mode))
        return k_not_regular;
    // Should the path become a FIFO meanwhile, the open still returns at once.
    const int fd = open(g_history.path, flags | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return k_not_regular;
    }
    for (int tries = 0; tries < 100; tries++) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            *locked = true;
            break;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break; // no locks on this file system: appends still are whole lines
        const struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return fd;
}

// Where the last `kept` lines of the file begin (a last line may lack its newline); 0 when
// the file holds no more than that. -1 on a read error.
off_t kept_lines_start(int fd, off_t size, char *block) {
    int newlines = 0;
    off_t end = size;
    while (end > 0) {
        const off_t from =
            end > static_cast<off_t>(k_block) ? end - static_cast<off_t>(k_block) : 0;
        const size_t len = static_cast<size_t>(end - from);
        if (pread(fd, block, len, from) != static_cast<ssize_t>(len))
            return -1;
        for (size_t i = len; i > 0; i--) {
            const off_t after = from + static_cast<off_t>(i);
            // The newline that ends the file's last line opens no line after it.
            if (block[i - 1] == '\n' && after != size && ++newlines == k_kept_lines)
                return after;
        }
        end = from;
    }
    return 0;
}

// Keeps the file's last lines where they are read: they are copied to its start, front to
// back, and the file is then cut to their length. Stopped half way, the file only holds some
// kept lines twice. The caller holds the lock.
int cut_in_place(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return errno;
    char block[k_block];
    const off_t start = kept_lines_start(fd, st.st_size, block);
    if (start < 0)
        return errno != 0 ? errno : EIO;
    if (start == 0)
        return 0;
    for (off_t from = start; from < st.st_size;) {
        const ssize_t got = pread(fd, block, k_block, from);
        if (got <= 0)
            return got < 0 ? errno : EIO;
        size_t done = 0;
        while (done < static_cast<size_t>(got)) {
            const ssize_t put = pwrite(fd, block + done, static_cast<size_t>(got) - done,
                                       from - start + static_cast<off_t>(done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return put < 0 ? errno : EIO;
            done += static_cast<size_t>(put);
        }
        from += got;
    }
    return ftruncate(fd, st.st_size - start) == 0 ? 0 : errno;
}

// Cuts the file under its lock, then loads it when load is set. False (reported) when the
// file cannot be opened: the session then writes no history.
bool cut_and_load(bool load) {
    bool locked;
    const int fd = open_locked(O_RDWR, &locked);
    if (fd < 0) {
        warn_open_failure(fd, errno);
        return false;
    }
    // Unlocked, a cut could drop a line another session is appending: the file stays whole.
    if (const int err = locked ? cut_in_place(fd) : 0; err != 0)
        warn(err);
    // Read while the lock is held, so that no cut by another session runs meanwhile.
    if (load) {
        const int err = read_history(g_history.path);
        if (err != 0 && err != ENOENT)
            warn(err);
    }
    close(fd);
    return true;
}

} // namespace

void history_start(t_vandrilox *app) {
    g_history.path = history_path(app);
    if (g_history.path == nullptr)
        return;
    g_history.writing = cut_and_load(true);
}

void history_note_line(const char *line) {
    add_history(line);
    if (!g_history.writing)
        return;
    const size_t len = vx_strlen(line);
    char *entry = vx_strjoin_sepc(line, "", '\n');
    if (entry == nullptr)
        return;
    bool locked;
    const int fd = open_locked(O_WRONLY | O_APPEND, &locked);
    const ssize_t written = fd >= 0 ? vx_write(fd, entry, len + 1) : -1;
    const int err = errno;
    if (fd >= 0)
        close(fd);
    free(entry);
    if (fd < 0) {
        warn_open_failure(fd, err);
        g_history.writing = false;
    } else if (written != static_cast<ssize_t>(len + 1)) {
        warn(written < 0 ? err : EIO);
        g_history.writing = false;
    }
}

void history_finish(void) {
    if (g_history.writing)
        (void)cut_and_load(false);
    g_history.writing = false;
    free(g_history.path);
    g_history.path = nullptr;
    clear_history();
}
