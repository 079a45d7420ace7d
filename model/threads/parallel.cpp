// SPDX-License-Identifier: MIT
#include "threads/parallel.h"

#include "memory/heapsettings.h"
#include "memory/memorywatch.h"
#include "threads/buildprogress.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#if defined(Q_OS_LINUX)
#include <sched.h>
#endif

namespace {

int threadCountSet = 0; // 0: none set

// The processors this process may run on: a cpuset, as in a container, or
// taskset, narrows them below those the machine has, which Qt 5 counts.
int processorsAllowed()
{
    int count = QThread::idealThreadCount();
#if defined(Q_OS_LINUX)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        count = qMin(count, CPU_COUNT(&allowed));
#endif
    return qMax(1, count);
}

} // namespace

namespace Parallel {

int threads()
{
    return threadCountSet > 0 ? threadCountSet : processorsAllowed();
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

namespace {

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

// Threads that wait for a round, take its parts until none is left, and
// wait again. A round is over when its parts are done, not when every
// worker has seen it: on a busy machine a worker may wake long after.
//
// A part is claimed from one word, the round's part count beside the next
// part: a claim below the count is a part of the round then current, and
// one at or past it claims nothing. The caller begins a round only once
// the last one's parts are done, so no claim outlives its round.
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

    // A claim's next part is below 2^31 + the claimants, within its bits.
    static constexpr int PartBits = 32;

    // Takes parts of the current round until none is left; the caller's
    // thread reports progress between its parts.
    void work(bool reportsProgress)
    {
        for (;;) {
            const quint64 claim = nextClaim.fetch_add(1, std::memory_order_acq_rel);
            const int parts = int(claim >> PartBits);
            const auto part = int(claim & ((quint64(1) << PartBits) - 1));
            if (part >= parts)
                return;
            if (!stopping.load(std::memory_order_relaxed)) {
                try {
                    (*task)(part);
                } catch (...) {
                    fail(std::current_exception());
                }
            }
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == parts) {
                const std::lock_guard<std::mutex> lock(mutex);
                allDone.notify_one();
            }
            if (reportsProgress)
                pollProgress();
        }
    }

    // The parts not begun are skipped once one fails, and the round's
    // first failure is thrown when the parts begun are done.
    void fail(std::exception_ptr failure)
    {
        const std::lock_guard<std::mutex> lock(failing);
        if (!firstFailure)
            firstFailure = std::move(failure);
        stopping.store(true, std::memory_order_relaxed);
    }

    // A stop asked at the caller's poll fails the round as a part would:
    // the parts under way still use what the caller holds.
    void pollProgress()
    {
        try {
            BuildProgress::poll();
        } catch (...) {
            fail(std::current_exception());
        }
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
            work(false);
        }
    }

    // Does a round of parts with the workers, reporting progress
    // meanwhile; returns the first exception a part threw.
    std::exception_ptr run(int parts, const std::function<void(int part)> &current)
    {
        Q_ASSERT(parts > 0);
        task = &current;
        done.store(0, std::memory_order_relaxed);
        stopping.store(false, std::memory_order_relaxed);
        firstFailure = nullptr;
        nextClaim.store(quint64(parts) << PartBits, std::memory_order_release);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            generation.fetch_add(1, std::memory_order_release);
        }
        wake.notify_all();
        work(true);
        const auto allPartsDone = [&] {
            return done.load(std::memory_order_acquire) == parts;
        };
        for (int poll = 0; !allPartsDone() && poll < PollsBeforeSleep; ++poll) {
            relax();
            if (poll % 256 == 255)
                pollProgress();
        }
        std::unique_lock<std::mutex> lock(mutex);
        while (!allPartsDone()) {
            allDone.wait_for(lock, std::chrono::milliseconds(BuildProgress::TurnIntervalMs));
            lock.unlock();
            pollProgress();
            lock.lock();
        }
        lock.unlock();
        const std::lock_guard<std::mutex> failed(failing);
        return firstFailure;
    }

    std::vector<std::unique_ptr<QThread>> threads;
    std::atomic<int> running{0};
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable allDone;
    std::condition_variable allExited;
    int exited = 0; // under the mutex
    std::atomic<quint64> generation{0};
    std::atomic<bool> quitting{false};

    // The current round.
    std::atomic<quint64> nextClaim{0}; // its part count, then the next part
    const std::function<void(int part)> *task = nullptr;
    std::atomic<int> done{0};
    std::atomic<bool> stopping{false};
    std::mutex failing;
    std::exception_ptr firstFailure;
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
    HeapSettings::shareOneArena();

    // The caller is one of the workers.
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
    MemoryWatch::setConcurrentWorkers(
            qMin(parts, pool->running.load(std::memory_order_relaxed) + 1));
    const std::exception_ptr failure = pool->run(parts, task);
    MemoryWatch::setConcurrentWorkers(1);
    ownWorkers.reset();
    if (failure)
        std::rethrow_exception(failure);
}

void faultInOnWorkers(const void *begin, std::size_t bytes)
{
    if (bytes < FaultInBelow || threads() == 1)
        return;
    // Stretches of whole huge pages, so that no two parts fault the same;
    // the first also takes the part page before the first whole one.
    constexpr std::size_t PageBytes = std::size_t(2) << 20;
    const char *const first = static_cast<const char *>(begin);
    const char *const end = first + bytes;
    const std::size_t lead = (PageBytes - std::uintptr_t(first) % PageBytes) % PageBytes;
    const char *const firstPage = first + lead;
    const auto pages = qint64((bytes - lead + PageBytes - 1) / PageBytes);
    const int parts = int(qMin(pages, qint64(4) * threads()));
    const auto pageAt = [&](int part) {
        return firstPage + std::size_t(stretchBegin(part, parts, pages)) * PageBytes;
    };
    forEach(parts, [&](int part) {
        const char *const from = part == 0 ? first : pageAt(part);
        const char *const to = part + 1 == parts ? end : pageAt(part + 1);
        Q_ASSERT(from < to && to <= end);
        HeapSettings::populatePages(from, std::size_t(to - from));
    });
}

Beside::Beside(std::function<void()> task)
    : m_task(std::move(task))
{
    if (threads() == 1)
        return;
    HeapSettings::shareOneArena();
    m_thread.reset(QThread::create([this] {
        try {
            m_task();
        } catch (...) {
            m_failure = std::current_exception();
        }
        m_done.store(true, std::memory_order_release);
    }));
    m_thread->setStackSize(uint(StackBytes));
    m_thread->start();
    // A thread that could not be made is neither running nor finished.
    if (!m_thread->isRunning() && !m_thread->isFinished())
        m_thread.reset();
}

Beside::~Beside()
{
    // Only while another exception unwinds does the task still run here: a
    // stop asked meanwhile adds nothing to it.
    try {
        wait();
    } catch (const BuildProgress::Stopped &) {
    }
}

void waitReporting(QThread &thread, const std::atomic<bool> &done)
{
    std::exception_ptr stopped;
    while (!thread.wait(BuildProgress::TurnIntervalMs)) {
        try {
            BuildProgress::poll();
        } catch (...) {
            if (!stopped)
                stopped = std::current_exception();
        }
    }
    done.load(std::memory_order_acquire);
    if (stopped)
        std::rethrow_exception(stopped);
}

void Beside::wait()
{
    if (!m_thread)
        return;
    const std::unique_ptr<QThread> thread = std::move(m_thread);
    waitReporting(*thread, m_done);
}

void Beside::join()
{
    if (m_thread) {
        wait();
    } else if (m_task) {
        m_task();
    }
    m_task = nullptr;
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}

} // namespace Parallel
