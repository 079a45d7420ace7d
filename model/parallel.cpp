// SPDX-License-Identifier: MIT
#include "parallel.h"

#include "buildprogress.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

int threadCountSet = 0; // 0: none set
std::atomic<int> workersRunning{1};

// glibc gives each new thread an arena of its own, which reserves 64 MB of
// address space: under an address-space limit a dozen workers would take
// the room of the build. The workers allocate few and large blocks, so
// they share the one heap instead.
void shareOneArena()
{
#if defined(__GLIBC__)
    static const bool once = [] {
        mallopt(M_ARENA_MAX, 1);
        return true;
    }();
    Q_UNUSED(once);
#endif
}

} // namespace

namespace Parallel {

int threads()
{
    return threadCountSet > 0 ? threadCountSet : qMax(1, QThread::idealThreadCount());
}

ThreadCount::ThreadCount(int threads)
    : m_outer(threadCountSet)
{
    Q_ASSERT(threads >= 1);
    threadCountSet = threads;
}

ThreadCount::~ThreadCount()
{
    threadCountSet = m_outer;
}

int concurrentWorkers()
{
    return workersRunning.load(std::memory_order_relaxed);
}

namespace {

// One call's parts, which the workers take in turn.
struct Round
{
    Round(int parts, const std::function<void(int part)> &task)
        : parts(parts)
        , task(task)
    {
    }

    // Takes parts until none is left; the caller's thread reports progress
    // between its parts.
    void work(bool reportsProgress)
    {
        for (int part = nextPart++; part < parts && !stopping.load(); part = nextPart++) {
            try {
                task(part);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failing);
                if (!firstFailure)
                    firstFailure = std::current_exception();
                stopping = true;
            }
            if (reportsProgress)
                BuildProgress::poll();
        }
    }

    const int parts;
    const std::function<void(int part)> &task;
    std::atomic<int> nextPart{0};
    std::atomic<bool> stopping{false};
    std::mutex failing;
    std::exception_ptr firstFailure;
};

thread_local Team *innermostTeam = nullptr;

// A short wait in a loop that polls: it frees the core's shared units for
// its twin and costs a few dozen cycles.
void relax()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Rounds follow each other within microseconds while a build runs: the
// workers, and the caller once its parts are done, poll this many times
// before they sleep, which would take far longer to wake from.
constexpr int PollsBeforeSleep = 4000;

} // namespace

// Threads that wait for a round, each take its parts until none is left,
// and wait again: every round is begun by all of them, so that a round is
// over once each has finished it.
struct Team::Workers
{
    explicit Workers(int count)
    {
        threads.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<QThread> thread(QThread::create([this] { serve(); }));
            thread->setStackSize(uint(StackBytes));
            thread->start();
            // A thread that could not be made is neither running nor finished.
            if (thread->isRunning() || thread->isFinished())
                running.fetch_add(1, std::memory_order_relaxed);
            threads.push_back(std::move(thread));
        }
    }
    ~Workers()
    {
        {
            // Each worker says it is through under the lock: what it did
            // last happens before the members go, whatever QThread::wait()
            // orders.
            std::unique_lock<std::mutex> lock(mutex);
            quitting.store(true, std::memory_order_release);
            wake.notify_all();
            allExited.wait(lock, [&] { return exited == running.load(std::memory_order_relaxed); });
        }
        for (const auto &thread : threads)
            thread->wait();
    }

    void serve()
    {
        quint64 served = 0;
        for (;;) {
            quint64 now = generation.load(std::memory_order_acquire);
            for (int poll = 0; now == served && poll < PollsBeforeSleep
                 && !quitting.load(std::memory_order_acquire);
                 ++poll) {
                relax();
                now = generation.load(std::memory_order_acquire);
            }
            if (now == served) {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] {
                    return quitting.load(std::memory_order_acquire)
                            || generation.load(std::memory_order_acquire) != served;
                });
                now = generation.load(std::memory_order_acquire);
                if (now == served) { // quitting
                    ++exited;
                    allExited.notify_one();
                    return;
                }
            }
            served = now;
            round.load(std::memory_order_acquire)->work(false);
            if (finished.fetch_add(1, std::memory_order_acq_rel) + 1
                == running.load(std::memory_order_relaxed)) {
                const std::lock_guard<std::mutex> lock(mutex);
                allFinished.notify_one();
            }
        }
    }

    // Does a round with the workers, reporting progress meanwhile.
    void run(Round &current)
    {
        const int workers = running.load(std::memory_order_relaxed);
        round.store(&current, std::memory_order_relaxed);
        finished.store(0, std::memory_order_relaxed);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            generation.fetch_add(1, std::memory_order_release);
        }
        wake.notify_all();
        current.work(true);
        const auto allDone = [&] {
            return finished.load(std::memory_order_acquire) == workers;
        };
        for (int poll = 0; !allDone() && poll < PollsBeforeSleep; ++poll) {
            relax();
            if (poll % 256 == 255)
                BuildProgress::poll();
        }
        std::unique_lock<std::mutex> lock(mutex);
        while (!allDone()) {
            allFinished.wait_for(lock,
                                 std::chrono::milliseconds(BuildProgress::ReportIntervalMs / 2));
            lock.unlock();
            BuildProgress::poll();
            lock.lock();
        }
    }

    std::vector<std::unique_ptr<QThread>> threads;
    std::atomic<int> running{0};
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable allFinished;
    std::condition_variable allExited;
    int exited = 0; // under the mutex
    std::atomic<Round *> round{nullptr};
    std::atomic<quint64> generation{0};
    std::atomic<int> finished{0}; // the workers through the current round
    std::atomic<bool> quitting{false};
};

Team::Team()
    : m_outer(innermostTeam)
{
    innermostTeam = this;
}

Team::~Team()
{
    delete m_workers;
    innermostTeam = m_outer;
}

void forEach(int parts, const std::function<void(int part)> &task)
{
    if (parts <= 0)
        return;
    const int workers = qMin(parts, threads());
    if (workers == 1) {
        for (int part = 0; part < parts; ++part)
            task(part);
        return;
    }
    shareOneArena();

    // The caller is one of the workers.
    Round round(parts, task);
    std::unique_ptr<Team::Workers> ownWorkers;
    Team::Workers *pool = nullptr;
    // Teams nest: the outermost one's workers serve them all.
    Team *team = innermostTeam;
    while (team && team->m_outer)
        team = team->m_outer;
    if (team) {
        if (!team->m_workers)
            team->m_workers = new Team::Workers(threads() - 1);
        pool = team->m_workers;
    } else {
        ownWorkers = std::make_unique<Team::Workers>(workers - 1);
        pool = ownWorkers.get();
    }
    workersRunning = qMin(parts, pool->running.load(std::memory_order_relaxed) + 1);
    pool->run(round);
    workersRunning = 1;
    ownWorkers.reset();
    if (round.firstFailure)
        std::rethrow_exception(round.firstFailure);
}

} // namespace Parallel
