// The input waiting ahead of the terminal: two queues, each read from its front, each byte
// once (a paste is split into lines as they are read, never copied again per line).
#include "line_input.h"

#include <initializer_list>
#include <cstdlib>
#include <cstring>

namespace {

struct s_queue {
    char *data;
    size_t capacity;
    // [start, end) waits; an interrupt's handler may set both to 0.
    size_t start;
    size_t end;
};

s_queue g_text = {nullptr, 0, 0, 0};
s_queue g_keys = {nullptr, 0, 0, 0};

bool queue_add(s_queue *q, const char *s, size_t n) {
    if (n == 0)
        return true;
    const size_t waiting = q->end - q->start;
    if (q->start > 0) { // what was read goes: the waiting bytes move to the front once
        memmove(q->data, q->data + q->start, waiting);
        q->start = 0;
        q->end = waiting;
    }
    if (waiting + n > q->capacity) {
        size_t want = q->capacity < 256 ? 256 : q->capacity;
        while (want < waiting + n)
            want *= 2;
        char *grown = static_cast<char *>(realloc(q->data, want));
        if (grown == nullptr)
            return false;
        q->data = grown;
        q->capacity = want;
    }
    memcpy(q->data + waiting, s, n);
    q->end = waiting + n;
    return true;
}

} // namespace

bool line_input_add_text(const char *text, size_t n) {
    if (line_input_has_text())
        return false;
    return queue_add(&g_text, text, n);
}

bool line_input_add_keys(const char *keys, size_t n) {
    return queue_add(&g_keys, keys, n);
}

bool line_input_has_text(void) {
    return g_text.end > g_text.start;
}

bool line_input_has_keys(void) {
    return g_keys.end > g_keys.start;
}

const char *line_input_take_line(size_t *n, bool *ended) {
    if (!line_input_has_text())
        return nullptr;
    const char *line = g_text.data + g_text.start;
    const size_t waiting = g_text.end - g_text.start;
    const void *newline = memchr(line, '\n', waiting);
    *ended = newline != nullptr;
    *n = *ended ? static_cast<size_t>(static_cast<const char *>(newline) - line) : waiting;
    g_text.start += *n + (*ended ? 1 : 0);
    return line;
}

int line_input_next_key(void) {
    if (!line_input_has_keys())
        return -1;
    return static_cast<unsigned char>(g_keys.data[g_keys.start++]);
}

void line_input_drop(void) {
    g_text.start = g_text.end = 0;
    g_keys.start = g_keys.end = 0;
}

void line_input_release(void) {
    line_input_drop();
    for (s_queue *q : {&g_text, &g_keys}) {
        free(q->data);
        q->data = nullptr;
        q->capacity = 0;
    }
}
