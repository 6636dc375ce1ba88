// echo: prints its arguments separated by single blanks; -n options drop the newline.
#include <cerrno>
#include <cstdio>
#include <unistd.h>
#include "buffer.h"
#include "builtins.h"
#include "libvx.h"
#include "vx_printf.h"

namespace {

// "-n", "-nn", ...: a dash followed by one or more 'n' and nothing else.
bool is_n_option(const char *word) {
    if (word[0] != '-' || word[1] != 'n')
        return false;
    for (word++; *word == 'n'; word++)
        ;
    return *word == '\0';
}

// Skips the option words; true when at least one was skipped.
bool should_print_newline(t_wordlist **words) {
    bool newline = true;
    while (*words != nullptr && is_n_option((*words)->word->word)) {
        newline = false;
        *words = (*words)->next;
    }
    return newline;
}

t_subprocess write_error(t_vandrilox *app) {
    app->last_return_value = 1;
    vx_error_errno("echo: write error");
    return PARENTPROCESS;
}

// The line in one block, so that it costs one write however many words it has.
t_buffer *echo_line(t_wordlist *words, bool newline) {
    t_buffer *line = vx_buffer_new();
    for (t_wordlist *w = words; w != nullptr && line != nullptr; w = w->next) {
        if (w != words)
            line = vx_buffer_pushchar(line, ' ');
        const char *text = w->word->word;
        line = vx_buffer_push_buf(line, text, vx_strlen(text));
    }
    if (newline)
        line = vx_buffer_pushchar(line, '\n');
    return line;
}

// Word by word, when the whole line could not be built in memory.
bool echo_words(t_wordlist *words, bool newline) {
    for (t_wordlist *w = words; w != nullptr; w = w->next) {
        if (w != words && vx_printf(" ") < 0)
            return false;
        if (vx_printf("%s", w->word->word) < 0)
            return false;
    }
    return !newline || vx_printf("\n") >= 0;
}

// A line that fits is built on the stack: most echo lines then cost no allocation at all.
constexpr size_t k_short_line = 4096;

bool echo_short_line(t_wordlist *words, bool newline, bool *ok) {
    char text[k_short_line];
    size_t length = 0;
    for (t_wordlist *w = words; w != nullptr; w = w->next) {
        const size_t n = vx_strlen(w->word->word);
        if (length + n + 2 > sizeof text)
            return false;
        if (w != words)
            text[length++] = ' ';
        vx_memcpy(text + length, w->word->word, n);
        length += n;
    }
    if (newline)
        text[length++] = '\n';
    *ok = vx_write_all(1, text, length);
    return true;
}

} // namespace

t_subprocess builtin_echo(t_simple_cmd *cmd, t_vandrilox *app) {
    t_wordlist *words = cmd->words ? cmd->words->next : nullptr;
    bool newline = should_print_newline(&words);
    bool ok = true;
    if (echo_short_line(words, newline, &ok)) {
        if (!ok)
            return write_error(app);
        app->last_return_value = 0;
        return PARENTPROCESS;
    }
    t_buffer *line = echo_line(words, newline);
    if (line != nullptr) {
        ok = vx_write_all(1, line->buffer, line->length);
        vx_buffer_free(line);
    } else {
        ok = echo_words(words, newline);
    }
    if (!ok)
        return write_error(app);
    app->last_return_value = 0;
    return PARENTPROCESS;
}
