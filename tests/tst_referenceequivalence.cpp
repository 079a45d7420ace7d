// SPDX-License-Identifier: MIT
#include "drawsourceguard.h"
#include "randomtexts.h"
#include "referencemodel.h"
#include "table/randomsource.h"
#include "table/sequencetable.h"
#include "tabledescription.h"
#include "testtexts.h"
#include "walk/sequenceruns.h"
#include "walkinpieces.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// A long, repeatable stream of draws from 0 to 32767.
class DrawStream
{
public:
    explicit DrawStream(quint32 seed)
        : m_random(seed)
        , m_guard([this] {
            ++m_taken;
            return m_random.below(RandomSource::MaximumDraw + 1);
        })
    {
    }
    qint64 taken() const { return m_taken; }

private:
    RandomText m_random;
    qint64 m_taken = 0;
    DrawSourceGuard m_guard; // last: installed once the state above exists
};

// Every kind of code unit a paste can bring: NUL, breaks, lone surrogate
// halves and whole pairs.
QString mixedText()
{
    const QVector<ushort> units{0x0000, 0x000a, 0x000d, 0x0020, 'a',    'b',    'Z',
                                0x00e9, 0x4e2d, 0x6587, 0xd83d, 0xde00, 0xdc00, 0xfffd};
    QString alphabet;
    for (const ushort unit : units)
        alphabet += QChar(unit);
    return RandomText(7).letters(3000, alphabet);
}

quint32 drawSeed(int n)
{
    return 0x9e3779b9u + quint32(n);
}

// What the plain model makes of a row: its table as built, its statistics
// line, and after a walk to the target on the row's draws the output, the
// draws taken and the table with the walk's insertions.
struct ReferenceRun
{
    SequenceTable built;
    QString line;
    QString output;
    qint64 draws = 0;
    SequenceTable walked;
};

ReferenceRun referenceRun(const QString &text, int n, int target)
{
    ReferenceRun run;
    Reference::buildTable(run.built, text, n);
    run.line = Reference::statisticsLine(run.built, int(text.size()), n);
    run.walked = run.built;
    DrawStream draws(drawSeed(n));
    run.output = Reference::generate(run.walked, text, n, target);
    run.draws = draws.taken();
    return run;
}

// Compares two tables record by record in key order and reports the first
// difference, with the record's number, at the caller's line; the caller
// stops with if (QTest::currentTestFailed()) return;.
void compareTables(const SequenceTable &actual, const SequenceTable &expected, int line)
{
    auto a = actual.cbegin();
    auto e = expected.cbegin();
    for (int record = 0; a != actual.cend() && e != expected.cend(); ++a, ++e, ++record) {
        const QByteArray which = " record " + QByteArray::number(record);
        if (!QTest::qCompare(describeRecord(a.key(), a.value()), describeRecord(e.key(), e.value()),
                             QByteArray("actual" + which).constData(),
                             QByteArray("expected" + which).constData(), __FILE__, line))
            return;
    }
    QTest::qCompare(actual.size(), expected.size(), "actual.size()", "expected.size()", __FILE__,
                    line);
}

} // namespace

class TestReferenceEquivalence : public QObject
{
    Q_OBJECT

private slots:
    void sameResults_data();
    void sameResults();
    void textOrderWalkInChunks_data() { sameResults_data(); }
    void textOrderWalkInChunks();
};

void TestReferenceEquivalence::sameResults_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("target");

    const QString sample = sampleText();
    const QString english = fortuneText(QStringLiteral("fortunes"), 200000);
    const QString chinese = fortuneText(QStringLiteral("chinese"), 200000);
    const QString mixed = mixedText();
    for (int n : {1, 2, 3, 5, 8, 12, 20}) {
        QTest::addRow("sample, N %d", n) << sample << n << 500000;
        QTest::addRow("mixed, N %d", n) << mixed << n << 100000;
        QTest::addRow("english fortunes, N %d", n) << english << n << 200000;
        QTest::addRow("chinese fortunes, N %d", n) << chinese << n << 200000;
    }
    for (int n = 1; n <= 4; ++n)
        QTest::addRow("pairs, dead end after the last break, N %d", n) << emojiText() << n << 20000;
    QTest::newRow("short text, N 20") << QStringLiteral("just a few words") << 20 << 1000;
    QTest::newRow("empty text") << QString() << 5 << 1000;
}

void TestReferenceEquivalence::sameResults()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(int, target);
    if (text.isNull() && QByteArray(QTest::currentDataTag()).contains("fortunes"))
        QFAIL("no /usr/share/games/fortunes: install the packages fortunes and fortunes-zh");

    const ReferenceRun expected = referenceRun(text, n, target);
    SequenceRuns runs(text, n);
    SequenceTable actual;
    runs.fillTable(actual);
    compareTables(actual, expected.built, __LINE__);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(statisticsLine(actual, int(text.size()), n), expected.line);
    QCOMPARE(statisticsLine(int(text.size()), runs.recordCount(), runs.runCount(), n),
             expected.line);

    DrawStream draws(drawSeed(n));
    QCOMPARE(runs.generateText(actual, target), expected.output);
    QCOMPARE(draws.taken(), expected.draws);
    compareTables(actual, expected.walked, __LINE__);
}

void TestReferenceEquivalence::textOrderWalkInChunks()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(int, target);
    if (text.isNull() && QByteArray(QTest::currentDataTag()).contains("fortunes"))
        QFAIL("no /usr/share/games/fortunes: install the packages fortunes and fortunes-zh");

    const ReferenceRun expected = referenceRun(text, n, target);

    // Chunks of a prime size, each walked on from where the last stopped,
    // the last one only as long as the target needs: the same units and
    // the same draws as one walk to the target.
    SequenceRuns runs(text, n, SequenceRuns::StepOrder::Text);
    QCOMPARE(statisticsLine(int(text.size()), runs.recordCount(), runs.runCount(), n),
             expected.line);
    DrawStream draws(drawSeed(n));
    QCOMPARE(walkInPieces(runs, text, target, 4093), expected.output);
    QCOMPARE(draws.taken(), expected.draws);

    // The table filled from text order, whether or not a restart has
    // ordered the keys already, is the build's.
    SequenceTable actual;
    runs.fillTable(actual);
    compareTables(actual, expected.built, __LINE__);
}

QTEST_MAIN(TestReferenceEquivalence)
#include "tst_referenceequivalence.moc"
