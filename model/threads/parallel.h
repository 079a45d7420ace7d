// SPDX-License-Identifier: MIT
#ifndef PARALLEL_H
#define PARALLEL_H

#include "memory/heapsettings.h"

#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

// The worker threads of a build. The thread that asks takes parts too, and
// between them and while it waits for the rest it only polls the build's
// progress (see buildprogress.h), where a window may take its turn: a
// part's work never touches widgets. A stop asked there ends the work as
// a part's exception does.
namespace Parallel {

// What each worker's stack is given: the parts recurse a few dozen frames
// at most, and the largest builds ran on a sixteenth of it. Each is mapped
// whole as its thread starts, so that a bigger one would take address
// space a short limit may lack. The memory checks count it for each worker
// in address space, and what the parts can touch of it, with the thread's
// own blocks, in resident memory.
constexpr qint64 StackBytes = qint64(256) << 10;
constexpr qint64 StackTouchedBytes = qint64(64) << 10;

// Below this many elements (positions to count, runs to sort or lay out,
// keys to order) a build's loop runs on the calling thread alone: starting
// the workers and handing them their parts costs more than they save.
constexpr qint64 SerialBelow = qint64(1) << 16;

// The workers a build may use: QThread::idealThreadCount(), at most the
// processors the process may run on, or what a ThreadCount scope sets. 1
// means the serial build, on the caller's thread.
int threads();

// Sets threads() while it lives: the benchmark's rows and the tests that
// run the threaded build against the serial one.
class ThreadCount
{
public:
    explicit ThreadCount(int threads);
    ~ThreadCount();
    ThreadCount(const ThreadCount &) = delete;
    ThreadCount &operator=(const ThreadCount &) = delete;

private:
    int m_outer;
};

// Runs task(part) for every part in [0, parts) on min(parts, threads())
// workers, the caller one of them, each taking the next part not taken;
// returns when all are done; meanwhile
// MemoryWatch::concurrentWorkers() says how many run. When a part throws, the parts not begun are
// skipped and the first exception is thrown here once the parts begun are
// done, and so is a stop asked at the caller's polls. Inside a Team, the
// team's workers take the parts; otherwise workers are started for the
// call and stopped after it.
void forEach(int parts, const std::function<void(int part)> &task);

// Below this many bytes faultInOnWorkers() leaves the pages to the first
// write: a few faults cost less than starting the workers.
constexpr std::size_t FaultInBelow = std::size_t(8) << 20;

// Faults in the pages of [begin, begin + bytes), which the caller writes
// next, on the workers, each a stretch of whole 2 MiB pages, so that the
// kernel zeroes them on every core rather than at the caller's first
// writes one after another. The caller has checked the block. Not from a
// part of forEach().
void faultInOnWorkers(const void *begin, std::size_t bytes);

// Reserves count elements of array on huge pages, the pages of the
// elements past its size up to count faulted in on the workers: a resize
// to count then only writes them.
template<typename T>
void reserveFaultedIn(std::vector<T> &array, std::size_t count)
{
    array.reserve(count);
    HeapSettings::adviseHugePages(array.data(), array.capacity() * sizeof(T));
    if (count > array.size())
        faultInOnWorkers(array.data() + array.size(), (count - array.size()) * sizeof(T));
}

// HeapSettings::resizeOnHugePages(), the new pages faulted in on the
// workers.
template<typename T>
void resizeOnHugePages(std::vector<T> &array, std::size_t count)
{
    reserveFaultedIn(array, count);
    array.resize(count);
}

// Keeps threads() - 1 workers waiting while it lives, for the calls of
// forEach() on the thread that made it: a build that calls it hundreds of
// times starts its workers once. The workers start with the first call
// and stop when the team goes; a team made inside another uses the outer
// one's.
class Team
{
public:
    Team();
    ~Team();
    Team(const Team &) = delete;
    Team &operator=(const Team &) = delete;

private:
    struct Workers;
    friend void forEach(int parts, const std::function<void(int part)> &task);
    Workers *m_workers = nullptr;
    Team *m_outer;
};

// Waits for thread to finish, reporting the build's progress meanwhile;
// then reads done, which the thread set last, with acquire: QThread::wait()
// orders the thread's work before the caller's through Qt's own wait
// condition, which ThreadSanitizer cannot see, and the flag says the same
// in a way it can. A thread never started counts as finished at once. A
// stop asked meanwhile is thrown once the thread is done.
void waitReporting(QThread &thread, const std::atomic<bool> &done);

// Runs a task on a thread of its own while the caller goes on, on the one
// heap the workers share; join() waits for it and throws what it threw.
// With one thread, or where no thread can be made, join() runs the task.
class Beside
{
public:
    explicit Beside(std::function<void()> task);
    // Waits for the task, dropping what it threw, and a stop asked
    // meanwhile: join() is the way to see.
    ~Beside();
    Beside(const Beside &) = delete;
    Beside &operator=(const Beside &) = delete;

    void join();

private:
    void wait();

    std::function<void()> m_task;
    std::unique_ptr<QThread> m_thread;
    std::exception_ptr m_failure;
    std::atomic<bool> m_done{false};
};

// Where stretch part of parts begins when [0, count) is cut into parts
// stretches of nearly equal size; stretchBegin(parts, ...) is count.
constexpr qint64 stretchBegin(int part, int parts, qint64 count)
{
    return count / parts * part + qMin<qint64>(part, count % parts);
}

} // namespace Parallel

#endif // PARALLEL_H
