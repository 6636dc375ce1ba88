// A pipeline: every side in its own child, each joined to the next by a pipe.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include "exec_internal.h"
#include "executing.h"
#include "vx_errno.h"
#include "vx_printf.h"

namespace {

// The sides of a left-deep chain "a | b | c ...", leftmost first, and their children.
// All sides are forked by this one process: forking each level from the child of the
// level before would make a chain of descendants as deep as the pipeline, and the
// kernel's cost of each fork grows with that depth.
struct s_pipeline {
    t_cmd **sides;
    pid_t *pids;
    size_t count;
    size_t started;
};

bool is_pipe_node(const t_cmd *cmd) {
    return cmd != nullptr && cmd->type == VX_CONNECTION && cmd->value.connection != nullptr &&
           cmd->value.connection->connector == VX_PIPE;
}

bool pipeline_collect(t_connec_cmd *top, s_pipeline *line) {
    size_t count = 2;
    for (t_cmd *left = top->first; is_pipe_node(left); left = left->value.connection->first)
        count++;
    line->sides = static_cast<t_cmd **>(malloc(count * sizeof *line->sides));
    line->pids = static_cast<pid_t *>(malloc(count * sizeof *line->pids));
    line->count = count;
    line->started = 0;
    if (line->sides == nullptr || line->pids == nullptr)
        return false;
    t_connec_cmd *node = top;
    for (size_t i = count - 1; i > 0; i--) {
        line->sides[i] = node->second;
        if (i > 1)
            node = node->first->value.connection;
    }
    line->sides[0] = node->first;
    return true;
}

void pipeline_release(s_pipeline *line) {
    free(line->sides);
    free(line->pids);
}

bool do_pipe(int pipefd[2], t_vandrilox *app) {
    if (pipe(pipefd) == 0)
        return true;
    vx_error_errno("pipe");
    app->last_return_value = 2;
    return false;
}

void close_fd(int *fd) {
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

void fork_failure(int pipefd[2], t_vandrilox *app) {
    vx_error_errno("fork");
    close_fd(&pipefd[0]);
    close_fd(&pipefd[1]);
    app->last_return_value = 255;
    vx_errno(VX_EERRNO);
}

// The child's side of one fork: the previous pipe's read end on 0, the next pipe's
// write end on 1; the dup2 results are not examined.
void exec_side_child(t_cmd *side, int input, int pipefd[2], t_vandrilox *app) {
    if (input >= 0) {
        dup2(input, 0);
        close(input);
    }
    if (pipefd[1] >= 0) {
        dup2(pipefd[1], 1);
        close_fd(&pipefd[0]);
        close_fd(&pipefd[1]);
    }
    (void)cmd_execute_in_child(side, app);
}

// Forks every side in turn. False in the child, which has run its side; true in the
// interpreter, with line->started children to wait for.
bool exec_sides(s_pipeline *line, t_vandrilox *app, int *failure) {
    int input = -1;
    for (size_t i = 0; i < line->count; i++) {
        int pipefd[2] = {-1, -1};
        if (i + 1 < line->count && !do_pipe(pipefd, app)) {
            *failure = 2;
            break;
        }
        vx_errno(VX_ESUCCESS);
        pid_t pid = fork();
        if (pid == 0) {
            t_cmd *side = line->sides[i];
            pipeline_release(line);
            exec_side_child(side, input, pipefd, app);
            return false;
        }
        close_fd(&input);
        if (pid < 0) {
            fork_failure(pipefd, app);
            *failure = 255;
            break;
        }
        line->pids[line->started++] = pid;
        close_fd(&pipefd[1]);
        input = pipefd[0];
    }
    close_fd(&input);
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
