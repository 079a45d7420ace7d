// SPDX-License-Identifier: MIT
#ifndef BUILDPROGRESS_H
#define BUILDPROGRESS_H

#include <QString>
#include <QtGlobal>

#include <exception>
#include <functional>

// Where a long build is, for a front end to show, and where it can be
// stopped. The thread that builds (the one that made the Scope) names each
// phase as it begins and polls; any thread, workers included, adds what it
// has done. A Reporter is called only from poll(), on the building thread,
// once the build has run for the Scope's delay, and then at most every
// ReportInterval; a Turn from the build's start, at most every
// TurnInterval. Once stop() is asked, poll() throws Stopped on any thread.
namespace BuildProgress {

enum class Phase { Counting, Ordering, LayingOut, Filling, Writing };

constexpr int ReportIntervalMs = 100;

// The long loops of a build (counting, laying out, filling, writing) add
// their progress every StepUnits units: a power of two, so that a mask
// tells when, and enough units that adding and polling cost nothing beside
// the loop's work.
constexpr int StepUnits = 1 << 16;

// done of total units of phase; unit: what the phase goes through, for
// the line ("characters", "sequences").
using Reporter = std::function<void(Phase phase, qint64 done, qint64 total)>;

constexpr int DefaultDelayMs = 1000;

// A front end's turn while the build runs: a window handles its events
// there, painting and all, and may ask for a stop. Often enough for a
// resize to be painted within a frame or two.
using Turn = std::function<void()>;
constexpr int TurnIntervalMs = 10;

class Scope
{
public:
    explicit Scope(Reporter reporter, int delayMs = DefaultDelayMs, Turn turn = {});
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

// Sets the delay of every Scope made while it lives, whatever the Scope
// asks: tests see a short build's progress at once.
class Delay
{
public:
    explicit Delay(int delayMs);
    ~Delay();
    Delay(const Delay &) = delete;
    Delay &operator=(const Delay &) = delete;

private:
    int m_outer;
};

// Outside a Scope, or off its thread, begin() does nothing, poll() only
// throws once stop() was asked, and advance() only counts.
void begin(Phase phase, qint64 total);
void advance(qint64 done);
void poll();

// What poll() throws once a stop is asked: the build unwinds as from a
// shortage and leaves nothing built; its workers finish the part they are
// in and take no other.
class Stopped : public std::exception
{
public:
    const char *what() const noexcept override { return "the build was stopped"; }
};

// Asks the current build to stop at its next poll: from the building
// thread, in a Turn or a Reporter; elsewhere it does nothing.
void stop();

// Whether this thread made the Scope that is current.
bool onBuildingThread();

// "Counting 5,242,719 characters … 40 %": the line both front ends show.
QString line(Phase phase, qint64 done, qint64 total);

} // namespace BuildProgress

#endif // BUILDPROGRESS_H
