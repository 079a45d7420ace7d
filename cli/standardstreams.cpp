// SPDX-License-Identifier: MIT
#include "standardstreams.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Fills closed standard descriptors with /dev/null and records here which ones it filled, for
// wasClosed() to report later; flushOutput() checks stdio's output separately.
bool closedAtStart[3] = {false, false, false};

} // namespace

namespace StandardStreams {

bool secure()
{
    // In order: open() takes the lowest free number, which is then this one.
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int flags = (descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY;
        const int opened = open("/dev/null", flags);
        if (opened != descriptor) {
            // open() itself succeeded here, so errno has to be set by hand for the caller.
            if (opened >= 0) {
                close(opened);
                errno = EBADF;
            }
            return false;
        }
        closedAtStart[descriptor] = true;
    }
    return true;
}

bool wasClosed(int descriptor)
{
    return descriptor >= 0 && descriptor < 3 && closedAtStart[descriptor];
}

bool flushOutput()
{
    // Read before the flush: with nothing left to write, fflush() can succeed although an earlier
    // write failed.
    const bool failedBefore = std::ferror(stdout) != 0;
    errno = 0;
    return std::fflush(stdout) == 0 && !failedBefore;
}

} // namespace StandardStreams
