// SPDX-License-Identifier: MIT
#include "table/sequencetable.h"
#include "tabledescription.h"
#include "walk/sequenceruns.h"

#include <QtTest>

namespace {

// Sets the default locale for as long as it lives and puts the previous
// one back however the test ends, a failed comparison included.
class DefaultLocaleGuard
{
public:
    // Members are initialised before this body runs, so m_previous already holds the old default
    // by the time setDefault() replaces it.
    explicit DefaultLocaleGuard(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocaleGuard() { QLocale::setDefault(m_previous); }
    // A copy would put the old locale back when it died, while the original was still meant to
    // hold the new one.
    DefaultLocaleGuard(const DefaultLocaleGuard &) = delete;
    DefaultLocaleGuard &operator=(const DefaultLocaleGuard &) = delete;

private:
    const QLocale m_previous; // default-constructed: the default before this one
};

} // namespace

// Tables are compared as text through describeTable(), so a row can state its whole expected table
// as one string. The _data() slots supply the rows for the slot of the same name.
class TestSequenceTable : public QObject
{
    Q_OBJECT

private slots:
    void addCounts();
    void build_data();
    void build();
    void buildStartsAfresh();
    void statistics_data();
    void statistics();
};

void TestSequenceTable::addCounts()
{
    SequenceOptions options;
    QCOMPARE(options.total, 0);
    QVERIFY(options.counts.isEmpty());
    options.add(QLatin1Char('b'));
    options.add(QLatin1Char('a'));
    options.add(QLatin1Char('b'));
    QCOMPARE(options.total, 3);
    // b was added first, yet a must come first: followers are kept in character order, not in
    // order of arrival.
    QCOMPARE(options.counts.keys(), (QList<QChar>{QLatin1Char('a'), QLatin1Char('b')}));
    QCOMPARE(options.counts.value(QLatin1Char('b')), 2);
}

void TestSequenceTable::build_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("table");

    // Each entry reads key{follower:count,...}=total. The text has five a's, but the last has
    // nothing after it, so a totals 4: b twice, c and d once each.
    QTest::newRow("abracadabra, 1")
            << "abracadabra" << 1 << "a{b:2,c:1,d:1}=4 b{r:2}=2 c{a:1}=1 d{a:1}=1 r{a:2}=2";
    // "ra" occurs twice, but the second ends the text, so only the one before c is counted.
    QTest::newRow("abracadabra, 2")
            << "abracadabra" << 2
            << "ab{r:2}=2 ac{a:1}=1 ad{a:1}=1 br{a:2}=2 ca{d:1}=1 da{b:1}=1 ra{c:1}=1";
    QTest::newRow("six a's") << "aaaaaa" << 1 << "a{a:5}=5";
    QTest::newRow("L = N + 1") << "hello" << 4 << "hell{o:1}=1";
    // The one run of five characters has no follower, and a run without a follower gets no record.
    QTest::newRow("L = N") << "hello" << 5 << "";
    QTest::newRow("shorter than N") << "hi" << 5 << "";
    QTest::newRow("empty") << "" << 1 << "";
    // Case, spaces and line breaks are characters like any other; upper
    // case sorts before lower case by code unit.
    QTest::newRow("case and breaks") << "a A\na" << 1 << "\n{a:1}=1  {A:1}=1 A{\n:1}=1 a{ :1}=1";
    // A character outside the BMP is two code units; keys may split it.
    const QChar high(0xd83d);
    const QChar low(0xde00);
    QTest::newRow("surrogate pair")
            << QString(QLatin1Char('x')) + high + low + QLatin1Char('y') << 1
            << QString("x{%1:1}=1 %1{%2:1}=1 %2{y:1}=1").arg(high).arg(low);
}

void TestSequenceTable::build()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, table);

    const SequenceTable built = buildSequenceTable(text, n);
    QCOMPARE(describeTable(built), table);
    int totals = 0;
    for (const SequenceOptions &record : built) {
        // A key enters the table only together with a follower, so a built table holds no empty
        // record.
        QVERIFY(record.total > 0);
        totals += record.total;
    }
    // Each position with N characters and one more after them adds one occurrence: 11 - 1 = 10 for
    // abracadabra, which is 4+2+1+1+2. For "hi" at N 5 the difference is -3, hence the floor of 0.
    QCOMPARE(totals, qMax(0, text.size() - n));
    for (const QString &key : built.keys())
        QCOMPARE(key.size(), n);
}

// Were anything carried over from the first build, the second would count double, a reaching 8
// instead of 4.
void TestSequenceTable::buildStartsAfresh()
{
    const SequenceTable first = buildSequenceTable(QStringLiteral("abracadabra"), 1);
    const SequenceTable second = buildSequenceTable(QStringLiteral("abracadabra"), 1);
    QCOMPARE(describeTable(second), describeTable(first));
    QCOMPARE(statisticsLine(second, 11, 1), statisticsLine(first, 11, 1));
}

void TestSequenceTable::statistics_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("line");

    // Options are distinct followers, not occurrences: a has three and the other four keys one
    // each, so 7 / 5 = 1.40. Counting occurrences would give 10 / 5 = 2.00.
    QTest::newRow("abracadabra, 1")
            << "abracadabra" << 1
            << "11 characters with 5 unique sequences of 1, averaging 1.40 options per sequence";
    QTest::newRow("abracadabra, 2")
            << "abracadabra" << 2
            << "11 characters with 7 unique sequences of 2, averaging 1.00 options per sequence";
    QTest::newRow("six a's")
            << "aaaaaa" << 1
            << "6 characters with 1 unique sequences of 1, averaging 1.00 options per sequence";
    QTest::newRow("L = N + 1")
            << "hello" << 4
            << "5 characters with 1 unique sequences of 4, averaging 1.00 options per sequence";
    // With no sequences the average is zero over zero, which the line writes as nan.
    QTest::newRow("L = N")
            << "hello" << 5
            << "5 characters with 0 unique sequences of 5, averaging nan options per sequence";
    QTest::newRow("empty")
            << "" << 20
            << "0 characters with 0 unique sequences of 20, averaging nan options per sequence";
    // a: {b, c}, b: {a, c}, c: {b} -> five options over three sequences.
    QTest::newRow("five over three")
            << "abacbc" << 1
            << "6 characters with 3 unique sequences of 1, averaging 1.67 options per sequence";
    // Only this row has a length above 999, so only here could a group separator show.
    QTest::newRow("thousands")
            << QString(12345, QLatin1Char('z')) << 3
            << "12345 characters with 1 unique sequences of 3, averaging 1.00 options per sequence";
}

void TestSequenceTable::statistics()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, line);

    // The line is plain: a German locale must not bring group separators or a decimal comma.
    const DefaultLocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
    // The guard is a named object, so the German default lasts through this call; a temporary
    // would be gone before it.
    QCOMPARE(statisticsLine(buildSequenceTable(text, n), text.size(), n), line);
}

QTEST_APPLESS_MAIN(TestSequenceTable)
#include "tst_sequencetable.moc"
