// The files of the here-documents read during the current parse. A parse that fails returns
// no tree, so without this list nobody could remove the files its here-documents made.
#include <cstdlib>
#include <unistd.h>

#include "here_doc.h"
#include "libvx.h"

namespace {

struct s_created_files {
    char **paths;
    size_t length;
    size_t capacity;
};

s_created_files g_created = {nullptr, 0, 0};

} // namespace

void here_doc_note_created(const char *path) {
    if (g_created.length == g_created.capacity) {
        const size_t capacity = g_created.capacity == 0 ? 8 : g_created.capacity * 2;
        char **grown = static_cast<char **>(vx_calloc(capacity, sizeof(char *)));
        if (grown == nullptr)
            return; // untracked: the file is left where a failed parse would leave it
        vx_memcpy(grown, g_created.paths, g_created.length * sizeof(char *));
        free(g_created.paths);
        g_created.paths = grown;
        g_created.capacity = capacity;
    }
    char *copy = vx_strdup(path);
    if (copy != nullptr)
        g_created.paths[g_created.length++] = copy;
}

void here_doc_discard_created(bool remove_files) {
    for (size_t i = 0; i < g_created.length; i++) {
        if (remove_files)
            unlink(g_created.paths[i]);
        free(g_created.paths[i]);
    }
    free(g_created.paths);
    g_created = {nullptr, 0, 0};
}
