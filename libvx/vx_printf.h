// The system's own unbuffered formatted output, and the report of the current error code.
#pragma once
#include "vx_errno.h"

// Writes to the current output (vx_out_fd).
int vx_printf(const char *s, ...) __attribute__((format(printf, 1, 2)));
int vx_dprintf(int fd, const char *s, ...) __attribute__((format(printf, 2, 3)));
t_errno vx_perror(const char *description);

// The system's messages: "vandrilox: " and the formatted text, on standard error; while a
// script file or -c text runs, "NAME: line N: " comes between them.
int vx_error(const char *s, ...) __attribute__((format(printf, 1, 2)));
// Where the messages from now on come from: the command at line `line` of the text named
// `name` (borrowed: it must outlive its use); a null name for standard input and a terminal,
// whose messages say nothing of a place. vx_perror writes its report as such a message too.
void vx_error_where(const char *name, unsigned long line);
// Whether the messages are located now (a script file, -c text or the start-up file runs).
[[nodiscard]] bool vx_error_located(void);
// "vandrilox: what: <text of errno>\n", as perror would write it with the prefix.
void vx_error_errno(const char *what);
// "vandrilox: what: " and the text of the current error code (of errno for VX_EERRNO).
t_errno vx_error_code(const char *what);

// Where the builtins' standard output goes: descriptor 1, unless a vx_out_target holds another.
[[nodiscard]] int vx_out_fd(void);

// The owner of a builtin's output target. While it lives, the descriptor it was last given is
// the current output; when it ends, the output goes back to where it went before, and only
// then is that descriptor closed. Nothing else changes the current output, so it never names
// a closed descriptor.
class vx_out_target {
  public:
    vx_out_target();
    vx_out_target(const vx_out_target &) = delete;
    vx_out_target &operator=(const vx_out_target &) = delete;
    ~vx_out_target();
    // fd, owned from now on, becomes the current output; the one given before is closed.
    void take(int fd);

  private:
    int m_previous;
    int m_fd = -1;
};
