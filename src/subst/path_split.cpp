// Splitting PATH-like strings at a separator, and releasing null-terminated string arrays.
#include <cstdlib>
#include "libvx.h"
#include "subst.h"

namespace {

// Empty or null gives no component; otherwise one more than the separators.
size_t paths_count(const char *s, char separator) {
    if (s == nullptr || *s == '\0')
        return 0;
    size_t count = 1;
    for (; *s; s++)
        if (*s == separator)
            count++;
    return count;
}

// Copies the component that starts at *s and moves *s past it and its separator.
char *vx_dup_firstword(const char **s, char separator) {
    size_t len = 0;
    while ((*s)[len] && (*s)[len] != separator)
        len++;
    char *word = static_cast<char *>(malloc(len + 1));
    if (word == nullptr)
        return nullptr;
    vx_memcpy(word, *s, len);
    word[len] = '\0';
    *s += len;
    if (**s == separator)
        (*s)++;
    return word;
}

} // namespace

char **path_split(const char *s, char separator) {
    size_t count = paths_count(s, separator);
    char **split = static_cast<char **>(vx_calloc(count + 1, sizeof(char *)));
    if (split == nullptr)
        return nullptr;
    for (size_t i = 0; i < count; i++) {
        split[i] = vx_dup_firstword(&s, separator);
        if (split[i] == nullptr) {
            path_split_destroy(split);
            return nullptr;
        }
    }
    return split;
}

void path_split_destroy(char **split) {
    if (split == nullptr)
        return;
    for (char **p = split; *p; p++)
        free(*p);
    free(split);
}
