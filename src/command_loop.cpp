// The command loop: read a line, parse it, run the tree, until end of input or until the
// current process has to end.
#include <csignal>
#include <cstdlib>
#include <readline/history.h>
#include <unistd.h>
#include "cmd.h"
#include "cmd_parsing.h"
#include "command_loop.h"
#include "env_manip.h"
#include "envp.h"
#include "exec_internal.h"
#include "executing.h"
#include "get_command.h"
#include "here_doc.h"
#include "libvx.h"
#include "sig.h"
#include "vx_errno.h"
#include "vx_printf.h"

namespace {

// A growable array of pointers, with room for small cases before any allocation.
struct s_ptr_stack {
    void **items;
    size_t length;
    size_t capacity;
    void *inline_items[32];
};

void ptr_stack_init(s_ptr_stack *stack) {
    stack->items = stack->inline_items;
    stack->length = 0;
    stack->capacity = sizeof stack->inline_items / sizeof *stack->inline_items;
}

void ptr_stack_release(s_ptr_stack *stack) {
    if (stack->items != stack->inline_items)
        free(stack->items);
    ptr_stack_init(stack);
}

[[nodiscard]] bool ptr_stack_push(s_ptr_stack *stack, void *item) {
    if (stack->length == stack->capacity) {
        void **grown = static_cast<void **>(vx_calloc(stack->capacity * 2, sizeof(void *)));
        if (grown == nullptr)
            return false;
        vx_memcpy(grown, stack->items, stack->length * sizeof(void *));
        if (stack->items != stack->inline_items)
            free(stack->items);
        stack->items = grown;
        stack->capacity *= 2;
    }
    stack->items[stack->length++] = item;
    return true;
}

void collect_heredoc_paths(const t_redirect *redir, s_ptr_stack *paths) {
    for (; redir != nullptr; redir = redir->next) {
        if (redir->type != VX_HEREDOC || redir->redirectee.filename == nullptr ||
            redir->redirectee.filename->word == nullptr)
            continue;
        char *copy = vx_strdup(redir->redirectee.filename->word);
        if (copy != nullptr && !ptr_stack_push(paths, copy))
            free(copy);
    }
}

// Copies the paths of every here-document file of the tree. They are taken before the
// tree runs, because post-processing may drop a failed command's redirections.
void collect_heredocs(t_cmd *tree, s_ptr_stack *paths) {
    s_ptr_stack pending;
    ptr_stack_init(&pending);
    t_cmd *node = tree;
    while (node != nullptr) {
        if (node->type == VX_CONNECTION && node->value.connection != nullptr) {
            if (node->value.connection->second != nullptr)
                (void)ptr_stack_push(&pending, node->value.connection->second);
            node = node->value.connection->first;
            continue;
        }
        if (node->type == VX_GROUP && node->value.group != nullptr) {
            collect_heredoc_paths(node->value.group->redirects, paths);
            node = node->value.group->cmd;
            continue;
        }
        if (node->type == VX_SIMPLE && node->value.simple != nullptr)
            collect_heredoc_paths(node->value.simple->redirections, paths);
        node = pending.length > 0 ? static_cast<t_cmd *>(pending.items[--pending.length]) : nullptr;
    }
    ptr_stack_release(&pending);
}

// A redirection that ran has already removed its file; the others are removed here.
void release_heredocs(s_ptr_stack *paths, bool remove_files) {
    for (size_t i = 0; i < paths->length; i++) {
        if (remove_files)
            unlink(static_cast<char *>(paths->items[i]));
        free(paths->items[i]);
    }
    ptr_stack_release(paths);
}

// Runs the tree in exec mode (noting that in *exec_mode) when execution is on.
t_subprocess run_tree(t_cmd *tree, t_vandrilox *app, pid_t shell_pid, bool *exec_mode) {
    if (tree == nullptr)
        return PARENTPROCESS;
    s_ptr_stack heredocs;
    ptr_stack_init(&heredocs);
    collect_heredocs(tree, &heredocs);
    t_subprocess result = PARENTPROCESS;
    if (app->exec) {
        set_exec_mode_sig_handling();
        *exec_mode = true;
        result = cmd_execute(tree, app);
    }
    // A child leaves the files to the interpreter: a sibling may not have opened its own yet.
    release_heredocs(&heredocs, result == PARENTPROCESS || getpid() == shell_pid);
    return result;
}

} // namespace

t_env *env_from_process(char **envp) {
    t_env *env = nullptr;
    bool reported = false;
    for (char **entry = envp; entry != nullptr && *entry != nullptr; entry++) {
        // An entry without a name cannot be a variable: it is left out, not fatal.
        if (**entry == '\0' || **entry == '=')
            continue;
        if (env_set_entry(&env, envp_get_key(*entry), envp_get_val(*entry)) == nullptr &&
            !reported) {
            vx_perror("vandrilox: environment");
            reported = true;
        }
    }
    return env;
}

int command_loop(t_vandrilox *app) {
    const pid_t shell_pid = getpid();
    const bool interactive = isatty(0);
    // Interactive mode is reinstalled only when exec mode replaced it: a line that ran
    // nothing left it in force (the here-document reader restores it too).
    bool exec_mode = true;
    for (;;) {
        if (exec_mode)
            set_interactive_mode_sig_handling();
        exec_mode = false;
        char *line = get_command(app);
        if (line == nullptr) {
            if (interactive) {
                vx_dprintf(2, "exit\n");
                clear_history();
            }
            return app->last_return_value & 0xFF;
        }
        // An interrupt recorded while an earlier line ran must not reach this one.
        g_signum = 0;
        t_cmd *tree = vandrilox_parse(app, line);
        // A failed parse returns no tree: the files its here-documents made go at once.
        here_doc_discard_created(tree == nullptr);
        t_subprocess result = run_tree(tree, app, shell_pid, &exec_mode);
        cmd_destroy(tree);
        free(line);
        if (result == SUBPROCESS)
            return app->last_return_value & 0xFF;
        // A script stops at an interrupt, as other shells do.
        if (!interactive && vx_interrupted())
            return 130;
    }
}
