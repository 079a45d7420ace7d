// SPDX-License-Identifier: MIT
// Runs the window in a child process under an address-space limit that a
// table of the text cannot fit in, presses Go and expects the process to
// live on, say so, keep the text and build a smaller table next.
#include "addresssanitizer.h"
#include "childwindow.h"
#include "mappedbytes.h"
#include "randomtexts.h"

#include <QtTest>
#include <QtWidgets>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#endif

namespace {

constexpr int TextLength = 4000000;

// Pseudo-random lowercase words in lines of 64: at N 20 nearly every
// position starts a run of its own, a table of some 550 MB; the short
// lines keep the input pane quick to lay out.
QString randomText()
{
    // 26 letters and a space six times: words of some four letters.
    return RandomText(12345).lines(TextLength, 64,
                                   QStringLiteral("abcdefghijklmnopqrstuvwxyz      "));
}

// The child: the real window under an address-space limit of headroom
// megabytes above what it maps once the text is in, a Go at each n given.
int runChild(int argc, char *argv[])
{
    QApplication application(argc, argv);
    ChildWindow window;
    window.setText(randomText());
#if defined(Q_OS_LINUX)
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t(mappedBytes() + (qint64(std::atoi(argv[2])) << 20));
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        ChildWindow::report("error", QStringLiteral("setrlimit failed"));
        return 3;
    }
#endif
    for (int i = 3; i < argc; ++i)
        window.go(std::atoi(argv[i]));
    return 0;
}

} // namespace

class TestMemoryLimit : public QObject
{
    Q_OBJECT

private slots:
    void goUnderAddressSpaceLimit_data();
    void goUnderAddressSpaceLimit();
};

void TestMemoryLimit::goUnderAddressSpaceLimit_data()
{
    // Megabytes of address space above what the child maps with the text
    // in its pane, the N of each Go, and a pattern for each Go's line.
    QTest::addColumn<int>("headroom");
    QTest::addColumn<QStringList>("ns");
    QTest::addColumn<QStringList>("lines");
    const QString refused = QStringLiteral("^Not enough memory for a table of %1 on this text: it "
                                           "needs about \\d+ MB, and \\d+ MB "
                                           "is available$");
    // Every run of 21 units of this text is new: 4,000,000 - 20 records.
    const QString twenty =
            QStringLiteral("^4000000 characters with 3999980 unique sequences of 20, ");
    const auto statistics = [](int n) {
        return QStringLiteral("^4000000 characters with \\d+ unique sequences of %1, ").arg(n);
    };
    QTest::newRow("refused, then a smaller table")
            << 384 << QStringList{"20", "1"}
            << QStringList{refused.arg(20), "^4000000 characters with 28 unique sequences of 1, "};
    // A table of N 20 fits, with room to spare for Qt 6's larger map
    // nodes: so do the next, of the same N and smaller, though the heap
    // keeps what the first freed.
    QTest::newRow("again and again") << 760 << QStringList{"20", "20", "5", "1"}
                                     << QStringList{twenty, twenty, statistics(5), statistics(1)};
}

void TestMemoryLimit::goUnderAddressSpaceLimit()
{
    NATTERLY_SKIP_WITHOUT_ADDRESS_LIMIT();
    QFETCH(int, headroom);
    QFETCH(QStringList, ns);
    QFETCH(QStringList, lines);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--child"), QString::number(headroom)} + ns);
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(300000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(
            child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
            qPrintable(QStringLiteral("status %1, output:\n%2").arg(child.exitCode()).arg(output)));

    // Four lines a Go: its line, the input kept, the cursor, the output's
    // length, which a refusal leaves as it was.
    const QStringList reported = output.split(QLatin1Char('\n'));
    QVERIFY2(reported.size() > 4 * lines.size(), qPrintable(output));
    QString shown = QStringLiteral("0");
    for (int go = 0; go < lines.size(); ++go) {
        const QString line = reported.at(4 * go).mid(4);
        QVERIFY2(QRegularExpression(lines.at(go)).match(line).hasMatch(),
                 qPrintable(QStringLiteral("Go %1: %2").arg(go + 1).arg(line)));
        QCOMPARE(reported.at(4 * go + 1), QStringLiteral("input kept: yes"));
        QCOMPARE(reported.at(4 * go + 2), QStringLiteral("wait cursor: gone"));
        if (!line.startsWith(QLatin1String("Not enough")))
            shown = QStringLiteral("1000");
        QCOMPARE(reported.at(4 * go + 3), QStringLiteral("output: ") + shown);
    }
}

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication application(argc, argv);
    TestMemoryLimit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_memorylimit.moc"
