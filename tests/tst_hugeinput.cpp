// SPDX-License-Identifier: MIT
#include "mainwindow.h"
#include "scripteddraws.h"
#include "table/sequencetable.h"
#include "testtexts.h"
#include "walk/sequenceruns.h"

#include <QtTest>
#include <QtWidgets>

class TestHugeInput : public QObject
{
    Q_OBJECT

private slots:
    void goOnTwentyMegabytes_data();
    void goOnTwentyMegabytes();
    void sequenceFollowedMillionsOfTimes();
    void restartOnMillionsOfKeys();
};

void TestHugeInput::goOnTwentyMegabytes_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("N 20") << 20;
    QTest::newRow("N 1") << 1;
}

void TestHugeInput::goOnTwentyMegabytes()
{
    QFETCH(int, n);
    static const QString text = wordSalad(20000000);

    MainWindow window;
    window.findChild<QPlainTextEdit *>(QStringLiteral("m_inTextEdit"))->setPlainText(text);
    window.findChild<QSpinBox *>(QStringLiteral("m_spinBox"))->setValue(n);
    window.findChild<QSpinBox *>(QStringLiteral("m_lengthSpinBox"))->setValue(500000);
    window.findChild<QPushButton *>(QStringLiteral("m_goButton"))->click();

    const QString line = window.findChild<QLabel *>(QStringLiteral("m_label"))->text();
    const QRegularExpression pattern(QStringLiteral(
            "^(\\d+) characters with (\\d+) unique sequences of (\\d+), averaging (\\d+\\.\\d\\d) "
            "options per sequence$"));
    const QRegularExpressionMatch match = pattern.match(line);
    QVERIFY2(match.hasMatch(), qPrintable(line));
    QCOMPARE(match.captured(1).toInt(), text.size());
    QVERIFY(match.captured(2).toInt() > 0);
    QVERIFY(match.captured(2).toInt() <= text.size() - n);
    QCOMPARE(match.captured(3).toInt(), n);
    QVERIFY(match.captured(4).toDouble() >= 1.0);

    const QString output =
            window.findChild<QPlainTextEdit *>(QStringLiteral("m_outTextEdit"))->toPlainText();
    QVERIFY(output.size() >= 500000);
    QVERIFY(output.size() <= 500000 + n - 1);
    QVERIFY(output.startsWith(text.left(n)));
    // Nothing from outside the text, such as the space of an empty choice.
    QSet<QChar> alphabet;
    for (QChar c : text.left(2000000))
        alphabet.insert(c);
    for (QChar c : output)
        QVERIFY(alphabet.contains(c));
}

void TestHugeInput::sequenceFollowedMillionsOfTimes()
{
    // "a" is followed 8,991,000 times, past where single-precision scaling
    // can overshoot the total; the choice must still be a real follower.
    QString text(9000000, QLatin1Char('a'));
    for (int i = 999; i < text.size(); i += 1000)
        text[i] = QLatin1Char('b');
    SequenceRuns runs(text, 1);
    SequenceTable table;
    runs.fillTable(table);
    QCOMPARE(table.size(), 2);
    QVERIFY(table.value(QStringLiteral("a")).total > 8404991);

    QVector<int> draws(600000, 32767);
    ScriptedDraws scripted(draws);
    const QString output = runs.generateText(table, 500000);
    QCOMPARE(output.size(), 500000);
    QVERIFY(!output.contains(QLatin1Char(' ')));
    // Draw 32767 picks the highest stretch: "b" after every "a".
    QCOMPARE(output.left(6), QStringLiteral("ababab"));
}

void TestHugeInput::restartOnMillionsOfKeys()
{
    // 8,404,992 keys once the tail is inserted: one past the largest size
    // where single-precision scaling of draw 32767 stays inside the key
    // list. The text is Z Z X, then a stretch whose pairs of code units are
    // all distinct (a de Bruijn sequence of order 2 over 2,900 units, cut
    // short), then Z Z Y, so that at N 2 every pair but Z Z is a key once,
    // and the tail Z Y is the one dead end and the highest key.
    const QChar z(0xfffe);
    const QChar y(0xffff);
    const QChar x(0xfffd);
    const int symbols = 2900;
    const int stretch = 8404988;
    QString text;
    text.reserve(stretch + 6);
    text.append(z).append(z).append(x);
    const int begin = text.size();
    for (int i = 0; i < symbols && text.size() - begin < stretch; ++i) {
        text.append(QChar(ushort(0x100 + i)));
        for (int j = i + 1; j < symbols && text.size() - begin < stretch; ++j)
            text.append(QChar(ushort(0x100 + i))).append(QChar(ushort(0x100 + j)));
    }
    text.truncate(begin + stretch);
    text.append(z).append(z).append(y);

    SequenceRuns runs(text, 2);
    SequenceTable table;
    runs.fillTable(table);
    const int keys = 8404991;
    QCOMPARE(table.size(), keys);

    // Z Z: draw 32767 picks Y, the higher follower, and leads to the tail.
    // Each draw 32767 restarts at the last key, the tail Z Y again; draw 0
    // at the first, the lowest pair of the stretch.
    ScriptedDraws scripted({32767, 32767, 32767, 0});
    const QString tail = QString(z) + y;
    const QString lowest(2, QChar(0x100));
    QCOMPARE(runs.generateText(table, 9), QString(z) + z + y + tail + tail + lowest);
    QCOMPARE(scripted.taken(), 4);
    QCOMPARE(table.size(), keys + 1);
    QCOMPARE(table.lastKey(), tail);
}

QTEST_MAIN(TestHugeInput)
#include "tst_hugeinput.moc"
