// SPDX-License-Identifier: MIT
// Moving an array onto huge pages takes one huge page more while the
// kernel copies into it: checked as a block before the move, and no move
// where it does not fit, rather than a refused run.
#include "memory/heapsettings.h"
#include "memory/memorywatch.h"
#include "scriptedroom.h"

#include <QtTest>

#include <vector>

namespace {

QVector<qint64> allowed;

void recordAllowed(qint64 bytes)
{
    allowed.append(bytes);
}

constexpr qint64 MB = qint64(1) << 20;

} // namespace

class TestMemoryHugePages : public QObject
{
    Q_OBJECT

private slots:
    void init() { allowed.clear(); }
    void cleanup() { MemoryWatch::setAllowHook(nullptr); }
    void moveChecked_data();
    void moveChecked();
    void shortRoomLeavesThePages();
};

void TestMemoryHugePages::moveChecked_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QVector<qint64>>("expected");

    // Under a huge page nothing moves; from one on, one huge page is
    // checked, however long the array.
    QTest::newRow("1 MB") << MB << QVector<qint64>{};
    QTest::newRow("2 MB") << 2 * MB << QVector<qint64>{2 * MB};
    QTest::newRow("24 MB") << 24 * MB << QVector<qint64>{2 * MB};
}

void TestMemoryHugePages::moveChecked()
{
    QFETCH(qint64, bytes);
    QFETCH(QVector<qint64>, expected);

    const std::vector<char> array(size_t(bytes), 'a');
    const ScriptedRoom room({ScriptedRoom::unlimited()});
    const MemoryWatch::Scope scope({64 * MB, 64 * MB});
    MemoryWatch::setAllowHook(recordAllowed);
    HeapSettings::moveToHugePages(array.data(), array.size());
    QCOMPARE(allowed, expected);
    // The contents stay.
    QCOMPARE(array.front(), 'a');
    QCOMPARE(array.back(), 'a');
}

void TestMemoryHugePages::shortRoomLeavesThePages()
{
    // A megabyte of room: the huge page does not fit, and the move is left
    // out without a shortage.
    const std::vector<char> array(size_t(8 * MB), 'b');
    const ScriptedRoom room({{MB, MemoryFigures::Unlimited}});
    const MemoryWatch::Scope scope({MB / 2, MB / 2});
    MemoryWatch::setAllowHook(recordAllowed);
    HeapSettings::moveToHugePages(array.data(), array.size());
    QCOMPARE(allowed, QVector<qint64>{2 * MB});
    QCOMPARE(array.at(size_t(4 * MB)), 'b');
}

QTEST_MAIN(TestMemoryHugePages)
#include "tst_memoryhugepages.moc"
