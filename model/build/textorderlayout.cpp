// SPDX-License-Identifier: MIT
// Laying the steps out in text order: see steplayout.h.
#include "build/steplayout.h"

#include "build/layoutloops.h"
#include "build/runsort.h"
#include "memory/heapsettings.h"
#include "memory/memorywatch.h"
#include "threads/buildprogress.h"
#include "threads/parallel.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <utility>

namespace {

using LayoutLoops::inStretches;
using LayoutLoops::onWorkers;
using LayoutLoops::partsOnWorkers;
using LayoutLoops::sealRecord;

// Text order: a record's steps lie as their runs were first met; sorts
// them by follower, then seals the record.
bool sortAndSealRecord(Step *first, Step *end)
{
    if (end - first > 1)
        std::sort(first, end, [](const Step &a, const Step &b) { return a.follower < b.follower; });
    return sealRecord(first, end);
}

// Each record's size, and where its most frequent run leads (the run first
// met among equals): the record a walk most often goes to next. Reports
// share of every BuildProgress::StepUnits runs as done.
void measureRecords(const CountedRuns &counted, int records, qint64 share, std::vector<int> &sizes,
                    std::vector<int> &likeliest)
{
    const qint64 recordInts = qint64(records) * qint64(sizeof(int));
    MemoryWatch::allow(recordInts);
    sizes.assign(size_t(records), 0);
    MemoryWatch::allow(recordInts);
    likeliest.assign(size_t(records), NoRecord);
    MemoryWatch::allow(recordInts);
    std::vector<int> likeliestCount(size_t(records), 0);
    const std::vector<int> &recordOfRun = counted.recordOfRun;
    inStretches(int(counted.runs.size()), share, [&](int begin, int end) {
        for (int number = begin; number < end; ++number) {
            const CountedRun &run = counted.runs[size_t(number)];
            const int record = recordOfRun[size_t(number)];
            ++sizes[size_t(record)];
            if (run.count > likeliestCount[size_t(record)]) {
                likeliestCount[size_t(record)] = run.count;
                likeliest[size_t(record)] =
                        run.nextRun == NoRun ? NoRecord : recordOfRun[size_t(run.nextRun)];
            }
        }
    });
}

// Chains: from each record not placed yet, in the order their keys are
// first met, the records that most often follow one another, until one is
// placed already. Returns where each record's steps start. The caller has
// checked the room for chainBytes() (on the workers this runs beside
// another part, where a check would count for both).
qint64 chainBytes(qint64 records)
{
    // Where each record's steps start, and a bit a record placed.
    return records * qint64(sizeof(int)) + records / 8;
}

// firstSteps may come reserved, its pages faulted in.
template<typename Sizes>
std::vector<int> chainRecords(const Sizes &sizes, const std::vector<int> &likeliest,
                              std::vector<int> firstSteps = {})
{
    const size_t records = likeliest.size();
    firstSteps.clear();
    HeapSettings::resizeOnHugePages(firstSteps, records);
    std::vector<bool> placed(records, false);
    int step = 0;
    for (int start = 0; start < int(records); ++start) {
        for (int record = start; record != NoRecord && !placed[size_t(record)];
             record = likeliest[size_t(record)]) {
            placed[size_t(record)] = true;
            firstSteps[size_t(record)] = step;
            step += sizes[size_t(record)];
        }
    }
    return firstSteps;
}

// Text order on the workers: sorts each record's steps by follower and
// seals it, as layOutInTextOrder()'s serial loop does.
template<typename Sizes>
int sealInTextOrderOnWorkers(const std::vector<int> &firstSteps, const Sizes &sizes, int passes,
                             LaidOutSteps &laidOut)
{
    const auto recordCount = qint64(firstSteps.size());
    Step *const steps = laidOut.steps.data();
    const int parts = partsOnWorkers(recordCount);
    std::vector<int> singlesIn(size_t(parts), 0);
    onWorkers(recordCount, parts, passes, [&](int part, qint64 begin, qint64 end) {
        int singles = 0;
        qint64 done = 0;
        for (qint64 record = begin; record < end; ++record) {
            Step *first = steps + firstSteps[size_t(record)];
            Step *last = first + sizes[size_t(record)];
            singles += sortAndSealRecord(first, last) ? 1 : 0;
            done += last - first;
        }
        singlesIn[size_t(part)] = singles;
        return done;
    });
    return std::accumulate(singlesIn.begin(), singlesIn.end(), 0);
}

template<typename T>
using Atomics = std::unique_ptr<std::atomic<T>[]>;

// count atomics on huge pages, element i set to valueAt(i) on the workers,
// who share the faulting in of its pages; checked before they are made.
template<typename T, typename ValueAt>
Atomics<T> atomicsOnWorkers(qint64 count, const ValueAt &valueAt)
{
    MemoryWatch::allow(count * qint64(sizeof(std::atomic<T>)));
    Atomics<T> atomics(new std::atomic<T>[size_t(qMax<qint64>(1, count))]);
    HeapSettings::adviseHugePages(atomics.get(), size_t(count) * sizeof(std::atomic<T>));
    onWorkers(count, partsOnWorkers(count), 1, [&](int, qint64 begin, qint64 end) {
        for (qint64 i = begin; i < end; ++i)
            atomics[size_t(i)].store(T(valueAt(i)), std::memory_order_relaxed);
        return qint64(0);
    });
    return atomics;
}

// measureRecords() on the workers: sizes counted at once, and the likeliest
// run by the greatest count, then the least number, packed in one word
// that only grows.
void measureRecordsOnWorkers(const CountedRuns &counted, int records, int passes,
                             Atomics<int> &sizes, std::vector<int> &likeliest)
{
    const std::vector<CountedRun> &runs = counted.runs;
    const std::vector<int> &recordOfRun = counted.recordOfRun;
    const auto runCount = qint64(runs.size());
    sizes = atomicsOnWorkers<int>(records, [](qint64) { return 0; });
    const Atomics<quint64> best = atomicsOnWorkers<quint64>(records, [](qint64) { return 0; });
    onWorkers(runCount, partsOnWorkers(runCount), passes, [&](int, qint64 begin, qint64 end) {
        for (qint64 number = begin; number < end; ++number) {
            const int record = recordOfRun[size_t(number)];
            sizes[size_t(record)].fetch_add(1, std::memory_order_relaxed);
            const quint64 packed = quint64(runs[size_t(number)].count) << 32 | ~quint32(number);
            std::atomic<quint64> &recordBest = best[size_t(record)];
            quint64 seen = recordBest.load(std::memory_order_relaxed);
            while (packed > seen
                   && !recordBest.compare_exchange_weak(seen, packed, std::memory_order_relaxed)) {
            }
        }
        return end - begin;
    });
    MemoryWatch::allow(qint64(records) * qint64(sizeof(int)));
    Parallel::resizeOnHugePages(likeliest, size_t(records));
    onWorkers(records, partsOnWorkers(records), passes, [&](int, qint64 begin, qint64 end) {
        for (qint64 record = begin; record < end; ++record) {
            const int number = int(~quint32(best[size_t(record)].load(std::memory_order_relaxed)));
            const int nextRun = runs[size_t(number)].nextRun;
            likeliest[size_t(record)] = nextRun == NoRun ? NoRecord : recordOfRun[size_t(nextRun)];
        }
        return qint64(0);
    });
}

// layOutInTextOrder()'s steps on the workers; returns where each record's
// steps start. A record's steps go to its stretch in any order, each
// taking the next free step: sorting them by follower, which differs from
// step to step, gives the one order the serial loop gives.
std::vector<int> layOutInTextOrderOnWorkers(const QChar *units, int n, const CountedRuns &counted,
                                            int passes, LaidOutSteps &laidOut)
{
    const std::vector<CountedRun> &runs = counted.runs;
    const std::vector<int> &recordOfRun = counted.recordOfRun;
    const int recordCount = int(counted.keyPositions.size());
    const auto runCount = qint64(runs.size());
    Atomics<int> sizes;
    std::vector<int> likeliest;
    measureRecordsOnWorkers(counted, recordCount, passes, sizes, likeliest);
    // The steps' pages are faulted in on the workers; then the chains are
    // followed on one thread while another writes the steps: neither needs
    // the other. Both blocks are checked here, before two parts run at once.
    MemoryWatch::allow(chainBytes(recordCount));
    MemoryWatch::allow(runCount * StepBytes);
    Parallel::reserveFaultedIn(laidOut.steps, runs.size());
    std::vector<int> firstSteps;
    Parallel::reserveFaultedIn(firstSteps, size_t(recordCount));
    Parallel::forEach(2, [&](int part) {
        if (part == 0)
            firstSteps = chainRecords(sizes, likeliest, std::move(firstSteps));
        else
            HeapSettings::resizeOnHugePages(laidOut.steps, runs.size());
    });

    const int tailStep = laidOut.tailIsKey ? firstSteps[size_t(counted.tailRecord)] : TailStep;
    const Atomics<int> filled = atomicsOnWorkers<int>(
            recordCount, [&](qint64 record) { return firstSteps[size_t(record)]; });
    Step *const steps = laidOut.steps.data();
    onWorkers(runCount, partsOnWorkers(runCount), passes, [&](int, qint64 begin, qint64 end) {
        for (qint64 number = begin; number < end; ++number) {
            const CountedRun &run = runs[size_t(number)];
            const int step = filled[size_t(recordOfRun[size_t(number)])].fetch_add(
                    1, std::memory_order_relaxed);
            const int next = run.nextRun == NoRun
                    ? tailStep
                    : firstSteps[size_t(recordOfRun[size_t(run.nextRun)])];
            steps[step] = {run.count, next, units[run.firstPosition + n], 0};
        }
        return end - begin;
    });
    laidOut.singleFollowerRecords = sealInTextOrderOnWorkers(firstSteps, sizes, passes, laidOut);
    return firstSteps;
}

// layOutInTextOrder()'s steps on this thread, reporting share of every
// BuildProgress::StepUnits runs and records; returns where each
// record's steps start.
std::vector<int> layOutInTextOrderSerially(const QChar *units, int n, const CountedRuns &counted,
                                           qint64 share, LaidOutSteps &laidOut)
{
    const std::vector<CountedRun> &runs = counted.runs;
    const std::vector<int> &recordOfRun = counted.recordOfRun;
    const int recordCount = int(counted.keyPositions.size());
    std::vector<int> sizes;
    std::vector<int> likeliest;
    measureRecords(counted, recordCount, share, sizes, likeliest);
    MemoryWatch::allow(chainBytes(recordCount));
    std::vector<int> firstSteps = chainRecords(sizes, likeliest);

    const int tailStep = laidOut.tailIsKey ? firstSteps[size_t(counted.tailRecord)] : TailStep;
    // Runs are numbered as first met, so where the text does not repeat,
    // run after run goes to the next step and leads to the next record:
    // these reads and writes mostly go from one place to the next.
    MemoryWatch::allow(qint64(recordCount) * qint64(sizeof(int)));
    std::vector<int> filled = firstSteps;
    MemoryWatch::allow(qint64(runs.size()) * StepBytes);
    laidOut.steps.resize(runs.size());
    inStretches(int(runs.size()), share, [&](int begin, int end) {
        for (int number = begin; number < end; ++number) {
            const CountedRun &run = runs[size_t(number)];
            const int step = filled[size_t(recordOfRun[size_t(number)])]++;
            const int next = run.nextRun == NoRun
                    ? tailStep
                    : firstSteps[size_t(recordOfRun[size_t(run.nextRun)])];
            // The count stands in the running sum's place until the record is sealed.
            laidOut.steps[size_t(step)] = {run.count, next, units[run.firstPosition + n], 0};
        }
    });
    inStretches(recordCount, share, [&](int begin, int end) {
        for (int record = begin; record < end; ++record) {
            Step *first = laidOut.steps.data() + firstSteps[size_t(record)];
            Step *last = first + sizes[size_t(record)];
            laidOut.singleFollowerRecords += sortAndSealRecord(first, last) ? 1 : 0;
        }
    });
    return firstSteps;
}

} // namespace

LaidOutSteps layOutInTextOrder(const QString &text, int n, CountedRuns &counted,
                               TextOrderedRecords &records)
{
    const std::vector<CountedRun> &runs = counted.runs;
    const int recordCount = int(counted.keyPositions.size());
    BuildProgress::begin(BuildProgress::Phase::LayingOut, qint64(runs.size()));
    // Measured, filled, sorted and sealed.
    constexpr int passes = 3;
    constexpr qint64 share = BuildProgress::StepUnits / passes;
    // What the layout holds at its peak, before any of it: four ints a
    // record (sizes, likeliest, its count and the first steps, filled as a
    // copy; on the workers the count and its run take two) and a step a
    // run. Each block is checked again as it is made, since the room may
    // shrink meanwhile.
    MemoryWatch::allow(qint64(recordCount) * 4 * qint64(sizeof(int))
                       + qint64(runs.size()) * StepBytes);
    const QChar *units = text.constData();
    LaidOutSteps laidOut;
    laidOut.tailIsKey = counted.tailRecord != NoRecord;
    std::vector<int> firstSteps = ParallelSort::goesToWorkers(qint64(runs.size()))
            ? layOutInTextOrderOnWorkers(units, n, counted, passes, laidOut)
            : layOutInTextOrderSerially(units, n, counted, share, laidOut);
    records.keyPositions = std::move(counted.keyPositions);
    records.firstSteps = std::move(firstSteps);
    // Record 0, the key at position 0, starts the first chain.
    laidOut.firstStep = 0;
    return laidOut;
}

bool TextOrderedRecords::invariantsHold(const std::vector<bool> &isFirstStep) const
{
    if (firstSteps.size() != keyPositions.size() || keyPositions.empty()
        || keyPositions.front() != 0)
        return false;
    for (size_t record = 0; record < keyPositions.size(); ++record) {
        const int step = firstSteps[record];
        if ((record > 0 && keyPositions[record] <= keyPositions[record - 1]) || step < 0
            || size_t(step) >= isFirstStep.size() || !isFirstStep[size_t(step)])
            return false;
    }
    return true;
}
