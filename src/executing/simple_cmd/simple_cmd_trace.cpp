// The trace of -x: "+ " and a simple command's words, as they reach the command, on
// standard error.
#include <cstddef>
#include "executing.h"
#include "libvx.h"

namespace {

// The trace is built here and written in as few writes as its length allows, so that the
// lines of commands running at once (the sides of a pipeline) seldom mix; nothing is
// allocated, so a trace cannot fail for want of memory.
struct s_trace_out {
    char bytes[1024];
    size_t length;
};

void trace_flush(s_trace_out *out) {
    if (out->length > 0)
        (void)vx_write_all(2, out->bytes, out->length);
    out->length = 0;
}

void trace_put(s_trace_out *out, char c) {
    if (out->length == sizeof(out->bytes))
        trace_flush(out);
    out->bytes[out->length++] = c;
}

void trace_put_text(s_trace_out *out, const char *text) {
    while (*text != '\0')
        trace_put(out, *text++);
}

// Bytes that read back as themselves outside quotes, here and in other shells.
bool reads_as_itself(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80)
        return true;
    switch (c) {
    case '_':
    case '-':
    case '.':
    case '/':
    case ',':
    case ':':
    case '=':
    case '+':
    case '@':
    case '%':
        return true;
    default:
        return false;
    }
}

bool needs_quotes(const char *word) {
    if (*word == '\0')
        return true;
    for (; *word != '\0'; word++)
        if (!reads_as_itself(static_cast<unsigned char>(*word)))
            return true;
    return false;
}

// In single quotes, each single quote of the word given as "'" between them, since a
// backslash quotes nothing here: it's becomes 'it'"'"'s, which reads back as the same word.
void trace_put_quoted(s_trace_out *out, const char *word) {
    bool open = false;
    if (*word == '\0')
        trace_put_text(out, "''");
    for (; *word != '\0'; word++) {
        if (*word == '\'') {
            if (open)
                trace_put(out, '\'');
            open = false;
            trace_put_text(out, "\"'\"");
            continue;
        }
        if (!open)
            trace_put(out, '\'');
        open = true;
        trace_put(out, *word);
    }
    if (open)
        trace_put(out, '\'');
}

} // namespace

// Redirections alone give "+ " and nothing else, as in other shells.
void simple_cmd_trace(const t_simple_cmd *cmd) {
    s_trace_out out;
    out.length = 0;
    trace_put_text(&out, "+ ");
    for (const t_wordlist *words = cmd->words; words != nullptr; words = words->next) {
        const char *word = words->word->word;
        if (words != cmd->words)
            trace_put(&out, ' ');
        if (needs_quotes(word))
            trace_put_quoted(&out, word);
        else
            trace_put_text(&out, word);
    }
    trace_put(&out, '\n');
    trace_flush(&out);
}
