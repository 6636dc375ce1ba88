// The here-document files of the current command line, from the parse that makes them to
// the end of the run. This list is their only owner: a failed parse, a skipped command, an
// interrupt and a fatal signal all remove them from here.
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "here_doc.h"
#include "vx_ptr_vec.h"

namespace {

struct s_here_doc_files {
    vx_ptr_vec paths;   // owned paths; null once the file is gone
    size_t next_opened; // where the next opened file is looked for first
    bool ready;
};

s_here_doc_files g_files = {};

vx_ptr_vec *files(void) {
    if (!g_files.ready) {
        vx_ptr_vec_init(&g_files.paths);
        g_files.ready = true;
    }
    return &g_files.paths;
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
    return vx_ptr_vec_reserve_one(files());
}

void here_doc_files_adopt(char *path) {
    // Cannot fail: the caller reserved the room before the file was created.
    (void)vx_ptr_vec_push(files(), path);
}

void here_doc_files_forget(char *path) {
    if (path == nullptr)
        return;
    unlink(path);
    vx_ptr_vec *vec = files();
    for (size_t i = vec->length; i-- > 0;) {
        if (vec->items[i] == path) {
            vec->items[i] = nullptr;
            break;
        }
    }
    free(path);
}

void here_doc_files_opened(const char *path) {
    if (path == nullptr)
        return;
    void **slot = find(path);
    if (slot == nullptr)
        return;
    free(*slot);
    *slot = nullptr;
}

void here_doc_files_release(t_here_doc_files_end end) {
    vx_ptr_vec *vec = files();
    for (size_t i = 0; i < vec->length; i++) {
        if (vec->items[i] == nullptr)
            continue;
        if (end == t_here_doc_files_end::remove)
            unlink(static_cast<char *>(vec->items[i]));
        free(vec->items[i]);
    }
    vx_ptr_vec_release(vec);
    g_files.next_opened = 0;
}

// Only unlink, so that a handler of a fatal signal may call it.
void here_doc_files_unlink_all(void) {
    if (!g_files.ready)
        return;
    const vx_ptr_vec *vec = &g_files.paths;
    for (size_t i = 0; i < vec->length; i++)
        if (vec->items[i] != nullptr)
            unlink(static_cast<char *>(vec->items[i]));
}
