// Splitting a name=value string, and releasing an environment array.
#include "envp.h"

#include <cstdlib>

#include "libvx.h"

namespace {

char *copy_bytes(const char *src, size_t n) {
    char *const copy = static_cast<char *>(malloc(n + 1));
    if (copy == nullptr)
        return nullptr;
    vx_memcpy(copy, src, n);
    copy[n] = '\0';
    return copy;
}

} // namespace

char *envp_get_key(const char *line) {
    if (line == nullptr || line[0] == '\0')
        return nullptr;
    size_t n = 0;
    while (line[n] != '\0' && line[n] != '=')
        ++n;
    return copy_bytes(line, n);
}

char *envp_get_val(const char *line) {
    if (line == nullptr || line[0] == '\0')
        return nullptr;
    const char *const equal = vx_strchr(line, '=');
    if (equal == nullptr)
        return vx_strdup("");
    return vx_strdup(equal + 1);
}

void envp_destroy(char **envp) {
    if (envp == nullptr)
        return;
    for (char **entry = envp; *entry != nullptr; ++entry)
        free(*entry);
    free(envp);
}
