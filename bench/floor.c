/* The least work each kind of job needs, as a floor for the shells' times:
 *   floor onebyte           read standard input one byte per call to its end
 *   floor copy              copy standard input in blocks (a here-document body)
 *   floor exec N PROG       fork and exec PROG N times, waiting for each
 *   floor pipeline N K PROG N times, K processes of PROG joined by pipes
 *   floor forks N K         N times, K forked processes joined by pipes, each exiting at once
 *                           (a pipeline of builtins that do nothing)
 *   floor glob N            read the directory, keep the names not starting with '.', sort
 *                           them, write them on one line; N times */
#define _GNU_SOURCE
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static int cmp(const void *a, const void *b) {
    return strcmp(*(char *const *)a, *(char *const *)b);
}

static void run(const char *prog, int in, int out) {
    pid_t pid = fork();
    if (pid == 0) {
        if (prog == NULL)
            _exit(0);
        if (in >= 0) {
            dup2(in, 0);
            close(in);
        }
        if (out >= 0) {
            dup2(out, 1);
            close(out);
        }
        execl(prog, prog, (char *)NULL);
        _exit(127);
    }
}

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    if (strcmp(argv[1], "onebyte") == 0) {
        char c;
        while (read(0, &c, 1) == 1) {
        }
    } else if (strcmp(argv[1], "copy") == 0) {
        char buf[65536];
        ssize_t n;
        while ((n = read(0, buf, sizeof buf)) > 0)
            if (write(1, buf, (size_t)n) != n)
                return 1;
    } else if (strcmp(argv[1], "exec") == 0 && argc == 4) {
        for (int i = atoi(argv[2]); i > 0; i--) {
            run(argv[3], -1, -1);
            wait(NULL);
        }
    } else if ((strcmp(argv[1], "pipeline") == 0 && argc == 5) ||
               (strcmp(argv[1], "forks") == 0 && argc == 4)) {
        const char *prog = argc == 5 ? argv[4] : NULL;
        const int k = atoi(argv[3]);
        for (int i = atoi(argv[2]); i > 0; i--) {
            int in = -1;
            for (int j = 0; j < k; j++) {
                int p[2] = {-1, -1};
                if (j + 1 < k && pipe(p) != 0)
                    return 1;
                run(prog, in, p[1]);
                if (in >= 0)
                    close(in);
                if (p[1] >= 0)
                    close(p[1]);
                in = p[0];
            }
            while (wait(NULL) > 0) {
            }
        }
    } else if (strcmp(argv[1], "glob") == 0 && argc == 3) {
        for (int i = atoi(argv[2]); i > 0; i--) {
            DIR *d = opendir(".");
            size_t n = 0, cap = 1024;
            char **names = malloc(cap * sizeof *names);
            struct dirent *e;
            while (d && (e = readdir(d)) != NULL) {
                if (e->d_name[0] == '.')
                    continue;
                if (n == cap)
                    names = realloc(names, (cap *= 2) * sizeof *names);
                names[n++] = strdup(e->d_name);
            }
            if (d)
                closedir(d);
            qsort(names, n, sizeof *names, cmp);
            for (size_t j = 0; j < n; j++) {
                fputs(names[j], stdout);
                putchar(j + 1 < n ? ' ' : '\n');
                free(names[j]);
            }
            free(names);
        }
    } else {
        return 2;
    }
    return 0;
}
