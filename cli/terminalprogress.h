// SPDX-License-Identifier: MIT
#ifndef TERMINALPROGRESS_H
#define TERMINALPROGRESS_H

#include "threads/buildprogress.h"

#include <QString>

// A long build's progress on standard error while it lives, when that is a
// terminal: one line, written over as it moves and erased at the end, so
// that what follows on the terminal starts on a clean line. Never anything
// where standard error is a file or a pipe.
class TerminalProgress
{
public:
    TerminalProgress();
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress &) = delete;
    TerminalProgress &operator=(const TerminalProgress &) = delete;

private:
    BuildProgress::Reporter reporter();
    void show(QString line);

    bool m_shown = false;
    BuildProgress::Scope m_scope;
};

#endif // TERMINALPROGRESS_H
