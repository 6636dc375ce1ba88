// Variable expansion of one body line of an unquoted here-document.
#include <cerrno>
#include <cstdlib>

#include "here_doc_internal.h"
#include "libvx.h"
#include "subst.h"
#include "vx_errno.h"

// Every mark is the unquoted mark: quote characters in a body are plain text, and every
// `$` before a name or `?` is expanded.
char *expand_line(char *line, t_vandrilox *app) {
    if (line == nullptr)
        return nullptr;
    char *const marks = construct_repeting_char_string(' ', vx_strlen(line));
    if (marks == nullptr) {
        free(line);
        errno = ENOMEM;
        return nullptr;
    }
    t_worddesc *const word = worddesc_create(line, WORD_DOLLARFLAG, marks, WORD_TOKEN);
    if (word == nullptr) {
        free(marks);
        errno = ENOMEM;
        return nullptr;
    }
    vx_errno(VX_ESUCCESS);
    t_worddesc *const expanded = word_var_expansion(word, app);
    if (expanded == nullptr) {
        if (vx_errno_get() == VX_ESUCCESS)
            return vx_strdup("");
        worddesc_destroy(word);
        return nullptr;
    }
    // The text is handed over rather than copied.
    char *const text = expanded->word;
    expanded->word = nullptr;
    worddesc_destroy(expanded);
    return text;
}
