// The failure endings of a here-document: interrupted, file not made, body not kept.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "here_doc_internal.h"
#include "sig.h"
#include "vx_errno.h"
#include "vx_printf.h"

int interupted(int outfd, char * /* filename: the list's, it goes with the entry */) {
    vx_printf("\n");
    close_body(outfd);
    here_doc_files_forget_last();
    g_signum = 0;
    return -1;
}

void failed_to_open_tmp_file(void) {
    vx_error("cannot create temp file for here-document: %s\n", strerror(errno));
}

char *here_doc_failed(int outfd, int err) {
    vx_error("here-document: %s\n", strerror(err));
    if (outfd >= 0)
        close_body(outfd);
    here_doc_files_forget_last();
    vx_errno(VX_EHEREDOC_FAILED);
    return nullptr;
}
