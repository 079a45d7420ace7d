// SPDX-License-Identifier: MIT
// natterly-cli and the window as real processes in a memory control group
// made for each run: first without a limit to measure the run's peak, then
// with a limit of 0.7 times that peak, which must be refused with the
// memory line and no kill, and of 1.3 times, which must run.
#include "addresssanitizer.h"
#include "childwindow.h"
#include "finishedprocess.h"
#include "memorygroup.h"

#include <QtTest>
#include <QtWidgets>

#include <cstdio>
#include <cstring>

namespace {

const QString MemoryLine = QStringLiteral("Not enough memory for a table of %1 on this text: ");

// Pseudo-random units from the first count of those from first on.
QByteArray randomUnits(int length, char16_t first, int count)
{
    QString text;
    text.reserve(length);
    quint32 state = 99;
    while (text.size() < length) {
        state = state * 1103515245u + 12345u;
        text += QChar(char16_t(first + int((state >> 12) % quint32(count))));
    }
    return text.toUtf8();
}

// Prose-like words from a small vocabulary.
QByteArray words(int length)
{
    const QList<QByteArray> vocabulary{"the",  "bear",  "porridge", "chair",  "and",
                                       "she",  "was",   "too",      "hot",    "cold",
                                       "just", "right", "said",     "little", "great",
                                       "big",  "bed",   "somebody", "has",    "been"};
    QByteArray text;
    quint32 state = 5;
    while (text.size() < length) {
        state = state * 1664525u + 1013904223u;
        text += vocabulary.at(int((state >> 8) % quint32(vocabulary.size())));
        text += (state >> 27) == 0 ? ".\n" : " ";
    }
    return text;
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
    qint64 peak = 0;
};

} // namespace

class TestMemoryGroup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void underLimit_data();
    void underLimit();

private:
    // Unused where AddressSanitizer skips the rows.
    [[maybe_unused]] Outcome run(bool window, const QString &file, int n, qint64 limit);

    QTemporaryDir m_dir;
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

Outcome TestMemoryGroup::run(bool window, const QString &file, int n, qint64 limit)
{
    Outcome outcome;
    const MemoryGroup group(limit);
    if (!group.skipReason().isEmpty())
        return outcome;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    if (window) {
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--window"), file, group.processes(), QString::number(n),
                       QStringLiteral("1")});
    } else {
        process.start(QStringLiteral("sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral(R"(echo $$ > "$1" && shift && exec "$@")"),
                       QStringLiteral("sh"), group.processes(), QStringLiteral(NATTERLY_CLI),
                       QStringLiteral("-n"), QString::number(n), file});
    }
    process.closeWriteChannel();
    static_cast<Finished &>(outcome) = finishedProcess(process);
    if (outcome.finished)
        outcome.peak = group.peak();
    return outcome;
}

void TestMemoryGroup::underLimit_data()
{
    QTest::addColumn<bool>("window");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("factor"); // of the measured peak
    for (const double factor : {0.7, 1.3}) {
        const char *fits = factor < 1 ? "refused" : "runs";
        QTest::addRow("natterly-cli, words, N 20, %s", fits) << false << "words" << 20 << factor;
        QTest::addRow("natterly-cli, more words, N 20, %s", fits)
                << false << "more-words" << 20 << factor;
        QTest::addRow("natterly-cli, mixed, N 5, %s", fits) << false << "mixed" << 5 << factor;
        QTest::addRow("natterly-cli, letters, N 20, %s", fits)
                << false << "letters" << 20 << factor;
        QTest::addRow("natterly-cli, mixed, N 10, %s", fits) << false << "mixed" << 10 << factor;
        QTest::addRow("window, words, N 20, %s", fits) << true << "words" << 20 << factor;
        QTest::addRow("window, letters, N 20, %s", fits) << true << "letters" << 20 << factor;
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
    {
        const MemoryGroup probe;
        if (!probe.skipReason().isEmpty())
            QSKIP(qPrintable(probe.skipReason()));
    }
    const QString file = m_dir.filePath(text);
    const QString key = QStringLiteral("%1 %2 %3").arg(window).arg(text).arg(n);
    if (!m_peaks.contains(key)) {
        const Outcome measured = run(window, file, n, 0);
        QVERIFY2(measured.finished && !measured.signaled && measured.status == 0,
                 measured.err.constData());
        m_peaks.insert(key, measured.peak);
    }
    const auto limit = qint64(double(m_peaks.value(key)) * factor);
    const Outcome outcome = run(window, file, n, limit);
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
        QCOMPARE(QString::fromUtf8(outcome.out).size(), 1000);
    }
#endif
}

int main(int argc, char *argv[])
{
    if (argc > 4 && std::strcmp(argv[1], "--window") == 0)
        return runWindow(argc, argv);
    QCoreApplication application(argc, argv);
    TestMemoryGroup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_memorygroup.moc"
