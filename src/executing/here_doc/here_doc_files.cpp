// The here-document files of the current command line, from the parse that makes them to
// the end of the run. The line record's list is their only owner: a failed parse, a skipped
// command, an interrupt and a fatal signal all remove them from there.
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

namespace {

// A body kept in memory: its length, then its bytes, in one block.
struct s_body {
    size_t length;
    const char *data() const { return reinterpret_cast<const char *>(this + 1); }
    char *data() { return reinterpret_cast<char *>(this + 1); }
};

enum class t_entry_kind : unsigned char {
    gone,     // opened, taken, dropped or failed: nothing of it is left here
    tmp_file, // a file in /tmp, named by path
    memory,   // a memory document: its body in memory, or its memory file once made
};

} // namespace

// One document: declared with the line record, which holds the list, and made only here.
struct s_here_doc_entry {
    t_entry_kind kind;
    int fd;                  // a memory document's file once made; -1 before and for /tmp
    char *path;              // a file in /tmp: its path, owned; null for the other kinds
    s_body *body;            // a memory document's body while it waits in memory, or null
    const t_redirect *owner; // the redirection that reads the document; null until bound
};

namespace {

using s_entry = s_here_doc_entry;

// The list of the line record the reader was attached to. The module is reached from places
// that are given no record (the body's writer, the executors' redirections, exec before it
// replaces the shell) and from a fatal signal's handler, which is given nothing at all: the
// one pointer serves them all, and is set before a document can be made. Null before the
// first attach and after the record is detached: nothing is listed then.
t_here_docs *g_list = nullptr;

// A line of more documents than this keeps the rest in /tmp, so that it never runs out of
// descriptors for its commands, nor holds more bodies in memory.
constexpr size_t k_memory_files_max = 64;
// The array a line of a few documents needs is kept for the next line; a larger one goes.
constexpr size_t k_kept_capacity = 64;

// The attached line's list: its callers know there is one (a document was made on it, or
// they have looked).
t_here_docs &files(void) {
    return *g_list;
}

s_entry &last_entry(void) {
    return files().items[files().length - 1];
}

// The entry's file goes: a memory file is closed, a body in memory freed, a file in /tmp
// removed (when asked) and its path freed. The path is removed before the entry reads as
// gone and freed after, so that a fatal signal's handler never misses it nor reads it freed.
void drop(t_here_docs &list, s_entry &e, bool unlink_path) {
    const t_entry_kind kind = e.kind;
    if (kind == t_entry_kind::tmp_file && unlink_path)
        unlink(e.path);
    e.kind = t_entry_kind::gone;
    e.owner = nullptr;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (kind == t_entry_kind::memory) {
        if (e.fd >= 0)
            close(e.fd);
        list.memory_open--;
    }
    free(e.body);
    free(e.path);
    e.fd = -1;
    e.body = nullptr;
    e.path = nullptr;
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

void add(const s_entry &e) {
    // Cannot fail: the caller reserved the room before the document was made.
    t_here_docs &list = files();
    list.items[list.length] = e;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    list.length++;
}

} // namespace

bool here_doc_files_reserve(void) {
    if (g_list == nullptr) { // no line to hold the document
        errno = EINVAL;
        return false;
    }
    t_here_docs &list = files();
    if (list.length < list.capacity)
        return true;
    const size_t capacity = list.capacity == 0 ? 8 : list.capacity * 2;
    auto *grown = static_cast<s_entry *>(malloc(capacity * sizeof(s_entry)));
    if (grown == nullptr)
        return false;
    if (list.length != 0)
        memcpy(grown, list.items, list.length * sizeof(s_entry));
    s_entry *const old = list.items;
    list.items = grown;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    list.capacity = capacity;
    free(old);
    return true;
}

void here_doc_files_adopt_tmp(char *path) {
    add({t_entry_kind::tmp_file, -1, path, nullptr, nullptr});
}

void here_doc_files_adopt_memory(void) {
    add({t_entry_kind::memory, -1, nullptr, nullptr, nullptr});
    files().memory_open++;
}

bool here_doc_files_keep_body(const char *data, size_t n) {
    s_entry &e = last_entry();
    if (e.fd >= 0)
        return false;
    auto *body = static_cast<s_body *>(malloc(sizeof(s_body) + n));
    if (body == nullptr)
        return false;
    body->length = n;
    if (n != 0)
        memcpy(body->data(), data, n);
    free(e.body);
    e.body = body;
    return true;
}

int here_doc_files_file_of_last(void) {
    s_entry &e = last_entry();
    if (e.fd >= 0)
        return e.fd;
    const int fd = file_from_body(e.body);
    if (fd < 0)
        return -1;
    free(e.body);
    e.body = nullptr;
    e.fd = fd;
    return fd;
}

void here_doc_files_forget_last(void) {
    drop(files(), last_entry(), true);
}

void here_doc_files_bind_last(const t_redirect *redir) {
    if (g_list == nullptr || files().length == 0)
        return;
    s_entry &e = last_entry();
    if (e.kind != t_entry_kind::gone && e.owner == nullptr)
        e.owner = redir;
}

void here_doc_files_use_memory(bool on) {
    if (g_list != nullptr)
        files().memory = on;
}

bool here_doc_files_memory_wanted(void) {
    return g_list != nullptr && files().memory && files().memory_open < k_memory_files_max;
}

// Redirections read their documents mostly in the order they were made (and one may be
// asked for twice in a row), so the search starts at the last one found and a line of many
// documents costs linear time.
size_t here_doc_files_entry_of(const t_redirect *redir) {
    if (redir == nullptr || g_list == nullptr || files().length == 0)
        return k_here_doc_no_entry;
    t_here_docs &list = files();
    const size_t n = list.length;
    for (size_t k = 0; k < n; k++) {
        const size_t i = (list.cursor + k) % n;
        if (list.items[i].owner == redir) {
            list.cursor = i;
            return i;
        }
    }
    return k_here_doc_no_entry;
}

bool here_doc_files_in_memory(size_t entry) {
    return g_list != nullptr && entry < files().length &&
           files().items[entry].kind == t_entry_kind::memory;
}

namespace {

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

int here_doc_files_take(size_t entry) {
    if (!here_doc_files_in_memory(entry)) {
        errno = EINVAL;
        return -1;
    }
    s_entry &e = files().items[entry];
    int fd = e.fd >= 0 ? e.fd : file_from_body(e.body);
    const int err = errno;
    if (fd == e.fd)
        e.fd = -1; // the caller's now: the entry does not close it
    drop(files(), e, false);
    if (fd < 0) {
        errno = err;
        return -1;
    }
    return read_only(fd);
}

bool here_doc_files_drop_memory(size_t entry) {
    if (!here_doc_files_in_memory(entry))
        return false;
    drop(files(), files().items[entry], false);
    return true;
}

void here_doc_files_opened(size_t entry) {
    if (g_list != nullptr && entry < files().length)
        drop(files(), files().items[entry], false);
}

namespace {

// Drops every entry of the list: the end of its line.
void release(t_here_docs &list, t_here_doc_files_end end) {
    for (size_t i = 0; i < list.length; i++)
        drop(list, list.items[i], end == t_here_doc_files_end::remove);
    list.length = 0;
    list.cursor = 0;
    list.memory_open = 0;
}

// The end of a line that had documents. Apart, so that the end of every other line is a test
// and a return (the loop runs it for every line).
[[gnu::noinline]] void release_listed(t_here_docs &list, t_here_doc_files_end end) {
    release(list, end);
    if (list.capacity > k_kept_capacity) {
        free(list.items);
        list.items = nullptr;
        list.capacity = 0;
    }
}

} // namespace

void here_doc_files_release(t_here_doc_files_end end) {
    // Most lines have no document: then there is nothing to drop.
    if (g_list != nullptr && g_list->length != 0)
        release_listed(*g_list, end);
}

bool here_doc_files_none_in_tmp(void) {
    if (g_list == nullptr)
        return true;
    const t_here_docs &list = files();
    for (size_t i = 0; i < list.length; i++)
        if (list.items[i].kind == t_entry_kind::tmp_file)
            return false;
    return true;
}

// Only unlink, so that a handler of a fatal signal may call it. A memory document has no
// name to remove: it goes with the process.
void here_doc_files_unlink_all(void) {
    const t_here_docs *list = g_list;
    if (list == nullptr)
        return;
    const s_entry *items = list->items;
    for (size_t i = 0; i < list->length; i++)
        if (items[i].kind == t_entry_kind::tmp_file && items[i].path != nullptr)
            unlink(items[i].path);
}

void here_doc_files_attach(t_here_docs *list) {
    g_list = list;
}

void here_doc_files_detach(t_here_docs *list) {
    release(*list, t_here_doc_files_end::keep);
    // The handler no longer reads the list when its room goes.
    if (g_list == list)
        g_list = nullptr;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    free(list->items);
    list->items = nullptr;
    list->capacity = 0;
}
