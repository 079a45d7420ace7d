// SPDX-License-Identifier: MIT
// Runs the window in a child process under an address-space limit that a
// table of the text cannot fit in, presses Go and expects the process to
// live on, say so, keep the text and build a smaller table next.
#include "addresssanitizer.h"
#include "mainwindow.h"
#include "mappedbytes.h"

#include <QtTest>
#include <QtWidgets>

#include <cstdio>
#include <cstring>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#endif

namespace {

constexpr int TextLength = 4000000;
constexpr qint64 Headroom = qint64(384) << 20;

// Pseudo-random lowercase words in lines of 64: at N 20 nearly every
// position starts a run of its own, a table of some 550 MB; the short
// lines keep the input pane quick to lay out.
QString randomText()
{
    QString text;
    text.reserve(TextLength);
    quint32 state = 12345;
    while (text.size() < TextLength) {
        state = state * 1103515245u + 12345u;
        const int letter = int(state >> 27); // the high bits have the longest period
        if ((text.size() + 1) % 64 == 0)
            text += QLatin1Char('\n');
        else
            text += letter < 26 ? QChar(QLatin1Char('a').unicode() + letter) : QChar(u' ');
    }
    return text;
}

void report(const char *what, const QString &value)
{
    std::printf("%s: %s\n", what, qPrintable(value));
    std::fflush(stdout);
}

// The child: the real window, the limit, two presses.
int runChild(int argc, char *argv[])
{
    QApplication application(argc, argv);
    MainWindow window;
    window.show();
    auto *input = window.findChild<QPlainTextEdit *>(QStringLiteral("m_inTextEdit"));
    auto *spinBox = window.findChild<QSpinBox *>(QStringLiteral("m_spinBox"));
    auto *button = window.findChild<QPushButton *>(QStringLiteral("m_goButton"));
    auto *label = window.findChild<QLabel *>(QStringLiteral("m_label"));
    const QString text = randomText();
    input->setPlainText(text);
    spinBox->setValue(20);
    QCoreApplication::processEvents();

#if defined(Q_OS_LINUX)
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t(mappedBytes() + Headroom);
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        report("error", QStringLiteral("setrlimit failed"));
        return 3;
    }
#endif
    button->click();
    QCoreApplication::processEvents();
    report("first", label->text());
    report("input kept",
           input->toPlainText() == text ? QStringLiteral("yes") : QStringLiteral("no"));
    report("wait cursor",
           QGuiApplication::overrideCursor() ? QStringLiteral("left") : QStringLiteral("gone"));

    spinBox->setValue(1);
    button->click();
    QCoreApplication::processEvents();
    report("second", label->text());
    report("output",
           QString::number(window.findChild<QPlainTextEdit *>(QStringLiteral("m_outTextEdit"))
                                   ->toPlainText()
                                   .size()));
    return 0;
}

} // namespace

class TestMemoryLimit : public QObject
{
    Q_OBJECT

private slots:
    void goUnderAddressSpaceLimit();
};

void TestMemoryLimit::goUnderAddressSpaceLimit()
{
#if defined(NATTERLY_ASAN)
    QSKIP("AddressSanitizer maps terabytes of shadow memory and cannot run under an "
          "address-space limit");
#elif !defined(Q_OS_LINUX)
    QSKIP("the address-space limit is set with Linux's setrlimit");
#else
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(300000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(
            child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
            qPrintable(QStringLiteral("status %1, output:\n%2").arg(child.exitCode()).arg(output)));

    const QStringList lines = output.split(QLatin1Char('\n'));
    QVERIFY2(lines.size() >= 5, qPrintable(output));
    QVERIFY2(lines.at(0).startsWith(
                     QLatin1String("first: Not enough memory for a table of 20 on this text: ")),
             qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), QStringLiteral("input kept: yes"));
    QCOMPARE(lines.at(2), QStringLiteral("wait cursor: gone"));
    QVERIFY2(lines.at(3).startsWith(QStringLiteral("second: %1 characters with 28 unique "
                                                   "sequences of 1, averaging ")
                                            .arg(TextLength)),
             qPrintable(lines.at(3)));
    QCOMPARE(lines.at(4), QStringLiteral("output: 1000"));
#endif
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
