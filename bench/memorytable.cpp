// SPDX-License-Identifier: MIT
// The memory of a Go in the window and of a run of natterly-cli, each in a
// process of its own, beside what each works out: before counting (the
// forecast from a sketch of the runs) and once the runs are counted (the
// estimate). Growth of resident memory and of address space, in MB, and
// for natterly-cli the peak of a memory control group made for the run.
// Usage: natterly_memorytable [--cli] [--texts NAME,...] [DATA_DIR] [N...];
// --cli: its rows only; --texts: the rows of those files only (english-5m,
// letters, ...: the names without their suffix). natterly_memorytable
// --words [DATA_DIR] [N...]: the rows of natterly-cli --words instead.
#include "build/runcounting.h"
#include "build/wordunits.h"
#include "estimates/memoryneed.h"
#include "estimates/memoryplan.h"
#include "gomemory.h"
#include "mainwindow.h"
#include "memory/heapsettings.h"
#include "memory/memorywatch.h"
#include "threads/parallel.h"
#include "walk/pastedtext.h"
#include "walk/sequenceruns.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <malloc.h>
#include <sys/resource.h>

namespace {

constexpr int Target = 1000;

qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The child for a window row: the text in the pane, a Go at n followed by
// a change of the window's width, and the growth of the high-water marks
// over both. With a limit in MB after n (0
// for none), the Go runs under that address-space limit instead, then a
// Go at each n after the limit, and the child prints the line under the
// panes after each, how long it took and whether the text stayed.
int windowRow(int argc, char *argv[])
{
    // The heap as the window's own process sets it.
    HeapSettings::forFrontEnd();
    QApplication application(argc, argv);
    MainWindow window;
    window.show();
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly))
        return 3;
    auto *const input = window.findChild<QPlainTextEdit *>(QStringLiteral("m_inTextEdit"));
    input->setPlainText(QString::fromUtf8(file.readAll()));
    const int n = std::atoi(argv[3]);
    window.findChild<QSpinBox *>(QStringLiteral("m_spinBox"))->setValue(n);
    // Shown and idle, as a user's window is before a click.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const qint64 resident = statusKilobytes("VmRSS:");
    const qint64 mapped = statusKilobytes("VmSize:");
    const qint64 mappedPeak = statusKilobytes("VmPeak:");
    if (std::strcmp(argv[1], "--window-row-short") == 0) {
        // Short of room: the address space left is the bytes after n.
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t(mapped * 1024 + std::atoll(argv[4]));
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 4;
    }
    if (argc > 4 && std::strcmp(argv[1], "--window-row") == 0) {
        const qint64 limitMb = std::atoll(argv[4]);
        if (limitMb > 0) {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = rlim_t(limitMb << 20);
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                return 4;
        }
        const QString text = input->toPlainText();
        for (int i = 3; i < argc; i = i == 3 ? 5 : i + 1) {
            window.findChild<QSpinBox *>(QStringLiteral("m_spinBox"))->setValue(std::atoi(argv[i]));
            QElapsedTimer timer;
            timer.start();
            window.findChild<QPushButton *>(QStringLiteral("m_goButton"))->click();
            std::printf("N %d, %lld ms%s: %s\n", std::atoi(argv[i]), timer.elapsed(),
                        input->toPlainText() == text ? "" : " (the text changed)",
                        qPrintable(window.findChild<QLabel *>(QStringLiteral("m_label"))->text()));
            std::fflush(stdout);
        }
        return 0;
    }
    window.findChild<QPushButton *>(QStringLiteral("m_goButton"))->click();
    QCoreApplication::processEvents();
    // Then the window narrower, as the estimate allows for: the input pane
    // makes the layout objects of the paragraphs that came in since its
    // width last changed, all of them here.
    window.resize(window.width() - 40, window.height());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // A refused Go has no figures.
    if (!window.findChild<QLabel *>(QStringLiteral("m_label"))
                 ->text()
                 .contains(QLatin1String(" unique sequences of ")))
        return 5;
    const qint64 peak = statusKilobytes("VmPeak:");
    // Loading the pane may have mapped more than the Go: then there is no
    // figure.
    std::printf("%lld %lld\n", statusKilobytes("VmHWM:") - resident,
                peak > mappedPeak ? peak - mapped : -1LL);
    return 0;
}

// With --relayout FILE: the text in the pane of a shown window, then the
// window narrowed twice, and what each change of width added to the
// high-water mark of resident memory, beside the paragraphs the window
// counts as having no layout object before it.
int relayoutRow(int argc, char *argv[])
{
    HeapSettings::forFrontEnd();
    QApplication application(argc, argv);
    MainWindow window;
    window.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly))
        return 3;
    auto *const input = window.findChild<QPlainTextEdit *>(QStringLiteral("m_inTextEdit"));
    input->setPlainText(QString::fromUtf8(file.readAll()));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    std::printf("%d paragraphs, %d units\n", input->blockCount(),
                input->document()->characterCount() - 1);
    for (int change = 1; change <= 2; ++change) {
        const int withoutLayout = GoMemory::PaneLayouts::paragraphsWithoutLayout(input);
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const qint64 resident = statusKilobytes("VmRSS:");
        // Narrower, so that the window's backing store does not grow.
        window.resize(window.width() - 40, window.height());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        const qint64 grown = statusKilobytes("VmHWM:") - resident;
        std::printf("width change %d: %d without layout before, grew %lld KB (%.1f bytes a "
                    "paragraph)\n",
                    change, withoutLayout, grown, 1024.0 * double(grown) / input->blockCount());
    }
    return 0;
}

struct Measured
{
    double resident = 0;
    double addressSpace = 0;
    double group = -1; // none measured
    int status = 0;    // the run's exit status: 1 refused, 128 and more killed
};

Measured parse(const QByteArray &line)
{
    const QList<QByteArray> fields = line.trimmed().split(' ');
    return {fields.value(0).toDouble() / 1024.0, fields.value(1).toDouble() / 1024.0,
            fields.size() > 2 ? fields.at(2).toDouble() / 1024.0 : -1.0};
}

// A memory control group of version 1 for one run, below this process's
// own, with a limit in bytes (none for 0), removed again once the run is
// done; empty where none can be made.
class RunGroup
{
public:
    explicit RunGroup(qint64 limit)
    {
        QFile own(QStringLiteral("/proc/self/cgroup"));
        if (!own.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &line : own.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(':');
            if (parts.size() >= 3 && parts.at(1).split(',').contains("memory")) {
                static int made = 0;
                const QString path = QDir::cleanPath(QStringLiteral("/sys/fs/cgroup/memory")
                                                     + QString::fromUtf8(parts.mid(2).join(':')))
                        + QStringLiteral("/natterly_memorytable-estimates-%1-%2")
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(++made);
                if (!QDir().mkdir(path))
                    return;
                m_path = path;
                QFile file(path + QStringLiteral("/memory.limit_in_bytes"));
                if (limit > 0
                    && !(file.open(QIODevice::WriteOnly)
                         && file.write(QByteArray::number(limit)) > 0 && file.flush()))
                    std::fprintf(stderr, "cannot limit %s\n", qPrintable(path));
            }
        }
    }
    ~RunGroup()
    {
        // The group goes once its last process has: allow a moment for it.
        for (int i = 0; !m_path.isEmpty() && i < 100 && !QDir().rmdir(m_path); ++i)
            QThread::msleep(50);
    }
    RunGroup(const RunGroup &) = delete;
    RunGroup &operator=(const RunGroup &) = delete;
    QString path() const { return m_path; }

private:
    QString m_path;
};

// A row's figures; with room, that much address space left for the Go.
// Zero where the Go was refused.
Measured measureWindow(const QString &file, int n, qint64 room = 0)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("--window-row"), file, QString::number(n)};
    if (room > 0)
        arguments = QStringList{QStringLiteral("--window-row-short"), file, QString::number(n),
                                QString::number(room)};
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return {};
    return parse(child.readAllStandardOutput());
}

// limit: an address-space limit in bytes, or 0 for none; without one, the
// run is in a group of its own where one can be made, with groupLimit
// bytes for its limit (none for 0).
Measured measureCli(const QString &file, int n, qint64 limit = 0, qint64 groupLimit = 0)
{
    QProcess child;
    const RunGroup group(groupLimit);
    QStringList arguments{QStringLiteral("--address-space")};
    if (limit > 0)
        arguments = QStringList{QStringLiteral("--address-space-limit"), QString::number(limit)};
    else if (!group.path().isEmpty())
        arguments = QStringList{QStringLiteral("--group"), group.path()} + arguments;
    arguments << QStringLiteral(NATTERLY_CLI) << QStringLiteral("-n") << QString::number(n)
              << QStringLiteral("--seed") << QStringLiteral("1") << file;
    child.start(QStringLiteral(NATTERLY_PEAK_LAUNCHER), arguments);
    child.waitForFinished(-1);
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        Measured failed;
        failed.status = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 255;
        return failed;
    }
    return parse(child.readAllStandardOutput());
}

// The smallest limit of a group of its own at which a run of natterly-cli
// writes its text, to a hundredth or 256 KB, by bisection from near the
// group's peak without a limit (peakBytes): what a group's limit must hold
// for the run. Below it the run is refused, or killed, which the caller
// is told of through killedBelow.
qint64 smallestGroupLimit(const QString &file, int n, qint64 peakBytes, bool &killedBelow)
{
    // Near its limit a small run is refused or not by a megabyte or two
    // that the group's pages charged ahead come to: twice written counts.
    const auto runsAt = [&](qint64 limit) {
        for (int i = 0; i < (limit < (qint64(64) << 20) ? 2 : 1); ++i) {
            const Measured measured = measureCli(file, n, 0, limit);
            killedBelow = killedBelow || measured.status >= 128;
            if (measured.status != 0 || measured.resident <= 0)
                return false;
        }
        return true;
    };
    killedBelow = false;
    qint64 runs = qMax<qint64>(peakBytes + peakBytes / 10, qint64(1) << 20);
    for (int i = 0; i < 4 && !runsAt(runs); ++i)
        runs += runs / 2;
    qint64 fails = runs / 2;
    while (fails > (qint64(256) << 10) && runsAt(fails)) {
        runs = fails;
        fails /= 2;
    }
    while (runs - fails > qMax(qint64(256) << 10, runs / 100)) {
        const qint64 middle = fails + (runs - fails) / 2;
        if (runsAt(middle))
            runs = middle;
        else
            fails = middle;
    }
    return runs;
}

// The text of file as the window's pane would hold it; false, with a
// hint on standard error, where the benchmark's texts are not there.
bool readText(const QString &path, const QString &dataDir, QString &units)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "skipping %s: run bench/make-texts.sh %s\n", qPrintable(path),
                     qPrintable(dataDir));
        return false;
    }
    units = pastedText(QString::fromUtf8(file.readAll()));
    return true;
}

double megabytes(qint64 bytes)
{
    return double(bytes) / double(1 << 20);
}

// Pseudo-random units from alphabet, the same on every machine.
QByteArray randomText(int length, const char *alphabet)
{
    const auto size = quint64(std::strlen(alphabet));
    QByteArray text(length, Qt::Uninitialized);
    // A 64-bit congruential generator's top bits, scaled to the alphabet:
    // its low bits repeat soon (bits 16 and 17 of a 32-bit one every 2^18
    // steps, which made four letters repeat every 262,144).
    quint64 state = 1;
    for (int i = 0; i < length; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        text[i] = alphabet[((state >> 32) * size) >> 32];
    }
    return text;
}

// A run of natterly-cli --words at n in a group of its own with a limit in
// bytes (none for 0); its status is the run's.
Measured measureWords(const QString &file, int n, qint64 groupLimit, int &status)
{
    QProcess child;
    const RunGroup group(groupLimit);
    QStringList arguments;
    if (!group.path().isEmpty())
        arguments << QStringLiteral("--group") << group.path();
    arguments << QStringLiteral("--address-space") << QStringLiteral(NATTERLY_CLI)
              << QStringLiteral("--words") << QStringLiteral("-n") << QString::number(n)
              << QStringLiteral("--seed") << QStringLiteral("1") << file;
    child.start(QStringLiteral(NATTERLY_PEAK_LAUNCHER), arguments);
    child.waitForFinished(-1);
    status = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return parse(child.readAllStandardOutput());
}

// What a run under a group limit did: ran, refused (status 1) or was
// killed.
QString outcome(int status)
{
    return status == 0    ? QStringLiteral("ran")
            : status == 1 ? QStringLiteral("refused")
                          : QStringLiteral("status %1").arg(status);
}

// The word level's rows: natterly-cli --words beside what it works out
// before the split (from the forecast, the most the split can take, and
// from a sample of the units, what a refusal weighs) and once the text is
// split (the estimate the count is held to). In
// MB above a run on a text of a few words; then the run under a group
// limit of 1.1 times its group peak above that, and of 0.7 times its
// whole group peak: the first must run, the second refuse.
int wordRows(const QString &dataDir, QList<int> ns)
{
    if (ns.isEmpty())
        ns = {1, 2, 3, 5};
    const QList<QPair<QString, QString>> texts{
            {QStringLiteral("English, 1 MB"), dataDir + QStringLiteral("/english-1m.txt")},
            {QStringLiteral("English, 5 MB"), dataDir + QStringLiteral("/english-5m.txt")},
            {QStringLiteral("German, 1 MB"), dataDir + QStringLiteral("/german-1m.txt")},
            {QStringLiteral("Chinese, 1 MB"), dataDir + QStringLiteral("/chinese-1m.txt")},
            {QStringLiteral("mixed, 13 M units"), dataDir + QStringLiteral("/joined-13m.txt")},
    };
    int status = 0;
    const Measured base = measureWords(dataDir + QStringLiteral("/abracadabra.txt"), 1, 0, status);
    std::printf("| input | N | forecast MB | sampled MB | estimate MB | resident MB | "
                "estimate/resident | group MB | estimate/group | limit 1.1x group | "
                "limit 0.7x group |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---|\n");
    for (const auto &text : texts) {
        QString units;
        if (!readText(text.second, dataDir, units))
            continue;
        std::vector<int> pieceUnits;
        const WordText words = splitWords(units, &pieceUnits);
        for (const int n : ns) {
            const MemoryNeed::WordCounts forecast = MemoryNeed::wordForecast(units, n);
            const MemoryFigures estimate = MemoryNeed::wordCommandLine(
                    MemoryNeed::wordCountsOf(words, n, units.size(), &pieceUnits));
            Measured run = measureWords(text.second, n, 0, status);
            if (status != 0) {
                std::printf("| %s | %d | status %d |\n", qPrintable(text.first), n, status);
                continue;
            }
            run.resident -= base.resident;
            const double wholeGroup = run.group;
            run.group -= base.group;
            const auto limitOf = [](double mb) {
                return qint64(mb * double(1 << 20));
            };
            QString limited = QStringLiteral(" | ");
            if (run.group > 0) {
                int roomy = 0;
                int tight = 0;
                measureWords(text.second, n, limitOf(base.group + 1.1 * run.group), roomy);
                measureWords(text.second, n, limitOf(0.7 * wholeGroup), tight);
                limited = outcome(roomy) + QStringLiteral(" | ") + outcome(tight);
            }
            const double estimateMb = megabytes(estimate.resident);
            std::printf(
                    "| %s | %d | %.1f | %.1f | %.1f | %.1f | %.2f | %.1f | %.2f | %s |\n",
                    qPrintable(text.first), n,
                    megabytes(MemoryNeed::wordCommandLine(forecast).resident),
                    megabytes(
                            MemoryNeed::wordCommandLine(MemoryNeed::wordSample(units, n)).resident),
                    estimateMb, run.resident, estimateMb / run.resident, run.group,
                    estimateMb / run.group, qPrintable(limited));
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && std::strcmp(argv[1], "--relayout") == 0)
        return relayoutRow(argc, argv);
    if (argc > 3
        && (std::strcmp(argv[1], "--window-row") == 0
            || std::strcmp(argv[1], "--window-row-short") == 0))
        return windowRow(argc, argv);
    QCoreApplication application(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--words") == 0) {
        QList<int> ns;
        for (int i = 3; i < argc; ++i)
            ns.append(std::atoi(argv[i]));
        return wordRows(argc > 2 ? QString::fromLocal8Bit(argv[2])
                                 : QStringLiteral(NATTERLY_BENCH_DATA),
                        ns);
    }
    const bool cliOnly = argc > 1 && std::strcmp(argv[1], "--cli") == 0;
    int first = cliOnly ? 2 : 1;
    QStringList only;
    if (argc > first + 1 && std::strcmp(argv[first], "--texts") == 0) {
        only = QString::fromLocal8Bit(argv[first + 1]).split(QLatin1Char(','));
        first += 2;
    }
    const QString dataDir = argc > first ? QString::fromLocal8Bit(argv[first])
                                         : QStringLiteral(NATTERLY_BENCH_DATA);
    QList<int> ns;
    for (int i = first + 1; i < argc; ++i)
        ns.append(std::atoi(argv[i]));
    if (ns.isEmpty())
        ns = {1, 2, 5, 10, 20};

    QTemporaryDir made;
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile file(made.filePath(QLatin1String(name)));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return file.fileName();
    };
    const QList<QPair<QString, QString>> texts{
            {QStringLiteral("English, 5 MB"), dataDir + QStringLiteral("/english-5m.txt")},
            {QStringLiteral("German, 5 MB"), dataDir + QStringLiteral("/german-5m.txt")},
            {QStringLiteral("Chinese, 2.6 M units"), dataDir + QStringLiteral("/chinese.txt")},
            {QStringLiteral("Chinese, 1 MB"), dataDir + QStringLiteral("/chinese-1m.txt")},
            {QStringLiteral("mixed, 13 M units"), dataDir + QStringLiteral("/joined-13m.txt")},
            {QStringLiteral("random letters, 20 M"),
             write("letters", randomText(20000000, "abcdefghijklmnopqrstuvwxyz"))},
            {QStringLiteral("DNA, 10 M"), write("dna", randomText(10000000, "ACGT"))},
            {QStringLiteral("hex, 10 M"), write("hex", randomText(10000000, "0123456789abcdef"))},
            {QStringLiteral("one letter, 20 M"), write("one", QByteArray(20000000, 'a'))},
    };
    const QString baseFile = write("base", "abracadabra");
    const Measured cliBase = measureCli(baseFile, 1);
    // What a group's limit must hold for a run on "abracadabra".
    bool baseKilled = false;
    const qint64 baseLimit = cliBase.group > 0
            ? smallestGroupLimit(baseFile, 1, qint64(cliBase.group * double(1 << 20)), baseKilled)
            : 0;

    std::printf("| input | N | program | forecast MB | estimate MB | resident MB | "
                "estimate/resident | group MB | estimate/group | short group: estimate MB | "
                "short group: group MB | estimate/group | reserved whole MB | "
                "address space MB | (estimate + reserved)/address space | short: estimate MB | "
                "short: resident MB | estimate/resident | short: address space MB | "
                "estimate/address space |\n"
                "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
                "---:|---:|---:|---:|\n");
    for (const auto &text : texts) {
        if (!only.isEmpty() && !only.contains(QFileInfo(text.second).completeBaseName()))
            continue;
        QString units;
        if (!readText(text.second, dataDir, units))
            continue;
        const int paragraphs = int(units.count(QLatin1Char('\n'))) + 1;
        for (const int n : ns) {
            const MemoryNeed::RunCounts keyOrder = MemoryNeed::countsOf(SequenceRuns(units, n));
            const MemoryFigures windowForecast = GoMemory::forecast(units, paragraphs, n, Target);
            const MemoryFigures windowEstimate =
                    GoMemory::peak(keyOrder, units.size(), paragraphs, n, Target);
            const MemoryNeed::RunCounts forecast = MemoryNeed::forecast(units, n);
            const MemoryFigures cliForecast = MemoryNeed::commandLine(forecast, units.size(), n);
            const MemoryFigures cliEstimate = MemoryNeed::commandLine(
                    MemoryNeed::countsOf(SequenceRuns(units, n, SequenceRuns::StepOrder::Text)),
                    units.size(), n);
            const Measured window = cliOnly ? Measured() : measureWindow(text.second, n);
            Measured cli = measureCli(text.second, n);
            cli.resident -= cliBase.resident;
            cli.addressSpace -= cliBase.addressSpace;
            // Short of room, as the estimates are made for: the address
            // space left below twice the worst case, and below twice what
            // arrays reserved whole would take, beside the build; the
            // estimate then the plan's choice of count.
            const qint64 positions = qMax<qint64>(0, units.size() - n);
            // The estimate for counts with the plan's choice of count in
            // room.
            const auto plannedIn = [&](const MemoryFigures &room, const MemoryPlan::PeakOf &peakOf,
                                       const MemoryNeed::RunCounts &counts) {
                MemoryBudget::setRoomFunction([room] { return room; });
                const MemoryPlan::Plan plan = MemoryPlan::plan(units, n, peakOf);
                MemoryBudget::setRoomFunction({});
                const ThreadedCounting::Threshold serialCount(
                        plan.countsOnWorkers ? Parallel::SerialBelow
                                             : std::numeric_limits<qint64>::max());
                return peakOf(counts);
            };
            const auto shortOfRoom = [&](const MemoryPlan::PeakOf &peakOf,
                                         const MemoryNeed::RunCounts &counts,
                                         qint64 bytesPerPosition, MemoryFigures &estimate) {
                const MemoryFigures worst = peakOf(MemoryNeed::worstCase(units.size(), n));
                const qint64 room =
                        qMin(worst.addressSpace * 3 / 2,
                             (positions * bytesPerPosition + peakOf(counts).addressSpace) * 3 / 2);
                estimate = plannedIn({MemoryFigures::Unlimited, room}, peakOf, counts);
                return room;
            };
            const MemoryNeed::RunCounts textOrder =
                    MemoryNeed::countsOf(SequenceRuns(units, n, SequenceRuns::StepOrder::Text));
            MemoryFigures windowShortEstimate;
            const qint64 windowRoom = shortOfRoom(
                    [&](const MemoryNeed::RunCounts &counts) {
                        return GoMemory::peak(counts, units.size(), paragraphs, n, Target);
                    },
                    keyOrder, CountedRunBytes, windowShortEstimate);
            MemoryFigures cliShortEstimate;
            const qint64 cliRoom = shortOfRoom(
                    [&](const MemoryNeed::RunCounts &counts) {
                        return MemoryNeed::commandLine(counts, units.size(), n);
                    },
                    textOrder, CountedRunBytes + RecordOfRunBytes, cliShortEstimate);
            const Measured windowShort =
                    cliOnly ? Measured() : measureWindow(text.second, n, windowRoom);
            // The process, the file and the text before the build.
            Measured cliShort = measureCli(text.second, n,
                                           qint64(cliBase.addressSpace * double(1 << 20))
                                                   + 4 * qint64(units.size()) + cliRoom);
            if (cliShort.resident > 0) {
                cliShort.resident -= cliBase.resident;
                cliShort.addressSpace -= cliBase.addressSpace;
            }
            // natterly-cli in a group short of room, the address space
            // unbounded: the pages left below twice the worst case, and a
            // half above the estimate beside the text and 16 MB, so that
            // nothing is reserved whole on huge pages; the estimate then
            // the plan's choice of count in such a group.
            const auto commandLinePeak = [&](const MemoryNeed::RunCounts &counts) {
                return MemoryNeed::commandLine(counts, units.size(), n);
            };
            const qint64 groupRoom =
                    qMin(commandLinePeak(MemoryNeed::worstCase(units.size(), n)).resident * 3 / 2,
                         cliEstimate.resident * 3 / 2 + (qint64(16) << 20));
            const MemoryFigures cliGroupEstimate =
                    plannedIn({groupRoom, MemoryFigures::Unlimited}, commandLinePeak, textOrder);
            Measured cliGroup;
            if (cliBase.group > 0) {
                cliGroup = measureCli(text.second, n, 0,
                                      qint64(cliBase.group * double(1 << 20)) + groupRoom);
                cliGroup.group -= cliGroup.group > 0 ? cliBase.group : 0;
            }
            MemoryFigures groupLimitEstimate;
            // The group's peak without a limit holds more than a limit
            // must: pages charged ahead to each processor the run used (64
            // a processor, 3.75 MB on 15), which the kernel takes back
            // before it reclaims or kills, and the arrays reserved whole on
            // huge pages, which room ample enough for that allows. So the
            // column is the smallest limit the run writes its text in, less
            // that of a run on "abracadabra"; and a limit of 1.1 times it
            // must let the run write its text, one of 0.7 times refuse it.
            if (cli.group > 0 && baseLimit > 0) {
                bool killed = false;
                const qint64 smallest = smallestGroupLimit(
                        text.second, n, qint64(cli.group * double(1 << 20)), killed);
                const Measured above = measureCli(text.second, n, 0, smallest + smallest / 10);
                const Measured below = measureCli(text.second, n, 0, smallest * 7 / 10);
                std::fprintf(stderr,
                             "%s, N %d: group peak %.1f MB without a limit, smallest limit "
                             "%.1f MB%s; at 1.1 times %s, at 0.7 times %s\n",
                             qPrintable(text.first), n, cli.group, megabytes(smallest),
                             killed ? " (killed below it)" : "",
                             above.status == 0 ? "written" : "NOT WRITTEN",
                             below.status == 1           ? "refused"
                                     : below.status == 0 ? "WRITTEN"
                                                         : "KILLED");
                cli.group = megabytes(smallest - baseLimit);
                // What the run asks of a group of that limit: the plan's
                // estimate there, and the slack its checks keep beside it.
                groupLimitEstimate = plannedIn({smallest - baseLimit, MemoryFigures::Unlimited},
                                               commandLinePeak, textOrder);
                groupLimitEstimate.resident += MemoryWatch::slackFor(groupLimitEstimate.resident);
            }
            // Where even the worst case fits twice over, as it does for most
            // rows on a machine of some gigabytes, the counted runs (and
            // natterly-cli's record of each) are reserved for every
            // position at once: address space that the estimate, made for
            // short room, leaves out, and that is mostly never touched.
            const auto reservedWhole = [&](const MemoryPlan::PeakOf &peakOf,
                                           qint64 bytesPerPosition) {
                return MemoryPlan::worstCaseFits(units.size(), n, peakOf)
                        ? positions * bytesPerPosition
                        : 0;
            };
            const qint64 windowReserved = reservedWhole(
                    [&](const MemoryNeed::RunCounts &counts) {
                        return GoMemory::peak(counts, units.size(), paragraphs, n, Target);
                    },
                    CountedRunBytes);
            const qint64 cliReserved = reservedWhole(
                    [&](const MemoryNeed::RunCounts &counts) {
                        return MemoryNeed::commandLine(counts, units.size(), n);
                    },
                    CountedRunBytes + RecordOfRunBytes);
            const auto row = [&](const char *program, const MemoryFigures &forecastFigures,
                                 const MemoryFigures &estimate, qint64 reserved,
                                 const Measured &measured, const MemoryFigures &shortEstimate,
                                 const Measured &shortOfRoom, const MemoryFigures &groupEstimate,
                                 const Measured &shortGroup, const MemoryFigures &limitEstimate) {
                // No address-space figure where loading the text mapped more.
                const auto columns = [](qint64 bytes, double measuredMb) {
                    return measuredMb > 0 ? QString::asprintf("%.1f | %.2f", measuredMb,
                                                              megabytes(bytes) / measuredMb)
                                          : QStringLiteral(" | ");
                };
                const QString shortColumns =
                        QString::asprintf(" %.1f |", megabytes(shortEstimate.resident))
                        + (shortOfRoom.resident > 0
                                   ? QStringLiteral(" %1 | %2 |")
                                             .arg(columns(shortEstimate.resident,
                                                          shortOfRoom.resident),
                                                  columns(shortEstimate.addressSpace,
                                                          shortOfRoom.addressSpace))
                                   : QStringLiteral(" refused | | | |"));
                const QString address = measured.addressSpace < 0
                        ? QStringLiteral("| | |")
                        : QString::asprintf("| %.1f | %.2f |", measured.addressSpace,
                                            megabytes(estimate.addressSpace + reserved)
                                                    / measured.addressSpace);
                const QString group = measured.group > 0
                        ? QString::asprintf("%.1f | %.2f", measured.group,
                                            megabytes(limitEstimate.resident) / measured.group)
                        : QStringLiteral(" | ");
                const QString groupShort = shortGroup.group > 0
                        ? QString::asprintf("%.1f | %.1f | %.2f", megabytes(groupEstimate.resident),
                                            shortGroup.group,
                                            megabytes(groupEstimate.resident) / shortGroup.group)
                        : groupEstimate.resident > 0
                        ? QString::asprintf("%.1f | refused | ", megabytes(groupEstimate.resident))
                        : QStringLiteral(" | | ");
                std::printf("| %s | %d | %s | %.1f | %.1f | %.1f | %.2f | %s | %s | %.1f %s%s\n",
                            qPrintable(text.first), n, program, megabytes(forecastFigures.resident),
                            megabytes(estimate.resident), measured.resident,
                            megabytes(estimate.resident) / measured.resident, qPrintable(group),
                            qPrintable(groupShort), megabytes(reserved), qPrintable(address),
                            qPrintable(shortColumns));
                std::fflush(stdout);
            };
            if (!cliOnly)
                row("window", windowForecast, windowEstimate, windowReserved, window,
                    windowShortEstimate, windowShort, MemoryFigures(), Measured(), MemoryFigures());
            row("natterly-cli", cliForecast, cliEstimate, cliReserved, cli, cliShortEstimate,
                cliShort, cliGroupEstimate, cliGroup, groupLimitEstimate);
        }
    }
    return 0;
}
