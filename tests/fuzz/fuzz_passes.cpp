// Fuzz target: the parse followed by the four word passes of every simple command, against a
// fixed small environment and a fixture directory; between passes every word's marker must
// be exactly as long as its text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cmd.h"
#include "cmd_parsing.h"
#include "env_convert.h"
#include "here_doc.h"
#include "fuzz_common.h"
#include "postprocess.h"
#include "postprocess_testing.h"
#include "remove_quotes.h"

namespace {

// Kept as a writable array because mkdtemp replaces the X's in place; afterwards it holds the real
// path, which remove_fixture passes to rmdir.
char g_dir[] = "/tmp/vandrilox_fuzz_XXXXXX";
constexpr const char *k_names[] = {"a.c", "b.c", ".hidden", "x y", "q'uote", "star*"};

// The names are relative, so this relies on the process still being in the fixture directory. They
// go first because rmdir refuses a directory that is not empty.
void remove_fixture() {
    for (const char *name : k_names)
        unlink(name);
    rmdir(g_dir);
}

// Built on the first input and shared by all later ones, so the environment and files are set up
// once per process.
t_vandrilox *fixture() {
    static t_vandrilox app = {};
    static bool ready = false;
    if (!ready) {
        // Values that give the later passes work: runs of blanks, an empty value, quote characters
        // that come from a variable, and a pattern that fits a.c and b.c.
        static const char *entries[] = {"HOME=/home/x", "SP=a  b", "EMPTY=", "Q='\"*",
                                        "STAR=*.c",     "BL=   ",  nullptr};
        app.env = env_from_envp(const_cast<char **>(entries));
        app.exec = true;
        here_doc_reader_attach(&app.line);
        if (mkdtemp(g_dir) != nullptr && chdir(g_dir) == 0) {
            for (const char *name : k_names)
                close(open(name, O_WRONLY | O_CREAT, 0600));
            // Registered only once chdir has succeeded, so the relative unlinks cannot reach files
            // of the starting directory.
            atexit(remove_fixture);
        }
        ready = true;
    }
    return &app;
}

// Null words and markers are passed over; a length mismatch aborts, which libFuzzer records as a
// crash with its input.
void check_marks(const t_wordlist *words) {
    for (; words != nullptr; words = words->next) {
        const t_worddesc *w = words->word;
        if (w != nullptr && w->word != nullptr && w->marker != nullptr &&
            strlen(w->word) != strlen(w->marker))
            abort();
    }
}

void check_command(const t_simple_cmd *cmd) {
    check_marks(cmd->words);
    for (const t_redirect *r = cmd->redirections; r != nullptr; r = r->next)
        if (r->type != VX_HEREDOC && r->redirectee.filename != nullptr) {
            const t_worddesc *w = r->redirectee.filename;
            if (w->word != nullptr && w->marker != nullptr && strlen(w->word) != strlen(w->marker))
                abort();
        }
}

// Each pass works on what the one before left in cmd, so the order matters. A null result ends the
// sequence for this command, and the marks are checked only before a pass, not after quote
// removal.
void run_passes(t_simple_cmd *cmd, t_vandrilox *app) {
    check_command(cmd);
    if (simple_cmd_expand_vars(cmd, app) == nullptr)
        return;
    check_command(cmd);
    if (simple_cmd_fieldsplit(cmd) == nullptr)
        return;
    check_command(cmd);
    if (simple_cmd_expand_wildcards(cmd) == nullptr)
        return;
    check_command(cmd);
    (void)simple_cmd_remove_quotes(cmd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    t_vandrilox *app = fixture();
    const std::string line = vxfuzz::prepare_input(data, size);
    t_cmd *tree = vandrilox_parse(app, line.c_str());
    std::vector<t_cmd *> pending;
    if (tree != nullptr)
        pending.push_back(tree);
    // An explicit stack instead of recursion, so deeply nested input cannot exhaust the call stack
    // here. The last node pushed is taken first: for a connection, second is processed before
    // first.
    while (!pending.empty()) {
        t_cmd *node = pending.back();
        pending.pop_back();
        if (node == nullptr)
            continue;
        if (node->type == VX_CONNECTION && node->value.connection != nullptr) {
            pending.push_back(node->value.connection->first);
            pending.push_back(node->value.connection->second);
        } else if (node->type == VX_GROUP && node->value.group != nullptr) {
            (void)post_process_redirections(&node->value.group->redirects, app);
            if (node->value.group->cmd != nullptr)
                pending.push_back(node->value.group->cmd);
        } else if (node->type == VX_SIMPLE && node->value.simple != nullptr) {
            run_passes(node->value.simple, app);
        }
    }
    // The tree must go before finish_input, whose arena reset stops the process if a record of the
    // line is still held.
    cmd_destroy(tree);
    vxfuzz::finish_input();
    return 0;
}
