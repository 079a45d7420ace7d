// SPDX-License-Identifier: MIT
// The fill on the heap as the front ends set it: a table large enough that
// its heap grows in steps on huge pages, and a small one that grows as
// glibc's defaults have it, each equal to the plain reference's; and the
// fill's phase as a long build reports it.
#include "memory/heapsettings.h"
#include "referencemodel.h"
#include "tabledescription.h"
#include "testtexts.h"
#include "threads/buildprogress.h"
#include "walk/sequenceruns.h"

#include <QtTest>

#include <vector>

class TestHeapSettings : public QObject
{
    Q_OBJECT

private slots:
    // Once for the process, as each front end's main does: no call takes
    // the settings back.
    void initTestCase() { HeapSettings::forFrontEnd(); }
    void fillOnFrontEndHeap_data();
    void fillOnFrontEndHeap();
    void fillReportsItsPhase();
};

void TestHeapSettings::fillOnFrontEndHeap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    // Some 300,000 records of 20 units: a table of some 45 MB, past the
    // size from which its heap grows in steps.
    QTest::newRow("large table") << wordSalad(400000) << 20;
    QTest::newRow("small table") << wordSalad(20000) << 3;
}

void TestHeapSettings::fillOnFrontEndHeap()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    SequenceTable table;
    SequenceRuns(text, n).fillTable(table);
    SequenceTable expected;
    Reference::buildTable(expected, text, n);
    QCOMPARE(table.size(), expected.size());
    QCOMPARE(describeTable(table), describeTable(expected));
}

void TestHeapSettings::fillReportsItsPhase()
{
    struct Report
    {
        BuildProgress::Phase phase;
        qint64 done;
        qint64 total;
    };
    std::vector<Report> reports;
    SequenceRuns runs(wordSalad(200000), 20);
    SequenceTable table;
    {
        const BuildProgress::Scope progress(
                [&](BuildProgress::Phase phase, qint64 done, qint64 total) {
                    reports.push_back({phase, done, total});
                },
                0);
        runs.fillTable(table);
    }
    // A phase shows once it begins, then as it goes: never past its total.
    QVERIFY(!reports.empty());
    QCOMPARE(int(reports.front().phase), int(BuildProgress::Phase::Filling));
    QCOMPARE(reports.front().total, qint64(runs.recordCount()));
    QVERIFY(runs.recordCount() > 1 << 16);
    for (const Report &report : reports) {
        QCOMPARE(int(report.phase), int(BuildProgress::Phase::Filling));
        QVERIFY(report.done >= 0 && report.done <= report.total);
    }
}

QTEST_GUILESS_MAIN(TestHeapSettings)
#include "tst_heapsettings.moc"
