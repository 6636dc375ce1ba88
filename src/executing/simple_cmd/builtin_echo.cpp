// echo: prints its arguments separated by single blanks; -n options drop the newline.
#include <cstdio>
#include "builtins.h"
#include "libvx.h"
#include "vx_block_writer.h"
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

// Output goes out a block at a time: a line that fits costs one write and no allocation, a
// longer one a write per block, and no line needs memory of its own size. The block is the
// process's: a pipeline side's echo has its own copy.
char g_block[64 * 1024];

bool put_words(vx_block_writer *out, t_wordlist *words, bool newline) {
    for (t_wordlist *w = words; w != nullptr; w = w->next) {
        if (w != words && !vx_block_put(out, " ", 1))
            return false;
        const char *text = w->word->word;
        if (!vx_block_put(out, text, vx_strlen(text)))
            return false;
    }
    return !newline || vx_block_put(out, "\n", 1);
}

} // namespace

t_subprocess builtin_echo(t_simple_cmd *cmd, t_vandrilox *app) {
    t_wordlist *words = cmd->words ? cmd->words->next : nullptr;
    const bool newline = should_print_newline(&words);
    vx_block_writer out = {vx_out_fd(), g_block, sizeof g_block, 0};
    if (!put_words(&out, words, newline) || !vx_block_flush(&out))
        return write_error(app);
    app->last_return_value = 0;
    return PARENTPROCESS;
}
