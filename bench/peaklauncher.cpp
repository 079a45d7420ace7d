// SPDX-License-Identifier: MIT
// Runs a program with standard input, output and error on /dev/null and
// prints its peak resident memory in kilobytes, from wait4()'s ru_maxrss;
// with --address-space first, also the peak of its address space (VmPeak),
// read from /proc every millisecond until it ends, so that what it maps in
// its last millisecond can be missed; with --address-space-limit BYTES, the
// same, the program run under that address-space limit. With --group DIR
// before these, the program runs in the memory control group (version 1)
// at DIR, and the group's peak in kilobytes follows the figures: what the
// kernel charged its pages at most, which a group's limit is held to.
// The benchmark starts programs through this small process because Linux
// folds the memory a process held before exec into the peak of what it
// runs: a program started from the benchmark itself, large by then, would
// report the benchmark's peak. A fork of this one starts from a few pages.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    const char *group = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--group") == 0) {
        group = argv[2];
        argc -= 2;
        argv += 2;
    }
    bool addressSpace = argc > 1 && std::strcmp(argv[1], "--address-space") == 0;
    long long limit = 0;
    if (addressSpace) {
        --argc;
        ++argv;
    } else if (argc > 2 && std::strcmp(argv[1], "--address-space-limit") == 0) {
        addressSpace = true;
        limit = std::atoll(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc < 2) {
        std::fputs("usage: peaklauncher [--group DIR] [--address-space | --address-space-limit "
                   "BYTES] PROGRAM [ARGUMENT...]\n",
                   stderr);
        return 2;
    }
    const pid_t child = fork();
    if (child < 0)
        return 126;
    if (child == 0) {
        // Joined before exec: the pages of the fork stay charged where
        // they were, and all the program touches is charged to the group.
        if (group != nullptr) {
            char procs[4096];
            std::snprintf(procs, sizeof procs, "%s/cgroup.procs", group);
            FILE *file = std::fopen(procs, "w");
            if (file == nullptr || std::fprintf(file, "%d\n", int(getpid())) <= 0
                || std::fclose(file) != 0)
                _exit(126);
        }
        const int null = open("/dev/null", O_RDWR);
        for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            dup2(null, descriptor);
        if (limit > 0) {
            const rlimit bound{rlim_t(limit), rlim_t(limit)};
            if (setrlimit(RLIMIT_AS, &bound) != 0)
                _exit(126);
        }
        execv(argv[1], argv + 1);
        _exit(127);
    }
    char statusPath[64];
    std::snprintf(statusPath, sizeof statusPath, "/proc/%d/status", int(child));
    long addressPeak = 0;
    int status = 0;
    struct rusage usage = {};
    for (;;) {
        const pid_t ended = wait4(child, &status, addressSpace ? WNOHANG : 0, &usage);
        if (ended == child)
            break;
        if (ended != 0)
            return 126;
        if (FILE *file = std::fopen(statusPath, "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, file)) {
                long kilobytes = 0;
                if (std::sscanf(line, "VmPeak: %ld", &kilobytes) == 1 && kilobytes > addressPeak)
                    addressPeak = kilobytes;
            }
            std::fclose(file);
        }
        usleep(1000);
    }
    long long groupPeak = -1;
    if (group != nullptr) {
        char path[4096];
        std::snprintf(path, sizeof path, "%s/memory.max_usage_in_bytes", group);
        if (FILE *file = std::fopen(path, "r")) {
            if (std::fscanf(file, "%lld", &groupPeak) != 1)
                groupPeak = -1;
            std::fclose(file);
        }
    }
    if (addressSpace)
        std::printf("%ld %ld", usage.ru_maxrss, addressPeak);
    else
        std::printf("%ld", usage.ru_maxrss);
    if (group != nullptr)
        std::printf(" %lld", groupPeak < 0 ? -1LL : groupPeak / 1024);
    std::printf("\n");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
