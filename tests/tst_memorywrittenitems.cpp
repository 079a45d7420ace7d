// SPDX-License-Identifier: MIT
// With --new, the items written so far are kept in a set, which grows in
// blocks too small for the watch: its growth is checked a megabyte at a
// time, before the item that passes the next megabyte goes in, so that a
// room too small stops the walk there.
#include "memory/memorywatch.h"
#include "scriptedroom.h"
#include "walk/itemwalk.h"

#include <QtTest>

namespace {

QVector<qint64> allowed;

void recordAllowed(qint64 bytes)
{
    allowed.append(bytes);
}

// Items of length units, each new: its number, padded.
QString itemNumber(int number, int length)
{
    return QString::number(number).leftJustified(length, QLatin1Char('x'));
}

ItemSettings newLines(qint64 count)
{
    ItemSettings settings;
    settings.kind = ItemSettings::Kind::Lines;
    settings.count = count;
    settings.newOnly = true;
    return settings;
}

} // namespace

class TestMemoryWrittenItems : public QObject
{
    Q_OBJECT

private slots:
    void init() { allowed.clear(); }
    void cleanup() { MemoryWatch::setAllowHook(nullptr); }
    void setGrowthChecked_data();
    void setGrowthChecked();
    void bucketsDoublingChecked();
    void shortRoomStopsBeforeTheItem();
    void withoutNewNothingChecked();
};

void TestMemoryWrittenItems::setGrowthChecked_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("checks");

    // An item of 1,000 units takes 32 + 16 + 24 + 2 * 1,001 = 2,074 bytes:
    // the 506th passes the first megabyte (505 * 2,074 = 1,047,370 and
    // 506 * 2,074 = 1,049,444 against 1,048,576), the 1,012th the second.
    QTest::newRow("505 of 1,000 units") << 1000 << 505 << 0;
    QTest::newRow("506 of 1,000 units") << 1000 << 506 << 1;
    QTest::newRow("1,100 of 1,000 units") << 1000 << 1100 << 2;
    // Of 10 units, 94 bytes: the 11,156th passes the first megabyte.
    QTest::newRow("11,155 of 10 units") << 10 << 11155 << 0;
    QTest::newRow("20,000 of 10 units") << 10 << 20000 << 1;
}

void TestMemoryWrittenItems::setGrowthChecked()
{
    QFETCH(int, length);
    QFETCH(int, items);
    QFETCH(int, checks);

    const ScriptedRoom room({ScriptedRoom::unlimited()});
    const MemoryWatch::Scope scope({qint64(64) << 20, qint64(64) << 20});
    MemoryWatch::setAllowHook(recordAllowed);
    const ItemSettings settings = newLines(items);
    ItemCounts counts;
    QSet<QString> written;
    QString item;
    int walked = 0;
    for (int i = 0; i < items; ++i) {
        QVERIFY(nextItem(
                settings, counts, written, item,
                [&](QString &into) {
                    into = itemNumber(++walked, length);
                    return ItemEnd::Kept;
                },
                [](const QString &) { return false; }));
    }
    QCOMPARE(written.size(), items);
    QCOMPARE(allowed, QVector<qint64>(checks, MemoryWatch::SmallBlockBytes));
}

void TestMemoryWrittenItems::bucketsDoublingChecked()
{
    // 70,000 items of 10 units, 94 bytes each: 6,580,000 bytes pass six
    // megabytes. On the way the set's buckets double past 65,536, 16 bytes
    // each, a block of a megabyte checked as it is made: seven checks, none
    // below a megabyte.
    const ScriptedRoom room({ScriptedRoom::unlimited()});
    const MemoryWatch::Scope scope({qint64(64) << 20, qint64(64) << 20});
    MemoryWatch::setAllowHook(recordAllowed);
    constexpr int Items = 70000;
    const ItemSettings settings = newLines(Items);
    ItemCounts counts;
    QSet<QString> written;
    QString item;
    int walked = 0;
    for (int i = 0; i < Items; ++i) {
        QVERIFY(nextItem(
                settings, counts, written, item,
                [&](QString &into) {
                    into = itemNumber(++walked, 10);
                    return ItemEnd::Kept;
                },
                [](const QString &) { return false; }));
    }
    QCOMPARE(allowed.size(), 7);
    for (const qint64 bytes : qAsConst(allowed))
        QVERIFY(bytes >= MemoryWatch::SmallBlockBytes);
}

void TestMemoryWrittenItems::shortRoomStopsBeforeTheItem()
{
    // Half a megabyte of room: the item that passes the first megabyte of
    // the set is refused before it goes in, and the 505 before it stay.
    const ScriptedRoom room({{qint64(512) << 10, MemoryFigures::Unlimited}});
    const MemoryWatch::Scope scope({qint64(256) << 10, qint64(256) << 10});
    const ItemSettings settings = newLines(1000);
    ItemCounts counts;
    QSet<QString> written;
    QString item;
    int walked = 0;
    const auto walkOne = [&](QString &into) {
        into = itemNumber(++walked, 1000);
        return ItemEnd::Kept;
    };
    const auto isCopy = [](const QString &) {
        return false;
    };
    for (int i = 0; i < 505; ++i)
        QVERIFY(nextItem(settings, counts, written, item, walkOne, isCopy));
    QVERIFY_EXCEPTION_THROWN(nextItem(settings, counts, written, item, walkOne, isCopy),
                             MemoryShortage);
    QCOMPARE(written.size(), 505);
}

void TestMemoryWrittenItems::withoutNewNothingChecked()
{
    // Without --new no set is kept, and nothing of it is checked.
    const ScriptedRoom room({ScriptedRoom::unlimited()});
    const MemoryWatch::Scope scope({qint64(64) << 20, qint64(64) << 20});
    MemoryWatch::setAllowHook(recordAllowed);
    ItemSettings settings = newLines(2000);
    settings.newOnly = false;
    ItemCounts counts;
    QSet<QString> written;
    QString item;
    int walked = 0;
    for (int i = 0; i < 2000; ++i) {
        QVERIFY(nextItem(
                settings, counts, written, item,
                [&](QString &into) {
                    into = itemNumber(++walked, 1000);
                    return ItemEnd::Kept;
                },
                [](const QString &) { return false; }));
    }
    QVERIFY(written.isEmpty());
    QVERIFY(allowed.isEmpty());
}

QTEST_MAIN(TestMemoryWrittenItems)
#include "tst_memorywrittenitems.moc"
