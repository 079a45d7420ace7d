// SPDX-License-Identifier: MIT
#include "drawsourceguard.h"
#include "randomtexts.h"
#include "table/additiverandom.h"
#include "table/randomsource.h"

#include <QtTest>

#include <cstdlib>

namespace {

// Holds AdditiveRandom to glibc's rand() value by value, against fixed numbers on every platform
// and against the library itself where that is in use. Each seed restarts both generators, which
// then advance in step. The last test draws through RandomSource instead and expects the same
// stream reduced to 0 to 32767. rand() has one state for the whole process, so each srand() has to
// come right before the values taken from it.
QVector<quint32> seedRange(quint32 first, int count)
{
    QVector<quint32> seeds;
    for (int i = 0; i < count; ++i)
        seeds << first + quint32(i);
    return seeds;
}

} // namespace

class TestSeededDraws : public QObject
{
    Q_OBJECT

private slots:
    void firstValues();
    void sameAsRand_data();
    void sameAsRand();
    void drawsAsTheWindowTakesThem();
};

void TestSeededDraws::firstValues()
{
    // glibc's rand() after srand(1), as printed by a C program: the values
    // must be these on every platform.
    AdditiveRandom generator(1);
    const QVector<int> expected{1804289383, 846930886, 1681692777, 1714636915, 1957747793};
    QVector<int> values;
    for (int i = 0; i < expected.size(); ++i)
        values << generator.next();
    QCOMPARE(values, expected);
    // Seed 0 is taken as 1.
    AdditiveRandom zero(0);
    QCOMPARE(zero.next(), 1804289383);
}

void TestSeededDraws::sameAsRand_data()
{
    QTest::addColumn<QVector<quint32>>("seeds");
    QTest::addColumn<int>("values");

    QTest::newRow("0 to 2999") << seedRange(0, 3000) << 700;
    // Seeds that read as negative 32-bit words, and the modulus itself.
    QTest::newRow("around 2^31 - 1") << seedRange(2147483647u - 1000, 2001) << 700;
    // Starts at 4294966296, so its 1000 seeds end exactly at the largest value without wrapping to
    // 0.
    QTest::newRow("up to 2^32 - 1") << seedRange(4294967295u - 999, 1000) << 700;
    QVector<quint32> spread;
    // A fixed seed, so that a failing row fails again with the same numbers.
    RandomText random(2463534242u);
    for (int i = 0; i < 5000; ++i)
        spread << random.next();
    QTest::newRow("5000 spread over 32 bits") << spread << 700;
    // One seed with 20 million values, for a difference that shows only late in a stream.
    QTest::newRow("a long stream") << QVector<quint32>{20240607u} << 20000000;
}

void TestSeededDraws::sameAsRand()
{
#if !defined(__GLIBC__)
    QSKIP("rand() is the GNU C library's own only there");
#else
    QFETCH(QVector<quint32>, seeds);
    QFETCH(int, values);

    for (const quint32 seed : seeds) {
        std::srand(seed);
        AdditiveRandom generator(seed);
        for (int i = 0; i < values; ++i) {
            const int expected = std::rand();
            const int actual = generator.next();
            // Compared by hand so that the message, built only on a mismatch, can name the seed
            // and the position.
            if (actual != expected) {
                QFAIL(qPrintable(QStringLiteral("seed %1, value %2: %3, rand() gives %4")
                                         .arg(seed)
                                         .arg(i)
                                         .arg(actual)
                                         .arg(expected)));
            }
        }
    }
#endif
}

void TestSeededDraws::drawsAsTheWindowTakesThem()
{
#if !defined(__GLIBC__)
    QSKIP("rand() is the GNU C library's own only there");
#else
    // The window draws rand() % 32768 after srand(seed).
    const unsigned int seed = 1766000000u;
    std::srand(seed);
    // Collected in full before the seeded source is set up, so nothing done there can disturb the
    // state of rand().
    QVector<int> expected;
    for (int i = 0; i < 100000; ++i)
        expected << std::rand() % 32768;

    DrawSourceGuard guard;
    RandomSource::useSeededGenerator(seed);
    QVector<int> draws;
    for (int i = 0; i < expected.size(); ++i)
        draws << RandomSource::draw();
    QCOMPARE(draws, expected);
#endif
}

// Runs without any application object, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestSeededDraws)
#include "tst_seededdraws.moc"
