// The report shared by field splitting and wildcard expansion for a redirection target that
// does not stay one word.
#include "postprocess.h"
#include "vx_printf.h"

void ambiguous_redirect(const char *filename) {
    vx_error("%s: ambiguous redirect\n", filename != nullptr ? filename : "");
}

const char *ambiguous_redirect_name(const t_redirect *redirect) {
    if (redirect->unexpanded_filename != nullptr)
        return redirect->unexpanded_filename;
    const t_worddesc *target = redirect->redirectee.filename;
    return target != nullptr ? target->word : nullptr;
}
