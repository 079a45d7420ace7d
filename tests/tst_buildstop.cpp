// SPDX-License-Identifier: MIT
// Stopping a build: a front end's turns at the polls, the stop they ask
// for thrown there, and the workers and threads of Parallel ending before
// it reaches the caller.
#include "threads/buildprogress.h"
#include "threads/parallel.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

// Whether call threw BuildProgress::Stopped.
template<typename Call>
bool stops(const Call &call)
{
    try {
        call();
    } catch (const BuildProgress::Stopped &) {
        return true;
    }
    return false;
}

} // namespace

class TestBuildStop : public QObject
{
    Q_OBJECT

private slots:
    void stopThrownAtPolls();
    void stopOutsideScopeIgnored();
    void turnsBeforeDelayAndApart();
    void noTurnWithinTurn();
    void forEachStopsAtCallersPoll();
    void waitThrowsOnceThreadDone();
    void besideDropsStopWhileUnwinding();
};

// Once a turn asks, the poll after it throws, and every poll on any thread
// until the Scope ends; the next Scope starts without.
void TestBuildStop::stopThrownAtPolls()
{
    {
        int turns = 0;
        const BuildProgress::Scope scope({}, 0, [&] {
            if (++turns == 2)
                BuildProgress::stop();
        });
        QVERIFY(!stops([] { BuildProgress::poll(); }));
        QCOMPARE(turns, 1);
        QTest::qSleep(BuildProgress::TurnIntervalMs + 5);
        QVERIFY(stops([] { BuildProgress::poll(); }));
        QCOMPARE(turns, 2);
        QTest::qSleep(BuildProgress::TurnIntervalMs + 5);
        QVERIFY(stops([] { BuildProgress::poll(); }));
        QVERIFY(stops([] { BuildProgress::begin(BuildProgress::Phase::Filling, 10); }));

        // Atomic: Qt's own wait is not seen by ThreadSanitizer, whose
        // Qt is not instrumented.
        std::atomic<bool> stoppedOnThread{false};
        const std::unique_ptr<QThread> thread(QThread::create(
                [&] { stoppedOnThread.store(stops([] { BuildProgress::poll(); })); }));
        thread->start();
        QVERIFY(thread->wait(10000));
        QVERIFY(stoppedOnThread.load());
    }
    const BuildProgress::Scope next({}, 0, [] {});
    QVERIFY(!stops([] { BuildProgress::poll(); }));
}

// Outside a Scope, or off its thread, a stop asked is no stop.
void TestBuildStop::stopOutsideScopeIgnored()
{
    BuildProgress::stop();
    QVERIFY(!stops([] { BuildProgress::poll(); }));

    const BuildProgress::Scope scope({}, 0);
    const std::unique_ptr<QThread> thread(QThread::create([] { BuildProgress::stop(); }));
    thread->start();
    QVERIFY(thread->wait(10000));
    QVERIFY(!stops([] { BuildProgress::poll(); }));
}

// A turn comes at the first poll, before the reporter's delay is over, and
// then no sooner than TurnIntervalMs after the last one ended.
void TestBuildStop::turnsBeforeDelayAndApart()
{
    int turns = 0;
    int reports = 0;
    const BuildProgress::Scope scope([&](BuildProgress::Phase, qint64, qint64) { ++reports; },
                                     60000, [&] { ++turns; });
    BuildProgress::poll();
    QCOMPARE(turns, 1);
    QElapsedTimer polling;
    polling.start();
    constexpr int PollingMs = 60;
    while (polling.elapsed() < PollingMs)
        BuildProgress::poll();
    QVERIFY2(turns >= 2 && turns <= 1 + PollingMs / BuildProgress::TurnIntervalMs,
             qPrintable(QString::number(turns)));
    QCOMPARE(reports, 0);
}

// What a turn itself polls, as its events are handled, starts no other.
void TestBuildStop::noTurnWithinTurn()
{
    int depth = 0;
    int deepest = 0;
    int turns = 0;
    const BuildProgress::Scope scope({}, 0, [&] {
        ++turns;
        deepest = qMax(deepest, ++depth);
        QTest::qSleep(BuildProgress::TurnIntervalMs + 5);
        if (depth < 3)
            BuildProgress::poll();
        --depth;
    });
    BuildProgress::poll();
    QCOMPARE(turns, 1);
    QCOMPARE(deepest, 1);
}

// A stop at the caller's poll ends the round as a part's exception does:
// the parts begun are done when it is thrown, the rest are skipped.
void TestBuildStop::forEachStopsAtCallersPoll()
{
    const Parallel::ThreadCount threads(4);
    constexpr int Parts = 400;
    std::atomic<int> begun{0};
    std::atomic<int> finished{0};
    const BuildProgress::Scope scope({}, 0, [&] {
        if (begun.load() >= 8)
            BuildProgress::stop();
    });
    const bool stopped = stops([&] {
        Parallel::forEach(Parts, [&](int) {
            begun.fetch_add(1);
            QTest::qSleep(2);
            finished.fetch_add(1);
        });
    });
    QVERIFY(stopped);
    QCOMPARE(finished.load(), begun.load());
    QVERIFY2(begun.load() < Parts, qPrintable(QString::number(begun.load())));
}

// A thread waited for is finished when the stop asked meanwhile is thrown.
void TestBuildStop::waitThrowsOnceThreadDone()
{
    std::atomic<bool> done{false};
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        QTest::qSleep(50);
        done.store(true, std::memory_order_release);
    }));
    const BuildProgress::Scope scope({}, 0, [] { BuildProgress::stop(); });
    thread->start();
    bool finishedWhenThrown = false;
    try {
        Parallel::waitReporting(*thread, done);
    } catch (const BuildProgress::Stopped &) {
        finishedWhenThrown = thread->isFinished() && done.load();
    }
    QVERIFY(finishedWhenThrown);
}

// A task beside the caller, still running as another exception unwinds,
// is waited for; a stop asked meanwhile does not end the process.
void TestBuildStop::besideDropsStopWhileUnwinding()
{
    const Parallel::ThreadCount threads(2);
    std::atomic<bool> taskDone{false};
    bool unwound = false;
    const BuildProgress::Scope scope({}, 0, [] { BuildProgress::stop(); });
    try {
        const Parallel::Beside beside([&] {
            QTest::qSleep(50);
            taskDone.store(true);
        });
        throw std::runtime_error("unwinding");
    } catch (const std::runtime_error &) {
        unwound = true;
    }
    QVERIFY(unwound);
    QVERIFY(taskDone.load());
}

QTEST_MAIN(TestBuildStop)
#include "tst_buildstop.moc"
