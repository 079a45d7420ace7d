// SPDX-License-Identifier: MIT
#include "randomsource.h"
#include "referencemodel.h"
#include "sequenceruns.h"
#include "sequencetable.h"
#include "testtexts.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// A long, repeatable stream of draws from 0 to 32767.
class DrawStream
{
public:
    explicit DrawStream(quint64 seed)
        : m_state(seed)
    {
        RandomSource::setDrawFunction([this] {
            m_state ^= m_state << 13;
            m_state ^= m_state >> 7;
            m_state ^= m_state << 17;
            ++m_taken;
            return int(m_state >> 49);
        });
    }
    ~DrawStream() { RandomSource::setDrawFunction({}); }
    qint64 taken() const { return m_taken; }

private:
    quint64 m_state;
    qint64 m_taken = 0;
};

// Every kind of code unit a paste can bring: NUL, breaks, lone surrogate
// halves and whole pairs.
QString mixedText()
{
    QString text;
    quint32 state = 7;
    const QVector<ushort> units{0x0000, 0x000a, 0x000d, 0x0020, 'a',    'b',    'Z',
                                0x00e9, 0x4e2d, 0x6587, 0xd83d, 0xde00, 0xdc00, 0xfffd};
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245u + 12345u;
        text.append(QChar(units.at(int((state >> 16) % quint32(units.size())))));
    }
    return text;
}

void compareTables(const SequenceTable &actual, const SequenceTable &expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (auto a = actual.cbegin(), e = expected.cbegin(); a != actual.cend(); ++a, ++e) {
        QCOMPARE(a.key(), e.key());
        QCOMPARE(a->total, e->total);
        QVERIFY(a->counts == e->counts);
    }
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

    SequenceTable expected;
    Reference::buildTable(expected, text, n);
    SequenceRuns runs(text, n);
    SequenceTable actual;
    runs.fillTable(actual);
    compareTables(actual, expected);
    const QString expectedLine = Reference::statisticsLine(expected, int(text.size()), n);
    QCOMPARE(statisticsLine(actual, int(text.size()), n), expectedLine);
    QCOMPARE(statisticsLine(int(text.size()), runs.recordCount(), runs.runCount(), n),
             expectedLine);

    QString expectedOutput;
    qint64 expectedDraws = 0;
    {
        DrawStream draws(0x9e3779b97f4a7c15ULL + quint64(n));
        expectedOutput = Reference::generate(expected, text, n, target);
        expectedDraws = draws.taken();
    }
    DrawStream draws(0x9e3779b97f4a7c15ULL + quint64(n));
    QCOMPARE(runs.generateText(actual, target), expectedOutput);
    QCOMPARE(draws.taken(), expectedDraws);
    compareTables(actual, expected);
}

void TestReferenceEquivalence::textOrderWalkInChunks()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(int, target);
    if (text.isNull() && QByteArray(QTest::currentDataTag()).contains("fortunes"))
        QFAIL("no /usr/share/games/fortunes: install the packages fortunes and fortunes-zh");

    SequenceTable expected;
    Reference::buildTable(expected, text, n);
    const QString expectedLine = Reference::statisticsLine(expected, int(text.size()), n);
    QString expectedOutput;
    qint64 expectedDraws = 0;
    {
        DrawStream draws(0x9e3779b97f4a7c15ULL + quint64(n));
        expectedOutput = Reference::generate(expected, text, n, target);
        expectedDraws = draws.taken();
    }

    // Chunks of a prime size, each walked on from where the last stopped,
    // the last one only as long as the target needs: the same units and
    // the same draws as one walk to the target.
    SequenceRuns runs(text, n, SequenceRuns::StepOrder::Text);
    QCOMPARE(statisticsLine(int(text.size()), runs.recordCount(), runs.runCount(), n),
             expectedLine);
    const int chunkLength = 4093;
    QString output;
    QString chunk;
    SequenceRuns::Walk walk;
    DrawStream draws(0x9e3779b97f4a7c15ULL + quint64(n));
    do {
        chunk.resize(0);
        runs.continueWalk(walk, chunk, qMin(chunkLength, target - int(output.size())));
        output += chunk;
    } while (output.size() < target && !text.isEmpty());
    QCOMPARE(output, expectedOutput);
    QCOMPARE(draws.taken(), expectedDraws);

    // The table filled from text order, whether or not a restart has
    // ordered the keys already, is the build's.
    SequenceTable built;
    Reference::buildTable(built, text, n);
    SequenceTable actual;
    runs.fillTable(actual);
    compareTables(actual, built);
}

QTEST_MAIN(TestReferenceEquivalence)
#include "tst_referenceequivalence.moc"
