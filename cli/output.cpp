// SPDX-License-Identifier: MIT
#include "output.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <unistd.h>

// Hands bytes to descriptor 1 until all are taken, after the constructor has made a closed pipe an
// ordinary error.
StandardOutput::StandardOutput()
{
    std::signal(SIGPIPE, SIG_IGN);
}

bool StandardOutput::write(const char *bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EPIPE)
                std::_Exit(EXIT_SUCCESS);
            return false;
        }
        // A write may take only part: 60 of 100 bytes leave 40 for the next round.
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}
