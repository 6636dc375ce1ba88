// The here-document files of the current command line, from the parse that makes them to
// the end of the run. This list is their only owner: a failed parse, a skipped command, an
// interrupt and a fatal signal all remove them from here.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "here_doc.h"
#include "libvx.h"
#include "vx_ptr_vec.h"

namespace {

struct s_here_doc_files {
    vx_ptr_vec paths;   // owned paths; null once the file is gone
    vx_ptr_vec fds;     // beside each path: its memory file's descriptor, -1 for /tmp, or
                        // k_here_doc_no_file
    vx_ptr_vec bodies;  // beside each path: a body waiting in memory (s_body), or null
    size_t next_opened; // where the next opened file is looked for first
    size_t memory_open; // memory documents the list holds
    bool memory;
    bool ready;
};

s_here_doc_files g_files = {};

// A line of more documents than this keeps the rest in /tmp, so that it never runs out of
// descriptors for its commands, nor holds more bodies in memory.
constexpr size_t k_memory_files_max = 64;

vx_ptr_vec *files(void) {
    if (!g_files.ready) {
        vx_ptr_vec_init(&g_files.paths);
        vx_ptr_vec_init(&g_files.fds);
        vx_ptr_vec_init(&g_files.bodies);
        g_files.ready = true;
    }
    return &g_files.paths;
}

int fd_at(size_t i) {
    return static_cast<int>(reinterpret_cast<intptr_t>(g_files.fds.items[i]));
}

void *fd_item(int fd) {
    return reinterpret_cast<void *>(static_cast<intptr_t>(fd));
}

// A body kept in memory: its length, then its bytes, in one block.
struct s_body {
    size_t length;
    const char *data() const { return reinterpret_cast<const char *>(this + 1); }
    char *data() { return reinterpret_cast<char *>(this + 1); }
};

bool in_tmp(size_t i) {
    return fd_at(i) == -1;
}

// The entry's file goes: a memory file is closed, a body in memory freed, a file in /tmp
// removed (when asked).
void drop_file(size_t i, bool unlink_path) {
    const int fd = fd_at(i);
    if (fd >= 0) {
        close(fd);
        g_files.memory_open--;
    } else if (fd == k_here_doc_no_file) {
        g_files.memory_open--;
    } else if (unlink_path) {
        unlink(static_cast<char *>(g_files.paths.items[i]));
    }
    free(g_files.bodies.items[i]);
    g_files.bodies.items[i] = nullptr;
    g_files.fds.items[i] = fd_item(-1);
}

// A memory file holding the body, at its end. Private to its owner, as a file in /tmp is
// (a memory file starts with every permission bit set).
int file_from_body(const s_body *body) {
    const int fd = memfd_create("vandrilox_here_doc", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (fchmod(fd, 0600) != 0 ||
        (body != nullptr && !vx_write_all(fd, body->data(), body->length))) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// Redirections open their files mostly in the order they were made, so the search starts
// after the last one found and a line of many documents costs linear time.
void **find(const char *path) {
    vx_ptr_vec *vec = files();
    for (size_t k = 0; k < vec->length; k++) {
        const size_t i = (g_files.next_opened + k) % vec->length;
        if (vec->items[i] != nullptr && strcmp(static_cast<char *>(vec->items[i]), path) == 0) {
            g_files.next_opened = i + 1;
            return &vec->items[i];
        }
    }
    return nullptr;
}

} // namespace

bool here_doc_files_reserve(void) {
    return vx_ptr_vec_reserve_one(files()) && vx_ptr_vec_reserve_one(&g_files.fds) &&
           vx_ptr_vec_reserve_one(&g_files.bodies);
}

void here_doc_files_adopt(char *path, int memory_fd) {
    // Cannot fail: the caller reserved the room before the file was created. The descriptor
    // comes first: a fatal signal's handler that sees the path also sees what kind it is.
    vx_ptr_vec *vec = files();
    (void)vx_ptr_vec_push(&g_files.bodies, nullptr);
    (void)vx_ptr_vec_push(&g_files.fds, fd_item(memory_fd));
    std::atomic_signal_fence(std::memory_order_seq_cst);
    (void)vx_ptr_vec_push(vec, path);
    if (memory_fd != -1)
        g_files.memory_open++;
}

bool here_doc_files_keep_body(const char *data, size_t n) {
    const size_t last = files()->length - 1;
    if (fd_at(last) >= 0)
        return false;
    auto *body = static_cast<s_body *>(malloc(sizeof(s_body) + n));
    if (body == nullptr)
        return false;
    body->length = n;
    if (n != 0)
        memcpy(body->data(), data, n);
    free(g_files.bodies.items[last]);
    g_files.bodies.items[last] = body;
    return true;
}

int here_doc_files_file_of_last(void) {
    const size_t last = files()->length - 1;
    if (fd_at(last) >= 0)
        return fd_at(last);
    const int fd = file_from_body(static_cast<s_body *>(g_files.bodies.items[last]));
    if (fd < 0)
        return -1;
    free(g_files.bodies.items[last]);
    g_files.bodies.items[last] = nullptr;
    g_files.fds.items[last] = fd_item(fd);
    return fd;
}

void here_doc_files_use_memory(bool on) {
    g_files.memory = on;
}

bool here_doc_files_memory_wanted(void) {
    return g_files.memory && g_files.memory_open < k_memory_files_max;
}

namespace {

// The entry of the memory document named path; null when there is none.
void **find_memory(const char *path) {
    if (path == nullptr || g_files.memory_open == 0)
        return nullptr;
    void **slot = find(path);
    if (slot == nullptr || in_tmp(static_cast<size_t>(slot - g_files.paths.items)))
        return nullptr;
    return slot;
}

// The entry leaves the list: its file or body, if still there, goes with drop_file.
void forget_entry(void **slot) {
    drop_file(static_cast<size_t>(slot - g_files.paths.items), false);
    free(*slot);
    *slot = nullptr;
}

// The written memory file, for reading only: a program gets no way to change its input, as
// with a file in /tmp opened for reading. A new open of the same file is read-only and at
// its start; without /proc, the file is sealed against every change instead.
int read_only(int fd) {
    char self[32];
    (void)snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    const int reopened = open(self, O_RDONLY | O_CLOEXEC);
    if (reopened >= 0) {
        close(fd);
        return reopened;
    }
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) == 0)
        return fd;
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
}

} // namespace

int here_doc_files_take(const char *path) {
    void **slot = find_memory(path);
    if (slot == nullptr)
        return k_here_doc_not_in_memory;
    const size_t i = static_cast<size_t>(slot - g_files.paths.items);
    int fd = fd_at(i);
    if (fd < 0) {
        fd = file_from_body(static_cast<s_body *>(g_files.bodies.items[i]));
        if (fd < 0) {
            const int err = errno;
            forget_entry(slot);
            errno = err;
            return k_here_doc_file_failed;
        }
    }
    g_files.fds.items[i] = fd_item(-1);
    g_files.memory_open--;
    forget_entry(slot);
    fd = read_only(fd);
    return fd >= 0 ? fd : k_here_doc_file_failed;
}

bool here_doc_files_drop_memory(const char *path) {
    void **slot = find_memory(path);
    if (slot == nullptr)
        return false;
    forget_entry(slot);
    return true;
}

void here_doc_files_forget(char *path) {
    if (path == nullptr)
        return;
    vx_ptr_vec *vec = files();
    size_t i = vec->length;
    while (i-- > 0 && vec->items[i] != path) {
    }
    if (i < vec->length) {
        drop_file(i, true);
        vec->items[i] = nullptr;
    } else {
        unlink(path);
    }
    free(path);
}

void here_doc_files_opened(const char *path) {
    if (path == nullptr)
        return;
    void **slot = find(path);
    if (slot == nullptr)
        return;
    drop_file(static_cast<size_t>(slot - g_files.paths.items), false);
    free(*slot);
    *slot = nullptr;
}

void here_doc_files_release(t_here_doc_files_end end) {
    // Most lines have no document: then there is nothing to drop and nothing to free.
    if (g_files.ready && g_files.paths.length == 0 && g_files.fds.length == 0 &&
        g_files.bodies.length == 0 && g_files.paths.items == g_files.paths.inline_items &&
        g_files.fds.items == g_files.fds.inline_items &&
        g_files.bodies.items == g_files.bodies.inline_items && g_files.next_opened == 0 &&
        g_files.memory_open == 0)
        return;
    vx_ptr_vec *vec = files();
    for (size_t i = 0; i < vec->length; i++) {
        if (vec->items[i] == nullptr)
            continue;
        drop_file(i, end == t_here_doc_files_end::remove);
        free(vec->items[i]);
    }
    vx_ptr_vec_release(vec);
    vx_ptr_vec_release(&g_files.fds);
    vx_ptr_vec_release(&g_files.bodies);
    g_files.next_opened = 0;
    g_files.memory_open = 0;
}

bool here_doc_files_none_in_tmp(void) {
    const vx_ptr_vec *vec = files();
    for (size_t i = 0; i < vec->length; i++)
        if (vec->items[i] != nullptr && in_tmp(i))
            return false;
    return true;
}

// Only unlink, so that a handler of a fatal signal may call it.
void here_doc_files_unlink_all(void) {
    if (!g_files.ready)
        return;
    // A memory file has no name to remove: it goes with the process.
    const vx_ptr_vec *vec = &g_files.paths;
    for (size_t i = 0; i < vec->length; i++)
        if (vec->items[i] != nullptr && i < g_files.fds.length && fd_at(i) == -1)
            unlink(static_cast<char *>(vec->items[i]));
}
