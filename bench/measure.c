/* Runs one command REPEAT times as a whole process, with standard input from a file or a
 * pipe, output to /dev/null (or, with -o, standard output and standard error to the files
 * OUT and ERR), in a directory; prints the wall time in seconds and the peak resident memory
 * in KiB of the largest run. A run that does not exit with status 0 ends it with status 1,
 * saying how the command ended.
 *   measure [-o OUT ERR] DIR INPUT pipe|file REPEAT command [args...] */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

/* Feeds the file through a pipe from a child of our own. */
static pid_t feed(const char *input, int *read_end) {
    int p[2];
    if (pipe(p) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        int in = open(input, O_RDONLY);
        char buf[65536];
        ssize_t n;
        while (in >= 0 && (n = read(in, buf, sizeof buf)) > 0)
            if (write(p[1], buf, (size_t)n) != n)
                break;
        _exit(0);
    }
    close(p[1]);
    *read_end = p[0];
    return pid;
}

int main(int argc, char **argv) {
    const char *out_path = "/dev/null", *err_path = "/dev/null";
    if (argc > 3 && strcmp(argv[1], "-o") == 0) {
        out_path = argv[2];
        err_path = argv[3];
        argc -= 3;
        argv += 3;
    }
    if (argc < 6) {
        fprintf(stderr, "usage: measure [-o OUT ERR] DIR INPUT pipe|file REPEAT command...\n");
        return 2;
    }
    const char *dir = argv[1], *input = argv[2];
    const int as_pipe = strcmp(argv[3], "pipe") == 0;
    const int repeat = atoi(argv[4]);
    signal(SIGPIPE, SIG_IGN);
    long peak = 0;
    double start = now();
    for (int r = 0; r < repeat; r++) {
        int in = -1;
        pid_t feeder = -1;
        if (as_pipe)
            feeder = feed(input, &in);
        else
            in = open(input, O_RDONLY);
        pid_t pid = fork();
        if (pid == 0) {
            int out = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(err_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0)
                _exit(125);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            if (chdir(dir) != 0)
                _exit(126);
            execvp(argv[5], argv + 5);
            _exit(127);
        }
        close(in);
        int status;
        struct rusage ru;
        wait4(pid, &status, 0, &ru);
        if (ru.ru_maxrss > peak)
            peak = ru.ru_maxrss;
        if (feeder > 0)
            waitpid(feeder, NULL, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            if (WIFSIGNALED(status))
                fprintf(stderr, "measure: %s: killed by signal %d\n", argv[5], WTERMSIG(status));
            else
                fprintf(stderr, "measure: %s: exit status %d%s\n", argv[5], WEXITSTATUS(status),
                        WEXITSTATUS(status) == 127 ? " (not found or not run)" : "");
            return 1;
        }
    }
    printf("%.6f %ld\n", now() - start, peak);
    return 0;
}
