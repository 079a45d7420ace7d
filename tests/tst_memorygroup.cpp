// SPDX-License-Identifier: MIT
// natterly-cli and the window as real processes in a memory control group
// made for each run: first without a limit to measure the run's peak, then
// with a limit of 0.7 times that peak, which must be refused with the
// memory line and no kill, and of 1.3 times, which must run. Then runs
// that share one group: sixteen natterly-cli runs at once, and the window
// that a refusal or its own last table left in a tight group.
#include "addresssanitizer.h"
#include "childwindow.h"
#include "finishedprocess.h"
#include "memorygroup.h"
#include "randomtexts.h"

#include <QtTest>
#include <QtWidgets>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const QString MemoryLine = QStringLiteral("Not enough memory for a table of %1 on this text: ");
const QByteArray InputLine = "the input is too long for the memory: ";

// Pseudo-random units from the first count of those from first on.
QByteArray randomUnits(int length, char16_t first, int count)
{
    return RandomText(99).units(length, first, count).toUtf8();
}

// Prose-like words from a small vocabulary, in sentences of some 32.
QByteArray words(int length)
{
    const QStringList vocabulary{"the",   "bear", "porridge", "chair",    "and",   "she",  "was",
                                 "too",   "hot",  "cold",     "just",     "right", "said", "little",
                                 "great", "big",  "bed",      "somebody", "has",   "been"};
    return RandomText(5).words(length, vocabulary, QStringLiteral(".\n"), 32).toUtf8();
}

// Sets the limit of the group whose cgroup.procs is at processes to leave
// megabytes of room above what it holds now.
bool leaveRoom(const QString &processes, qint64 megabytes)
{
    const QString group = QFileInfo(processes).path();
    QFile usage(group + QStringLiteral("/memory.usage_in_bytes"));
    if (!usage.open(QIODevice::ReadOnly))
        return false;
    const qint64 used = usage.readAll().trimmed().toLongLong();
    QFile limit(group + QStringLiteral("/memory.limit_in_bytes"));
    return limit.open(QIODevice::WriteOnly)
            && limit.write(QByteArray::number(used + (megabytes << 20))) > 0 && limit.flush();
}

// The child: the window with the text of a file, joins the group, then a
// Go at each N given; "room:M" sets the group's limit to leave M MB.
int runWindow(int argc, char *argv[])
{
    QApplication application(argc, argv);
    ChildWindow window;
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly))
        return 3;
    window.setText(QString::fromUtf8(file.readAll()));
    QFile processes(QString::fromLocal8Bit(argv[3]));
    if (!processes.open(QIODevice::WriteOnly)
        || processes.write(QByteArray::number(QCoreApplication::applicationPid())) <= 0
        || !processes.flush())
        return 4;
    for (int i = 4; i < argc; ++i) {
        const QByteArray action(argv[i]);
        if (!action.startsWith("room:"))
            window.go(action.toInt());
        else if (!leaveRoom(processes.fileName(), action.mid(5).toLongLong()))
            return 5;
    }
    return 0;
}

// How the run ended, and the group's peak while it ran.
struct Outcome : Finished
{
    // Stays 0 unless the run finished.
    qint64 peak = 0;
};

// Starts, in group, natterly-cli with arguments, or the window child on
// file with a Go at each of actions.
void startIn(QProcess &process, const MemoryGroup &group, bool window, const QString &file,
             const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    if (window) {
        process.start(QCoreApplication::applicationFilePath(),
                      QStringList{QStringLiteral("--window"), file, group.processes()} + arguments);
    } else {
        process.start(QStringLiteral("sh"),
                      QStringList{QStringLiteral("-c"),
                                  QStringLiteral(R"(echo $$ > "$1" && shift && exec "$@")"),
                                  QStringLiteral("sh"), group.processes(),
                                  QStringLiteral(NATTERLY_CLI)}
                              + arguments + QStringList{file});
    }
    process.closeWriteChannel();
}

// The figure a memory line says a run needs, in bytes; -1 without one.
qint64 namedNeed(const QByteArray &line)
{
    const QRegularExpressionMatch match =
            QRegularExpression(
                    QStringLiteral(" (?:needs about|needs? at least) ([0-9.]+) (bytes|KB|MB|GB),"))
                    .match(QString::fromUtf8(line));
    if (!match.hasMatch())
        return -1;
    // Figures that would read alike are written in bytes.
    const int shift = match.captured(2) == QLatin1String("bytes") ? 0
            : match.captured(2) == QLatin1String("KB")            ? 10
            : match.captured(2) == QLatin1String("MB")            ? 20
                                                                  : 30;
    return qint64(match.captured(1).toDouble() * double(qint64(1) << shift));
}

} // namespace

class TestMemoryGroup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void underLimit_data();
    void underLimit();
    void sixteenAtOnce_data();
    void sixteenAtOnce();
    void windowGoes_data();
    void windowGoes();

private:
    // Unused where AddressSanitizer skips the rows.
    [[maybe_unused]] Outcome run(bool window, const QString &file, const QStringList &arguments,
                                 qint64 limit);
    [[maybe_unused]] bool skipsWithoutGroups();

    QTemporaryDir m_dir;
    // Peaks by program, text and N, kept across the rows so that each combination is measured
    // once.
    QHash<QString, qint64> m_peaks;
};

void TestMemoryGroup::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QList<QPair<QString, QByteArray>> texts{
            {QStringLiteral("words"), words(3000000)},
            // Past 2^21 runs: the one table of a serial count doubles whole.
            {QStringLiteral("more-words"), words(5000000)},
            {QStringLiteral("letters"), randomUnits(3000000, u'a', 26)},
            {QStringLiteral("mixed"), randomUnits(2000000, u'\x4e00', 3000)},
    };
    for (const auto &text : texts) {
        QFile file(m_dir.filePath(text.first));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text.second), qint64(text.second.size()));
    }
}

Outcome TestMemoryGroup::run(bool window, const QString &file, const QStringList &arguments,
                             qint64 limit)
{
    Outcome outcome;
    const MemoryGroup group(limit);
    if (!group.skipReason().isEmpty())
        return outcome;
    QProcess process;
    startIn(process, group, window, file, arguments);
    static_cast<Finished &>(outcome) = finishedProcess(process);
    if (outcome.finished)
        outcome.peak = group.peak();
    return outcome;
}

bool TestMemoryGroup::skipsWithoutGroups()
{
    const MemoryGroup probe;
    if (probe.skipReason().isEmpty())
        return false;
    QTest::qSkip(qPrintable(probe.skipReason()), __FILE__, __LINE__);
    return true;
}

void TestMemoryGroup::underLimit_data()
{
    QTest::addColumn<bool>("window");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("factor"); // of the measured peak
    QTest::addColumn<bool>("wordLevel");
    for (const double factor : {0.7, 1.1, 1.3}) {
        const QByteArray fits = factor < 1 ? QByteArrayLiteral("refused at 0.7")
                                           : "runs at " + QByteArray::number(factor);
        const char *at = fits.constData();
        QTest::addRow("natterly-cli, words, N 20, %s", at)
                << false << "words" << 20 << factor << false;
        QTest::addRow("natterly-cli, more words, N 20, %s", at)
                << false << "more-words" << 20 << factor << false;
        QTest::addRow("natterly-cli, mixed, N 5, %s", at)
                << false << "mixed" << 5 << factor << false;
        QTest::addRow("natterly-cli, letters, N 20, %s", at)
                << false << "letters" << 20 << factor << false;
        QTest::addRow("natterly-cli, mixed, N 10, %s", at)
                << false << "mixed" << 10 << factor << false;
        QTest::addRow("window, words, N 20, %s", at) << true << "words" << 20 << factor << false;
        QTest::addRow("window, letters, N 20, %s", at)
                << true << "letters" << 20 << factor << false;
        // What is kept free beside a text follows it: a small build on a
        // long text fits a tenth above its peak.
        if (factor > 1) {
            QTest::addRow("natterly-cli, words, N 1, %s", at)
                    << false << "words" << 1 << factor << false;
            QTest::addRow("natterly-cli, more words, N 2, %s", at)
                    << false << "more-words" << 2 << factor << false;
        }
        // The word level, its split's peak on the workers the most of it.
        // Its checks keep a slack of an eighth of its estimate, more than a
        // tenth above its peak leaves on few processors: held to 1.3.
        if (factor < 1 || factor > 1.2) {
            QTest::addRow("natterly-cli --words, words, N 3, %s", at)
                    << false << "words" << 3 << factor << true;
            QTest::addRow("natterly-cli --words, mixed, N 2, %s", at)
                    << false << "mixed" << 2 << factor << true;
        }
    }
}

void TestMemoryGroup::underLimit()
{
#if defined(NATTERLY_ASAN)
    QSKIP("AddressSanitizer's shadow memory and quarantine change what a process holds");
#else
    QFETCH(bool, window);
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(double, factor);
    QFETCH(bool, wordLevel);
    if (skipsWithoutGroups())
        return;
    const QString file = m_dir.filePath(text);
    const QString key = QStringLiteral("%1 %2 %3 %4").arg(window).arg(text).arg(n).arg(wordLevel);
    QStringList arguments = window ? QStringList{QString::number(n), QStringLiteral("1")}
                                   : QStringList{QStringLiteral("-n"), QString::number(n)};
    if (wordLevel)
        arguments.prepend(QStringLiteral("--words"));
    if (!m_peaks.contains(key)) {
        const Outcome measured = run(window, file, arguments, 0);
        QVERIFY2(measured.finished && !measured.signaled && measured.status == 0,
                 measured.err.constData());
        m_peaks.insert(key, measured.peak);
    }
    const auto limit = qint64(double(m_peaks.value(key)) * factor);
    const Outcome outcome = run(window, file, arguments, limit);
    QVERIFY2(outcome.finished, "did not end");
    QVERIFY2(!outcome.signaled && outcome.status != 137,
             qPrintable(QStringLiteral("killed under %1 MB").arg(limit >> 20)));
    const QString line = MemoryLine.arg(n);
    if (window) {
        QCOMPARE(outcome.status, 0);
        // Four lines a Go: its line, the input kept, the cursor, the output.
        const QStringList lines = QString::fromUtf8(outcome.out).split(QLatin1Char('\n'));
        QVERIFY2(lines.size() >= 8, outcome.out.constData());
        QVERIFY2(lines.at(0).startsWith(QLatin1String("go: ") + line) == (factor < 1),
                 qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), QStringLiteral("input kept: yes"));
        QVERIFY2(lines.at(4).contains(QLatin1String(" unique sequences of 1, ")),
                 qPrintable(lines.at(4)));
        QCOMPARE(lines.at(5), QStringLiteral("input kept: yes"));
        QCOMPARE(lines.at(7), QStringLiteral("output: 1000"));
    } else if (factor < 1) {
        QCOMPARE(outcome.status, 1);
        QCOMPARE(outcome.out, QByteArray());
        QVERIFY2(outcome.err.startsWith("natterly-cli: " + line.toUtf8())
                         && outcome.err.count('\n') == 1,
                 outcome.err.constData());
    } else {
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        // 1000 characters; 200 words, which ideographs write without a
        // space.
        if (wordLevel)
            QVERIFY(!outcome.out.isEmpty());
        else
            QCOMPARE(QString::fromUtf8(outcome.out).size(), 1000);
    }
#endif
}

void TestMemoryGroup::sixteenAtOnce_data()
{
    // The group holds what so many lone runs took at their peak: sixteen
    // started at once cannot all run together.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("lonePeaks");
    QTest::addColumn<bool>("wordLevel");
    QTest::newRow("words, N 20, room for 6") << "words" << 20 << 6.0 << false;
    QTest::newRow("more words, N 20, room for 8") << "more-words" << 20 << 8.0 << false;
    QTest::newRow("mixed, N 10, room for 4") << "mixed" << 10 << 4.0 << false;
    // Refused in the split, a word-level run names what it needs alone as
    // estimated, not the least that its split can take.
    QTest::newRow("--words, words, N 3, room for 6") << "words" << 3 << 6.0 << true;
    QTest::newRow("--words, mixed, N 2, room for 4") << "mixed" << 2 << 4.0 << true;
}

void TestMemoryGroup::sixteenAtOnce()
{
#if defined(NATTERLY_ASAN)
    QSKIP("AddressSanitizer's shadow memory and quarantine change what a process holds");
#else
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(double, lonePeaks);
    QFETCH(bool, wordLevel);
    if (skipsWithoutGroups())
        return;
    const QString file = m_dir.filePath(text);
    QStringList arguments{QStringLiteral("-n"), QString::number(n), QStringLiteral("--seed"),
                          QStringLiteral("5")};
    if (wordLevel)
        arguments.prepend(QStringLiteral("--words"));
    const Outcome lone = run(false, file, arguments, 0);
    QVERIFY2(lone.finished && !lone.signaled && lone.status == 0, lone.err.constData());
    QVERIFY(!lone.out.isEmpty());

    constexpr int Runs = 16;
    const MemoryGroup group(qint64(double(lone.peak) * lonePeaks));
    QVERIFY2(group.skipReason().isEmpty(), qPrintable(group.skipReason()));
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < Runs; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        startIn(*processes.back(), group, false, file, arguments);
    }
    int ran = 0;
    for (const auto &process : processes) {
        const Finished outcome = finishedProcess(*process);
        QVERIFY2(outcome.finished, "did not end");
        QVERIFY2(!outcome.signaled, "killed");
        if (outcome.status == 0) {
            // The same text as the lone run.
            QVERIFY(outcome.out == lone.out);
            ++ran;
            continue;
        }
        // Refused, with a need of its own: not what the others took. The
        // others' claims can leave too little room even for the text, which
        // is then refused as it is weighed, before any build.
        QCOMPARE(outcome.status, 1);
        QCOMPARE(outcome.out, QByteArray());
        const bool textRefused =
                outcome.err.startsWith(("natterly-cli: " + file).toUtf8() + ": " + InputLine);
        QVERIFY2((textRefused
                  || outcome.err.startsWith("natterly-cli: " + MemoryLine.arg(n).toUtf8()))
                         && outcome.err.count('\n') == 1,
                 outcome.err.constData());
        const qint64 need = namedNeed(outcome.err);
        QVERIFY2(need > 0 && need <= lone.peak * 3 / 2,
                 qPrintable(QStringLiteral("lone peak %1 MB: %2")
                                    .arg(lone.peak >> 20)
                                    .arg(QString::fromUtf8(outcome.err))));
        // The estimate comes within a quarter of the lone peak.
        QVERIFY2(!wordLevel || textRefused || need >= lone.peak * 3 / 4,
                 qPrintable(QStringLiteral("lone peak %1 MB: %2")
                                    .arg(lone.peak >> 20)
                                    .arg(QString::fromUtf8(outcome.err))));
    }
    // The group may still meet its limit now and then, through what each
    // run allocates below the checks, while the others stand at their
    // peaks; the kernel then reclaims, and no run may be killed for it.
    QVERIFY(ran >= 1);
#endif
}

void TestMemoryGroup::windowGoes_data()
{
    // The window child's actions: a Go at N, or "room:M", the group's limit
    // set to leave M MB; the group's limit at first, in the peaks of a lone
    // Go at the first N (0 for none); and a pattern for each Go's line.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<double>("peaks");
    QTest::addColumn<QStringList>("lines");
    const QString refused = QStringLiteral("^Not enough memory for a table of %1 on this text: ");
    const QString built = QStringLiteral("^\\d+ characters with \\d+ unique sequences of %1, ");
    // A refusal leaves the group tighter than the copy of the pane's text
    // (6 MB) that the next Go makes first.
    QTest::newRow("refused, then a Go in less room than the text")
            << "words" << QStringList{"20", "room:2", "1"} << 0.5
            << QStringList{refused.arg(20), refused.arg(1)};
    QTest::newRow("refused, then a Go in room for none")
            << "mixed" << QStringList{"10", "room:0", "10"} << 0.5
            << QStringList{refused.arg(10), refused.arg(10)};
    // The table the first Go left is room for the second.
    QTest::newRow("twice at N 20, a tenth above the peak")
            << "words" << QStringList{"20", "20"} << 1.1
            << QStringList{built.arg(20), built.arg(20)};
    QTest::newRow("twice at N 20 on more, a tenth above the peak")
            << "more-words" << QStringList{"20", "20"} << 1.1
            << QStringList{built.arg(20), built.arg(20)};
}

void TestMemoryGroup::windowGoes()
{
#if defined(NATTERLY_ASAN)
    QSKIP("AddressSanitizer's shadow memory and quarantine change what a process holds");
#else
    QFETCH(QString, text);
    QFETCH(QStringList, actions);
    QFETCH(double, peaks);
    QFETCH(QStringList, lines);
    if (skipsWithoutGroups())
        return;
    const QString file = m_dir.filePath(text);
    const Outcome lone = run(true, file, {actions.first()}, 0);
    QVERIFY2(lone.finished && !lone.signaled && lone.status == 0, lone.err.constData());
    const Outcome outcome = run(true, file, actions, qint64(double(lone.peak) * peaks));
    QVERIFY2(outcome.finished, "did not end");
    QVERIFY2(!outcome.signaled && outcome.status == 0,
             qPrintable(QStringLiteral("status %1 after:\n%2")
                                .arg(outcome.status)
                                .arg(QString::fromUtf8(outcome.out))));
    // Four lines a Go: its line, the input kept, the cursor, the output.
    const QStringList reported = QString::fromUtf8(outcome.out).split(QLatin1Char('\n'));
    QVERIFY2(reported.size() > 4 * lines.size(), outcome.out.constData());
    for (int go = 0; go < lines.size(); ++go) {
        const QString line = reported.at(4 * go).mid(4);
        QVERIFY2(QRegularExpression(lines.at(go)).match(line).hasMatch(),
                 qPrintable(QStringLiteral("Go %1: %2").arg(go + 1).arg(line)));
        QCOMPARE(reported.at(4 * go + 1), QStringLiteral("input kept: yes"));
    }
#endif
}

int main(int argc, char *argv[])
{
    // Comes before QCoreApplication because runWindow() makes a QApplication, and a process may
    // hold only one application object. argc > 4 vouches for argv[2] to argv[4].
    if (argc > 4 && std::strcmp(argv[1], "--window") == 0)
        return runWindow(argc, argv);
    QCoreApplication application(argc, argv);
    TestMemoryGroup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_memorygroup.moc"
