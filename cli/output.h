// SPDX-License-Identifier: MIT
#ifndef OUTPUT_H
#define OUTPUT_H

#include <cstddef>

// Writes to standard output as it is asked to, without a buffer of its
// own. When the reader has closed the pipe the process ends at once, with
// status 0 and without a message: the reader wanted no more.
class StandardOutput
{
public:
    // Ignores SIGPIPE, so that a closed pipe shows as EPIPE here.
    StandardOutput();

    // Writes all of it; false, with errno set, on an error other than a
    // closed pipe.
    bool write(const char *bytes, std::size_t size);
};

#endif // OUTPUT_H
