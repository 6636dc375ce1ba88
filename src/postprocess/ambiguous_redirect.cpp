// The report shared by field splitting and wildcard expansion for a redirection target that
// does not stay one word.
#include "postprocess.h"
#include "vx_printf.h"

void ambiguous_redirect(const char *filename) {
    vx_dprintf(2, "vandrilox: %s: ambiguous redirect\n", filename != nullptr ? filename : "");
}
