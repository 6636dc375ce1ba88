// A pipeline: every side in its own child, each joined to the next by a pipe.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <utility>
#include "cmd.h"
#include "exec_internal.h"
#include "executing.h"
#include "get_command.h"
#include "vx_errno.h"
#include "vx_fd.h"
#include "vx_printf.h"

namespace {

// The sides of a left-deep chain "a | b | c ...", leftmost first, and their children.
// All sides are forked by this one process: forking each level from the child of the
// level before would make a chain of descendants as deep as the pipeline, and the
// kernel's cost of each fork grows with that depth.
// The arrays of a pipeline of up to k_inline_sides sides live in the record itself: no
// allocation for them, and nothing released in a child, whose writes to the allocator's
// pages would only make it copy them.
constexpr size_t k_inline_sides = 16;
struct s_pipeline {
    t_cmd **sides;
    pid_t *pids;
    size_t count;
    size_t started;
    t_cmd *inline_sides[k_inline_sides];
    pid_t inline_pids[k_inline_sides];
};

bool is_pipe_node(const t_cmd *cmd) {
    return cmd != nullptr && cmd->type == VX_CONNECTION && cmd->value.connection != nullptr &&
           cmd->value.connection->connector == VX_PIPE;
}

bool pipeline_collect(t_connec_cmd *top, s_pipeline *line) {
    vx_ptr_vec below; // the pipe nodes under top, top first
    vx_ptr_vec_init(&below);
    t_cmd *const leftmost = cmd_left_spine(top->first, is_pipe_node, &below);
    const size_t count = below.length + 2;
    line->sides = nullptr;
    line->pids = nullptr;
    line->count = count;
    line->started = 0;
    if (leftmost != nullptr && count <= k_inline_sides) {
        line->sides = line->inline_sides;
        line->pids = line->inline_pids;
    } else if (leftmost != nullptr) {
        line->sides = static_cast<t_cmd **>(malloc(count * sizeof *line->sides));
        line->pids = static_cast<pid_t *>(malloc(count * sizeof *line->pids));
    }
    if (line->sides == nullptr || line->pids == nullptr) {
        vx_ptr_vec_release(&below);
        return false;
    }
    // Leftmost first: the operand at the bottom, then each node's right side going up.
    line->sides[0] = leftmost;
    for (size_t i = 0; i < below.length; i++)
        line->sides[i + 1] =
            static_cast<t_cmd *>(below.items[below.length - 1 - i])->value.connection->second;
    line->sides[count - 1] = top->second;
    vx_ptr_vec_release(&below);
    return true;
}

void pipeline_release(s_pipeline *line) {
    if (line->sides != line->inline_sides)
        free(line->sides);
    if (line->pids != line->inline_pids)
        free(line->pids);
}

bool do_pipe(vx_fd *read_end, vx_fd *write_end, t_vandrilox *app) {
    int pipefd[2];
    if (pipe(pipefd) == 0) {
        read_end->reset(pipefd[0]);
        write_end->reset(pipefd[1]);
        return true;
    }
    vx_error_errno("pipe");
    app->last_return_value = 2;
    return false;
}

void fork_failure(t_vandrilox *app) {
    vx_error_errno("fork");
    app->last_return_value = 255;
    vx_errno(VX_EERRNO);
}

// The child's side of one fork: the previous pipe's read end on 0, the next pipe's write
// end on 1 (the dup2 results are not examined); every pipe end is closed before the side
// runs.
void exec_side_child(t_cmd *side, vx_fd input, vx_fd read_end, vx_fd write_end, t_vandrilox *app) {
    if (input.valid())
        dup2(input.get(), 0);
    if (write_end.valid())
        dup2(write_end.get(), 1);
    input.reset();
    read_end.reset();
    write_end.reset();
    (void)cmd_execute_in_child(side, app);
}

// Forks every side in turn. False in the child, which has run its side; true in the
// interpreter, with line->started children to wait for and no pipe end left open.
bool exec_sides(s_pipeline *line, t_vandrilox *app, int *failure) {
    shell_input_sync();
    vx_fd input;
    for (size_t i = 0; i < line->count; i++) {
        vx_fd read_end;
        vx_fd write_end;
        if (i + 1 < line->count && !do_pipe(&read_end, &write_end, app)) {
            *failure = 2;
            break;
        }
        vx_errno(VX_ESUCCESS);
        // The shell is one thread, so no lock of the C library is held here: the fork
        // handlers' taking and resetting of those locks would only write pages that parent
        // and child then copy.
        const pid_t pid = _Fork();
        if (pid == 0) {
            app->line.in_child = true;
            t_cmd *side = line->sides[i];
            pipeline_release(line);
            exec_side_child(side, std::move(input), std::move(read_end), std::move(write_end), app);
            return false;
        }
        input.reset();
        if (pid < 0) {
            fork_failure(app);
            *failure = 255;
            break;
        }
        line->pids[line->started++] = pid;
        write_end.reset();
        input = std::move(read_end);
    }
    return true;
}

} // namespace

t_subprocess connec_pipe_cmd_execute(t_connec_cmd *cmd, t_vandrilox *app) {
    s_pipeline line;
    if (!pipeline_collect(cmd, &line)) {
        pipeline_release(&line);
        vx_error("Cannot allocate memory\n");
        app->last_return_value = 1;
        return PARENTPROCESS;
    }
    int failure = 0;
    if (!exec_sides(&line, app, &failure))
        return SUBPROCESS;
    // Every side that started is waited for, so none is left a zombie; the status is
    // the last side's, or that of the failure that cut the pipeline short.
    for (size_t i = 0; i < line.started; i++)
        do_waitpid(app, line.pids[i]);
    if (failure != 0)
        app->last_return_value = failure;
    pipeline_release(&line);
    return PARENTPROCESS;
}
