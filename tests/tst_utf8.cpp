// SPDX-License-Identifier: MIT
// The decoding of natterly-cli's input, on one thread and in parts on the
// workers: the same units as Qt's own decoder, and the same first byte
// that is not UTF-8, wherever the cuts between the parts fall.
#include "utf8.h"

#include "threads/parallel.h"

#include <QtTest>

#include <algorithm>
#include <vector>

namespace {

// Four parts of Utf8PartBytes on four workers: the parts are cut near
// these bytes.
constexpr int Parts = 4;
constexpr qint64 Size = Parts * Utf8PartBytes;
constexpr qint64 Cut1 = Utf8PartBytes;
constexpr qint64 Cut2 = 2 * Utf8PartBytes;

// Size bytes of 'a' with bytes written over them at the given offsets.
QByteArray textWith(const QList<QPair<qint64, QByteArray>> &pieces)
{
    QByteArray text(int(Size), 'a');
    for (const auto &piece : pieces)
        text.replace(int(piece.first), piece.second.size(), piece.second);
    return text;
}

// Decodes into room for a unit a byte, as natterly-cli gives it, with as
// much again behind it that nothing may write to.
qint64 decoded(const QByteArray &bytes, int threads, QString &text, qint64 &invalidAt)
{
    const Parallel::ThreadCount count(threads);
    const auto room = size_t(bytes.size());
    constexpr QChar Untouched(0xfdd0);
    std::vector<QChar> out(2 * room + 1, Untouched);
    invalidAt = -2;
    const qint64 units =
            decodeUtf8OnWorkers(bytes.constData(), bytes.size(), out.data(), invalidAt);
    if (units >= 0)
        text = QString(out.data(), int(units));
    const bool behindUntouched = std::all_of(out.begin() + qint64(room), out.end(),
                                             [&](QChar unit) { return unit == Untouched; });
    return behindUntouched ? units : -3;
}

} // namespace

class TestUtf8 : public QObject
{
    Q_OBJECT

private slots:
    void countsUnits_data();
    void countsUnits();
    void decodesAsQt_data();
    void decodesAsQt();
    void findsFirstInvalid_data();
    void findsFirstInvalid();
};

void TestUtf8::countsUnits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("units");
    QTest::newRow("empty") << QByteArray() << qint64(0);
    QTest::newRow("ascii, nine bytes") << QByteArray("abcdefghi") << qint64(9);
    // One byte, two, three and four: one unit each but two for the last.
    QTest::newRow("a, e acute, euro, grinning face")
            << QByteArray("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80") << qint64(5);
    // Twice over, so that the eight-byte steps cut through characters.
    QTest::newRow("the same twice, the step cut inside")
            << QByteArray("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"
                          "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80")
            << qint64(10);
    QTest::newRow("eight fours") << QByteArray("\xf0\x9f\x98\x80").repeated(8) << qint64(16);
}

void TestUtf8::countsUnits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, units);
    QCOMPARE(utf16Length(bytes.constData(), bytes.size()), units);
}

void TestUtf8::decodesAsQt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("threads");
    const QByteArray face("\xf0\x9f\x98\x80");
    const QByteArray euro("\xe2\x82\xac");
    const QList<QPair<QString, QByteArray>> texts = {
            {"ascii", textWith({})},
            {"a four across the first cut", textWith({{Cut1 - 2, face}})},
            {"a three across each cut", textWith({{Cut1 - 1, euro}, {Cut2 - 2, euro}})},
            {"fours all through", face.repeated(int(Size / 4))},
            {"a four just past the cut", textWith({{Cut1, face}, {Cut1 + 4, face}})},
    };
    for (const auto &text : texts) {
        for (int threads : {1, Parts})
            QTest::addRow("%s, %d threads", qPrintable(text.first), threads)
                    << text.second << threads;
    }
}

void TestUtf8::decodesAsQt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, threads);
    QString text;
    qint64 invalidAt = 0;
    const QString expected = QString::fromUtf8(bytes);
    QCOMPARE(decoded(bytes, threads, text, invalidAt), qint64(expected.size()));
    QCOMPARE(text, expected);
}

void TestUtf8::findsFirstInvalid_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("threads");
    QTest::addColumn<qint64>("invalidAt");
    const QList<std::tuple<QString, QByteArray, qint64>> texts = {
            // The part begins a byte on; the one before ends in it.
            {"a continuation at the cut", textWith({{Cut2, "\x80"}}), Cut2},
            {"five continuations across the cut", textWith({{Cut1 - 1, "\x80\x80\x80\x80\x80"}}),
             Cut1 - 1},
            {"a three cut short before the cut", textWith({{Cut1 - 2, "\xe2\x82"}}), Cut1 - 2},
            // F0 80 is overlong.
            {"an overlong four across the cut", textWith({{Cut1 - 1, "\xf0\x80\x80\x80\x80"}}),
             Cut1 - 1},
            // F0 90 80 80 is U+10000; the two continuations after it are not
            // part of it. The three after the cut are continuations, so the
            // part begins past them, at the first stray one.
            {"a valid four, then strays, across the cut",
             textWith({{Cut1 - 1, "\xf0\x90\x80\x80\x80\x80"}}), Cut1 + 3},
            {"the first of two in different parts",
             textWith({{Cut1 + 10, "\xff"}, {Cut2 + 10, "\xc0\xaf"}}), Cut1 + 10},
            {"the first of two, the later part's stray at its cut",
             textWith({{Cut2, "\x80"}, {3 * Utf8PartBytes + 5, "\xed\xa0\x80"}}), Cut2},
            {"a surrogate in the last part", textWith({{3 * Utf8PartBytes + 5, "\xed\xa0\x80"}}),
             3 * Utf8PartBytes + 5},
            // Each counts as two units: the first part alone would count
            // more units than there are bytes.
            {"a part of lead bytes of fours alone",
             textWith({{0, QByteArray(int(Utf8PartBytes), '\xf8')}}), 0},
            {"lead bytes of fours alone after a valid start",
             textWith({{100, QByteArray(int(2 * Utf8PartBytes), '\xff')}}), 100},
    };
    for (const auto &text : texts) {
        for (int threads : {1, Parts})
            QTest::addRow("%s, %d threads", qPrintable(std::get<0>(text)), threads)
                    << std::get<1>(text) << threads << std::get<2>(text);
    }
}

void TestUtf8::findsFirstInvalid()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, threads);
    QFETCH(qint64, invalidAt);
    QString text;
    qint64 at = 0;
    QCOMPARE(decoded(bytes, threads, text, at), qint64(-1));
    QCOMPARE(at, invalidAt);
}

QTEST_GUILESS_MAIN(TestUtf8)
#include "tst_utf8.moc"
