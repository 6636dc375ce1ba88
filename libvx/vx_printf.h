// The system's own unbuffered formatted output, and the report of the current error code.
#pragma once
#include "vx_errno.h"

int vx_printf(const char *s, ...) __attribute__((format(printf, 1, 2)));
int vx_dprintf(int fd, const char *s, ...) __attribute__((format(printf, 2, 3)));
t_errno vx_perror(const char *description);
