// SPDX-License-Identifier: MIT
#include "input.h"

#include "utf8.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest text the model takes: positions are ints, and a QString
// needs room for its header.
constexpr qint64 MaximumUnits = std::numeric_limits<int>::max() / 2;

QByteArray shownName(const QByteArray &input)
{
    return input == "-" ? QByteArrayLiteral("standard input") : input;
}

QByteArray systemReason(const QByteArray &input, int error)
{
    return shownName(input) + ": " + QByteArray(std::strerror(error));
}

// All the bytes of an open file, or false with errno set.
bool readAll(int descriptor, std::string &bytes)
{
    struct stat status = {};
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        bytes.reserve(size_t(status.st_size));
    char block[1 << 16];
    for (;;) {
        const ssize_t got = read(descriptor, block, sizeof block);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.append(block, size_t(got));
    }
}

} // namespace

bool readInputs(const QList<QByteArray> &inputs, QString &text, QByteArray &error)
{
    text.clear();
    for (const QByteArray &input : inputs) {
        std::string bytes;
        if (input == "-") {
            if (!readAll(STDIN_FILENO, bytes)) {
                error = systemReason(input, errno);
                return false;
            }
        } else {
            const int descriptor = open(input.constData(), O_RDONLY | O_CLOEXEC);
            if (descriptor < 0) {
                error = systemReason(input, errno);
                return false;
            }
            const bool read = readAll(descriptor, bytes);
            const int readError = errno;
            close(descriptor);
            if (!read) {
                error = systemReason(input, readError);
                return false;
            }
        }

        const qint64 bomLength = bytes.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
        const qint64 size = qint64(bytes.size()) - bomLength;
        const qint64 before = text.size();
        // At most one code unit per byte.
        if (before + size > MaximumUnits) {
            error = shownName(input) + ": the input is too long: the most is "
                    + QByteArray::number(MaximumUnits) + " code units";
            return false;
        }
        text.resize(int(before + size));
        qint64 invalidAt = 0;
        const qint64 units =
                decodeUtf8(bytes.data() + bomLength, size, text.data() + before, invalidAt);
        if (units < 0) {
            error = shownName(input) + ": not UTF-8 at byte offset "
                    + QByteArray::number(invalidAt + bomLength);
            return false;
        }
        text.resize(int(before + units));
    }
    return true;
}
