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

    std::atomic<int> nextPart{0};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable allStopped;
    int stopped = 0;
    std::exception_ptr firstFailure;
    const auto work = [&] {
        for (int part = nextPart++; part < parts && !stopping.load(); part = nextPart++) {
            try {
                task(part);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mutex);
                if (!firstFailure)
                    firstFailure = std::current_exception();
                stopping = true;
            }
        }
        const std::lock_guard<std::mutex> lock(mutex);
        ++stopped;
        allStopped.notify_one();
    };

    workersRunning = workers;
    std::vector<std::unique_ptr<QThread>> started;
    started.reserve(size_t(workers));
    int running = 0;
    for (int i = 0; i < workers; ++i) {
        std::unique_ptr<QThread> thread(QThread::create(work));
        thread->setStackSize(uint(StackBytes));
        thread->start();
        // A thread that could not be made is neither running nor finished.
        running += thread->isRunning() || thread->isFinished() ? 1 : 0;
        started.push_back(std::move(thread));
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (stopped < running) {
            allStopped.wait_for(lock,
                                std::chrono::milliseconds(BuildProgress::ReportIntervalMs / 2));
            lock.unlock();
            BuildProgress::poll();
            lock.lock();
        }
    }
    for (const auto &thread : started)
        thread->wait();
    workersRunning = 1;
    if (firstFailure)
        std::rethrow_exception(firstFailure);
    // The parts of threads that could not be made.
    for (int part = nextPart++; part < parts; part = nextPart++)
        task(part);
}

} // namespace Parallel
