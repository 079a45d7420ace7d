// SPDX-License-Identifier: MIT
#include "terminalprogress.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Back to the line's start, and the line cleared.
constexpr char EraseLine[] = "\r\033[K";

// The delay before the line shows, in milliseconds: the tests' seam.
int delayMs()
{
    bool given = false;
    const int delay = qEnvironmentVariableIntValue("NATTERLY_PROGRESS_DELAY_MS", &given);
    return given && delay >= 0 ? delay : BuildProgress::DefaultDelayMs;
}

// The columns of the terminal, 0 when it does not say: a line as wide
// would wrap, and the next one could no longer write over it.
int terminalColumns()
{
    winsize size{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? int(size.ws_col) : 0;
}

} // namespace

TerminalProgress::TerminalProgress()
    : m_scope(isatty(STDERR_FILENO) == 1 ? reporter() : BuildProgress::Reporter(), delayMs())
{
}

TerminalProgress::~TerminalProgress()
{
    if (!m_shown)
        return;
    std::fputs(EraseLine, stderr);
    std::fflush(stderr);
}

BuildProgress::Reporter TerminalProgress::reporter()
{
    return [this](BuildProgress::Phase phase, qint64 done, qint64 total) {
        show(BuildProgress::line(phase, done, total));
    };
}

void TerminalProgress::show(QString line)
{
    const int columns = terminalColumns();
    if (columns > 1 && line.size() >= columns)
        line.truncate(columns - 1);
    std::fputs(EraseLine, stderr);
    std::fputs(line.toUtf8().constData(), stderr);
    std::fflush(stderr);
    m_shown = true;
}
