// Process-wide error code: how a function that returns null or -1 tells its caller why.
#pragma once

typedef enum e_errno {
    VX_EERRNO = -2,
    VX_EGET = -1,
    VX_ESUCCESS = 0,
    VX_ENOMEM = 1,
    VX_EINVAL = 2,
    VX_EBADID = 3,
    VX_EUNEXPECTED_PIPE = 4,
    VX_EMALFORMED_REDIRECTION = 5,
    VX_STATFAIL = 6,
    VX_ISDIR = 7,
    VX_EHEREDOC_FAILED = 8,
    VX_EUNCLOSED_DBLE_QUOTE = 9,
    VX_EUNCLOSED_SMPL_QUOTE = 10,
    VX_EMAXERRNO = 11,
} t_errno;

// Returns the previous code and stores `code`, unless `code` is VX_EGET (a pure read).
t_errno vx_errno(t_errno code);
t_errno vx_errno_get(void);
// Message of a code; "Invalid error code" outside 0..10.
const char *vx_strerror(t_errno code);
