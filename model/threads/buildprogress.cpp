// SPDX-License-Identifier: MIT
#include "threads/buildprogress.h"

#include <QElapsedTimer>
#include <QLocale>

#include <atomic>

namespace {

struct State
{
    BuildProgress::Reporter reporter;
    BuildProgress::Turn turn;
    int delayMs = 0;
    QElapsedTimer sinceStart;
    qint64 lastReportMs = -1;
    qint64 lastTurnMs = -1;
    bool turning = false;
    BuildProgress::Phase phase = BuildProgress::Phase::Counting;
    qint64 total = 0;
};

State *current = nullptr;
int delaySet = -1; // -1: none set
// Only the thread that made the Scope begins phases and reports.
thread_local bool isBuildingThread = false;
std::atomic<qint64> doneInPhase{0};
// Read by every thread's poll(); set by stop() on the building thread only.
std::atomic<bool> stopAsked{false};

} // namespace

namespace BuildProgress {

Scope::Scope(Reporter reporter, int delayMs, Turn turn)
{
    Q_ASSERT(!current);
    current = new State;
    current->reporter = std::move(reporter);
    current->turn = std::move(turn);
    current->delayMs = delaySet >= 0 ? delaySet : delayMs;
    current->sinceStart.start();
    isBuildingThread = true;
}

Scope::~Scope()
{
    // The next build starts unstopped.
    stopAsked.store(false, std::memory_order_relaxed);
    isBuildingThread = false;
    delete current;
    current = nullptr;
}

Delay::Delay(int delayMs)
    : m_outer(delaySet)
{
    Q_ASSERT(delayMs >= 0);
    delaySet = delayMs;
}

Delay::~Delay()
{
    delaySet = m_outer;
}

void begin(Phase phase, qint64 total)
{
    if (!isBuildingThread)
        return;
    current->phase = phase;
    current->total = total;
    doneInPhase = 0;
    // A new phase shows at once, once the delay is over.
    current->lastReportMs = -1;
    poll();
}

void advance(qint64 done)
{
    doneInPhase.fetch_add(done, std::memory_order_relaxed);
}

namespace {

// The Reporter and the Turn where they are due; a Turn's own events do not
// start another.
void callFrontEnd()
{
    State &state = *current;
    const qint64 now = state.sinceStart.elapsed();
    if (state.turn && !state.turning
        && (state.lastTurnMs < 0 || now - state.lastTurnMs >= TurnIntervalMs)) {
        state.turning = true;
        // Ends the turn however the front end's call leaves.
        struct TurnEnd
        {
            State &state;
            ~TurnEnd()
            {
                state.turning = false;
                state.lastTurnMs = state.sinceStart.elapsed();
            }
        } const turned{state};
        state.turn();
    }
    if (!state.reporter || now < state.delayMs
        || (state.lastReportMs >= 0 && now - state.lastReportMs < ReportIntervalMs))
        return;
    state.lastReportMs = now;
    state.reporter(state.phase, qMin(doneInPhase.load(std::memory_order_relaxed), state.total),
                   state.total);
}

} // namespace

void poll()
{
    if (isBuildingThread)
        callFrontEnd();
    // After the front end's turn, which is where a stop is asked.
    if (stopAsked.load(std::memory_order_relaxed))
        throw Stopped();
}

void stop()
{
    if (isBuildingThread)
        stopAsked.store(true, std::memory_order_relaxed);
}

bool onBuildingThread()
{
    return isBuildingThread;
}

QString line(Phase phase, qint64 done, qint64 total)
{
    const QLocale english(QLocale::English);
    const QString units = english.toString(total);
    QString what;
    switch (phase) {
    case Phase::Counting:
        what = QStringLiteral("Counting %1 characters").arg(units);
        break;
    case Phase::Ordering:
        what = QStringLiteral("Ordering %1 sequences").arg(units);
        break;
    case Phase::LayingOut:
        what = QStringLiteral("Laying out %1 sequences").arg(units);
        break;
    case Phase::Filling:
        what = QStringLiteral("Filling the table with %1 sequences").arg(units);
        break;
    case Phase::Writing:
        what = QStringLiteral("Writing %1 characters").arg(units);
        break;
    }
    const int percent = total > 0 ? int(done * 100 / total) : 0;
    return QStringLiteral("%1 \u2026 %2 %").arg(what).arg(percent);
}

} // namespace BuildProgress
