// SPDX-License-Identifier: MIT
// The walk on scripted draws: the key a restart draws, the follower a step
// draws by weight, and whole walks against the worked runs.
#include "scripteddraws.h"
#include "table/randomindex.h"
#include "table/sequencetable.h"
#include "tabledescription.h"
#include "walk/sequenceruns.h"
#include "workedruns.h"

#include <QtTest>

class TestWalk : public QObject
{
    Q_OBJECT

private slots:
    void randomIndexBands_data();
    void randomIndexBands();
    void manyIndexBands_data();
    void manyIndexBands();
    void choose_data();
    void choose();
    void chooseOnHugeTotal();
    void generate_data();
    void generate();
    void emptyTextEnds();
    void recordWithEveryFollower();
};

void TestWalk::randomIndexBands_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("draw");
    QTest::addColumn<int>("index");

    QTest::newRow("1, lowest") << 1 << 0 << 0;
    QTest::newRow("1, highest") << 1 << 32767 << 0;
    QTest::newRow("2, end of first band") << 2 << 16383 << 0;
    QTest::newRow("2, start of second band") << 2 << 16384 << 1;
    QTest::newRow("2, highest") << 2 << 32767 << 1;
    QTest::newRow("4, 8191") << 4 << 8191 << 0;
    QTest::newRow("4, 8192") << 4 << 8192 << 1;
    QTest::newRow("4, 16383") << 4 << 16383 << 1;
    QTest::newRow("4, 16384") << 4 << 16384 << 2;
    QTest::newRow("4, 24575") << 4 << 24575 << 2;
    QTest::newRow("4, 24576") << 4 << 24576 << 3;
    QTest::newRow("4, highest") << 4 << 32767 << 3;
    QTest::newRow("single precision rounding") << 589 << 30653 << 550;
    QTest::newRow("largest exact size") << 8404991 << 32767 << 8404990;
    // Rounding would give n + 1 here; the index must stay inside the list.
    QTest::newRow("past 8,404,991 keys") << 8404992 << 32767 << 8404991;
    QTest::newRow("largest int") << std::numeric_limits<int>::max() << 32767
                                 << std::numeric_limits<int>::max() - 1;
}

void TestWalk::randomIndexBands()
{
    QFETCH(int, n);
    QFETCH(int, draw);
    QFETCH(int, index);

    ScriptedDraws draws({draw});
    QCOMPARE(randomIndex(n), index);
    QCOMPARE(draws.taken(), 1);
}

void TestWalk::manyIndexBands_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QVector<int>>("draws");
    QTest::addColumn<int>("index");

    // Up to 32,768 it is one draw, as randomIndex() takes it.
    QTest::newRow("2, one draw") << 2 << QVector<int>{16384} << 1;
    QTest::newRow("32768, one draw") << 32768 << QVector<int>{32767} << 32767;
    // Beyond, the first draw picks the band and the second the place in it.
    QTest::newRow("32769, lowest") << 32769 << QVector<int>{0, 0} << 0;
    QTest::newRow("32769, highest") << 32769 << QVector<int>{32767, 32767} << 32768;
    QTest::newRow("100000, half way") << 100000 << QVector<int>{16384, 0} << 50000;
    // 40,000 indexes over 2^30 numbers: index 32,768 starts at 879,609,303,
    // which is 26,843 * 32,768 + 17,879.
    QTest::newRow("40000, just below 32768") << 40000 << QVector<int>{26843, 17878} << 32767;
    QTest::newRow("40000, index 32768") << 40000 << QVector<int>{26843, 17879} << 32768;
    // At 2^30 indexes each number is an index of its own.
    QTest::newRow("2^30, second") << (1 << 30) << QVector<int>{0, 1} << 1;
    QTest::newRow("2^30, highest") << (1 << 30) << QVector<int>{32767, 32767} << (1 << 30) - 1;
}

void TestWalk::manyIndexBands()
{
    QFETCH(int, n);
    QFETCH(QVector<int>, draws);
    QFETCH(int, index);

    ScriptedDraws scripted(draws);
    QCOMPARE(randomIndexOfMany(n), index);
    QCOMPARE(scripted.taken(), draws.size());
}

void TestWalk::choose_data()
{
    QTest::addColumn<QString>("followers"); // one character for each occurrence
    QTest::addColumn<QVector<int>>("draws");
    QTest::addColumn<QChar>("chosen");

    const QString aOnceBThrice = QStringLiteral("abbb");
    QTest::newRow("a1 b3, draw 0") << aOnceBThrice << QVector<int>{0} << QChar('a');
    QTest::newRow("a1 b3, draw 8191") << aOnceBThrice << QVector<int>{8191} << QChar('a');
    QTest::newRow("a1 b3, draw 8192") << aOnceBThrice << QVector<int>{8192} << QChar('b');
    QTest::newRow("a1 b3, draw 32767") << aOnceBThrice << QVector<int>{32767} << QChar('b');
    // Past 32 followers the pick searches the running sums instead of
    // counting through them. Digits sort before letters; draw 15474 is the
    // first to reach r = 17, the eighth letter.
    const QString manyOnce = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    QTest::newRow("36 followers, draw 0") << manyOnce << QVector<int>{0} << QChar('0');
    QTest::newRow("36 followers, draw 15473") << manyOnce << QVector<int>{15473} << QChar('g');
    QTest::newRow("36 followers, draw 15474") << manyOnce << QVector<int>{15474} << QChar('h');
    QTest::newRow("36 followers, draw 32767") << manyOnce << QVector<int>{32767} << QChar('z');
    QTest::newRow("single follower takes no draw") << "xxx" << QVector<int>{} << QChar('x');
    QTest::newRow("empty record") << "" << QVector<int>{32767} << QChar(' ');
}

void TestWalk::choose()
{
    QFETCH(QString, followers);
    QFETCH(QVector<int>, draws);
    QFETCH(QChar, chosen);

    SequenceOptions options;
    for (QChar follower : followers)
        options.add(follower);
    ScriptedDraws scripted(draws);
    QCOMPARE(options.choose(), chosen);
    QCOMPARE(scripted.taken(), draws.size());
}

void TestWalk::chooseOnHugeTotal()
{
    // Past 8,404,991 the rounded quotient can pass the total; the choice
    // must still be a character that followed, never the space.
    SequenceOptions options;
    options.counts.insert(QLatin1Char('a'), 1);
    options.counts.insert(QLatin1Char('b'), 8404991);
    options.total = 8404992;
    ScriptedDraws scripted({32767, 0});
    QCOMPARE(options.choose(), QChar('b'));
    QCOMPARE(options.choose(), QChar('a'));
}

void TestWalk::generate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("target");
    QTest::addColumn<QVector<int>>("draws");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("tableAfter");

    // Each step of a worked run, as the run stopped right after it, and
    // the whole run to its target.
    for (const WorkedRun &run : workedRuns()) {
        for (int step = 1; step <= run.steps.size(); ++step) {
            const WorkedStep &worked = run.steps.at(step - 1);
            QTest::addRow("%s, step %d", run.name, step)
                    << run.text << run.n << int(worked.output.size())
                    << run.draws.mid(0, worked.drawsTaken) << worked.output << worked.table;
        }
        QTest::addRow("%s, to target %d", run.name, run.target)
                << run.text << run.n << run.target << run.draws << run.steps.last().output
                << run.steps.last().table;
    }
    QTest::newRow("restart onto the inserted tail")
            << "cab" << 1 << 5 << QVector<int>{20000, 32767} << "cabbc"
            << "a{b:1}=1 b{}=0 c{a:1}=1";
    QTest::newRow("text no longer than N")
            << "xyz" << 5 << 10 << QVector<int>{32767, 0, 16000} << "xyzxyzxyzxyz"
            << "xyz{}=0";
    QTest::newRow("copy reaches the target") << "xyz" << 5 << 3 << QVector<int>{} << "xyz"
                                             << "";
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    QTest::newRow("first N reach the target")
            << alphabet << 20 << 10 << QVector<int>{} << alphabet.left(20)
            << "abcdefghijklmnopqrst{u:1}=1 bcdefghijklmnopqrstu{v:1}=1 "
               "cdefghijklmnopqrstuv{w:1}=1 defghijklmnopqrstuvw{x:1}=1 "
               "efghijklmnopqrstuvwx{y:1}=1 fghijklmnopqrstuvwxy{z:1}=1";
}

void TestWalk::generate()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(int, target);
    QFETCH(QVector<int>, draws);
    QFETCH(QString, output);
    QFETCH(QString, tableAfter);

    // Once with the real hash, once with every run hashed alike: the runs
    // must be told apart by their units, not their hashes.
    const SequenceRuns::HashFinish collide = [](quint64) {
        return 0u;
    };
    // And in both layouts of the steps.
    for (const SequenceRuns::StepOrder order :
         {SequenceRuns::StepOrder::Key, SequenceRuns::StepOrder::Text}) {
        for (const SequenceRuns::HashFinish finish : {SequenceRuns::finishHash, collide}) {
            SequenceRuns runs(text, n, order, finish);
            SequenceTable table;
            runs.fillTable(table);
            ScriptedDraws scripted(draws);
            QCOMPARE(runs.generateText(table, target), output);
            QVERIFY(!scripted.overrun());
            QCOMPARE(scripted.taken(), draws.size());
            QCOMPARE(describeTable(table), tableAfter);
        }
    }
}

void TestWalk::emptyTextEnds()
{
    SequenceRuns runs(QString(), 3);
    SequenceTable table;
    runs.fillTable(table);
    ScriptedDraws scripted({12345});
    QCOMPARE(runs.generateText(table, 500000), QString());
    QCOMPARE(describeTable(table), QStringLiteral("{}=0"));
    QCOMPARE(scripted.taken(), 1);
}

void TestWalk::recordWithEveryFollower()
{
    // "x" is followed by each of the 65,536 code units, the most followers
    // a record can have: x 0000 x 0001 ... x ffff x.
    QString text;
    for (int unit = 0; unit <= 0xffff; ++unit)
        text += QLatin1Char('x') + QChar(ushort(unit));
    text += QLatin1Char('x');

    SequenceRuns runs(text, 1);
    SequenceTable table;
    runs.fillTable(table);
    QCOMPARE(table.value(QStringLiteral("x")).counts.size(), 65536);
    // The highest draw picks the last follower, which leads back to x
    // without a draw; the lowest picks the first.
    ScriptedDraws scripted({32767, 0});
    QCOMPARE(runs.generateText(table, 4),
             QString(QLatin1Char('x')) + QChar(0xffff) + QLatin1Char('x') + QChar(0x0000));
    QCOMPARE(scripted.taken(), 2);
}

QTEST_APPLESS_MAIN(TestWalk)
#include "tst_walk.moc"
