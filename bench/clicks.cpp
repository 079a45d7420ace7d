// SPDX-License-Identifier: MIT
// Times one Go as a user clicks it, in a process of its own: a fresh
// window with the text pasted, then one click, from the press until the
// output is shown and the event loop has painted it; optionally a second
// click at the same N. Or the floor the same way: a process on glibc's
// default heap that fills the table from its final records, shows the
// output and takes the draws. bench/clicks.sh runs the processes.
//
//   natterly_clicks prepare TEXT N FILE    the floor's records and output
//   natterly_clicks go TEXT N WAY [second]
//   natterly_clicks floor TEXT N FILE WAY
//
// WAY is "pause" (the window idle for NATTERLY_CLICKS_PAUSE seconds, 10 by
// default, before each click) or "busy" (a large run just before the
// first click: NATTERLY_CLICKS_BUSY_MB megabytes, 2048 by default, touched
// and handed back). Prints one line of milliseconds per click.
#include "finalrecords.h"
#include "gowindow.h"
#include "memory/heapsettings.h"
#include "paintthreads.h"
#include "walk/sequenceruns.h"

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <sys/mman.h>

namespace {

constexpr int Target = 500000;
constexpr unsigned int Seed = 12345;

enum class Way { Pause, Busy };

int environmentNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value >= 0 ? value : fallback;
}

// A large run that has just ended: memory touched and handed back, so that
// the system's free pages are the ones a run leaves.
void touchAndRelease()
{
    const size_t bytes = size_t(environmentNumber("NATTERLY_CLICKS_BUSY_MB", 2048)) << 20;
    void *block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return;
    std::memset(block, 1, bytes);
    munmap(block, bytes);
}

void before(Way way)
{
    if (way == Way::Pause)
        QThread::sleep(unsigned(environmentNumber("NATTERLY_CLICKS_PAUSE", 10)));
    else
        touchAndRelease();
}

double millisecondsOf(QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

std::optional<QString> readText(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

int clickGo(const QString &text, int n, Way way, bool second)
{
    GoWindow go(text, n, Target);
    auto *button = go.child<QPushButton>("m_goButton");
    for (int click = 0; click < (second ? 2 : 1); ++click) {
        // After a pause each click has one of its own; back to back, the
        // first Go is the large run before the second.
        if (click == 0 || way == Way::Pause)
            before(way);
        std::srand(Seed);
        QElapsedTimer timer;
        timer.start();
        button->click();
        GoWindow::turnEventLoop();
        std::printf("%s_ms %.1f\n", click == 0 ? "first" : "second", millisecondsOf(timer));
        std::fflush(stdout);
    }
    return 0;
}

int clickFloor(const QString &text, int n, const char *recordsPath, Way way)
{
    QFile file(QString::fromLocal8Bit(recordsPath));
    FinalRecords records;
    QString output;
    if (!file.open(QIODevice::ReadOnly) || !records.read(file)) {
        std::fprintf(stderr, "no records in %s: run prepare first\n", recordsPath);
        return 1;
    }
    QDataStream outputStream(&file);
    outputStream >> output;
    GoWindow go(text, n, Target);
    auto *outputPane = go.child<QPlainTextEdit>("m_outTextEdit");
    SequenceTable table;
    before(way);
    QElapsedTimer timer;
    timer.start();
    records.fill(table, text, n);
    const int sum = showAndDraw(outputPane, output, Target);
    GoWindow::turnEventLoop();
    std::printf("floor_ms %.1f\n", millisecondsOf(timer));
    return sum == 1 ? 2 : 0; // the draws are kept
}

int prepare(const QString &text, int n, const char *recordsPath)
{
    QString output;
    {
        GoWindow go(text, n, Target);
        std::srand(Seed);
        go.child<QPushButton>("m_goButton")->click();
        output = go.child<QPlainTextEdit>("m_outTextEdit")->toPlainText();
    }
    const FinalRecords records(buildSequenceTable(text, n), text, n);
    QFile file(QString::fromLocal8Bit(recordsPath));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", recordsPath);
        return 1;
    }
    records.write(file);
    QDataStream outputStream(&file);
    outputStream << output;
    return 0;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: natterly_clicks prepare TEXT N FILE\n"
                 "       natterly_clicks go TEXT N pause|busy [second]\n"
                 "       natterly_clicks floor TEXT N FILE pause|busy\n");
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 5)
        return usage();
    const char *const mode = argv[1];
    const bool isGo = std::strcmp(mode, "go") == 0;
    // The Go runs as the window does; the floor on glibc's own heap.
    if (isGo)
        HeapSettings::forFrontEnd();
    useQuietOffscreenPlatform();
    QApplication application(argc, argv);
    if (isGo)
        PaintThreads::startAll();
    const std::optional<QString> text = readText(argv[2]);
    const int n = std::atoi(argv[3]);
    if (!text || n < 1)
        return usage();
    const auto wayOf = [](const char *name) {
        return std::strcmp(name, "busy") == 0 ? Way::Busy : Way::Pause;
    };
    if (isGo)
        return clickGo(*text, n, wayOf(argv[4]), argc > 5 && std::strcmp(argv[5], "second") == 0);
    if (std::strcmp(mode, "floor") == 0 && argc > 5)
        return clickFloor(*text, n, argv[4], wayOf(argv[5]));
    if (std::strcmp(mode, "prepare") == 0)
        return prepare(*text, n, argv[4]);
    return usage();
}
