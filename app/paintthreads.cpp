// SPDX-License-Identifier: MIT
#include "paintthreads.h"

#include "memory/heapsettings.h"
#include "threads/parallel.h"

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace {

// Threads start within milliseconds; one that cannot start never will.
constexpr int StartTimeoutMs = 5000;

struct Gate
{
    QSemaphore begun;
    QSemaphore release;
};

// Holds its thread until every part has one, so that each takes a thread
// of its own. The gate is shared: a part that never began must find it
// still there, should its thread start after all.
class HoldingPart : public QRunnable
{
public:
    explicit HoldingPart(std::shared_ptr<Gate> gate)
        : m_gate(std::move(gate))
    {
    }
    void run() override
    {
        m_gate->begun.release();
        m_gate->release.acquire();
    }

private:
    std::shared_ptr<Gate> m_gate;
};

} // namespace

namespace PaintThreads {

void startAll()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    HeapSettings::shareOneArena();
    QThreadPool *const pool = QThreadPool::globalInstance();
    // The workers' stacks, and for the same reason: each is mapped whole as
    // its thread starts. A paint's part works a scanline at a time, on a
    // few kilobytes of it.
    pool->setStackSize(uint(Parallel::StackBytes));
    pool->setExpiryTimeout(-1);
    const int count = pool->maxThreadCount();
    const auto gate = std::make_shared<Gate>();
    for (int part = 0; part < count; ++part)
        pool->start(new HoldingPart(gate));
    gate->begun.tryAcquire(count, StartTimeoutMs);
    gate->release.release(count);
}

} // namespace PaintThreads
