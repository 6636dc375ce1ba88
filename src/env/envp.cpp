// Splitting a name=value string, and releasing an environment array.
#include "envp.h"

#include <cstdlib>

#include "libvx.h"

char *envp_get_key(const char *line) {
    if (line == nullptr || line[0] == '\0')
        return nullptr;
    size_t n = 0;
    // Without '=' the whole line is the key; "=x" gives an empty one.
    while (line[n] != '\0' && line[n] != '=')
        ++n;
    return vx_strndup(line, n);
}

char *envp_get_val(const char *line) {
    if (line == nullptr || line[0] == '\0')
        return nullptr;
    // Splits at the first '=' only: "A=b=c" gives "b=c".
    const char *const equal = vx_strchr(line, '=');
    if (equal == nullptr)
        return vx_strdup("");
    return vx_strdup(equal + 1);
}

void envp_destroy(char **envp) {
    if (envp == nullptr)
        return;
    // The array must end in null; its strings go before the block that points to them.
    for (char **entry = envp; *entry != nullptr; ++entry)
        free(*entry);
    free(envp);
}
