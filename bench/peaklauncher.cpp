// SPDX-License-Identifier: MIT
// Runs a program with standard input, output and error on /dev/null and
// prints its peak resident memory in kilobytes, from wait4()'s ru_maxrss.
// The benchmark starts programs through this small process because Linux
// folds the memory a process held before exec into the peak of what it
// runs: a program started from the benchmark itself, large by then, would
// report the benchmark's peak. A fork of this one starts from a few pages.
#include <cstdio>
#include <initializer_list>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fputs("usage: peaklauncher PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    const pid_t child = fork();
    if (child < 0)
        return 126;
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            dup2(null, descriptor);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child)
        return 126;
    std::printf("%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
