// SPDX-License-Identifier: MIT
#ifndef FINISHEDPROCESS_H
#define FINISHEDPROCESS_H

#include <QByteArray>
#include <QProcess>

// How a child process ended and what it wrote.
struct Finished
{
    bool finished = false;
    bool signaled = false;
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Waits for process to end, killing it when it does not within four minutes:
// the inputs end in seconds, but a loaded machine is slow.
inline Finished finishedProcess(QProcess &process)
{
    Finished result;
    result.finished = process.waitForFinished(240000);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.signaled = process.exitStatus() != QProcess::NormalExit;
    result.status = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

#endif // FINISHEDPROCESS_H
