// SPDX-License-Identifier: MIT
#include "build/steplayout.h"

#include "build/runsort.h"
#include "memory/heapsettings.h"
#include "memory/memorywatch.h"
#include "threads/buildprogress.h"
#include "threads/parallel.h"
#include "threads/prefetch.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>

namespace {

// Adds share to the progress and lets the front end show it.
void report(qint64 share)
{
    BuildProgress::advance(share);
    BuildProgress::poll();
}

// Runs loop(begin, end) over [0, count) in stretches of BuildProgress::StepUnits,
// reporting share after each: the serial loops themselves call nothing
// more, so that they keep what they read in registers.
template<typename Loop>
void inStretches(int count, qint64 share, const Loop &loop)
{
    for (int begin = 0; begin < count; begin += BuildProgress::StepUnits) {
        loop(begin,
             count - begin > BuildProgress::StepUnits ? begin + BuildProgress::StepUnits : count);
        report(share);
    }
}

// The parts a loop over count units is cut into on the workers: blocks
// of about BuildProgress::StepUnits, at least four a worker, so that none waits long
// for the last.
int partsOnWorkers(qint64 count)
{
    return int(qMin<qint64>(
            count,
            qMax<qint64>(qint64(4) * Parallel::threads(), count / BuildProgress::StepUnits + 1)));
}

// Runs body(part, begin, end) on the workers over the parts stretches of
// [0, count). body returns the units it went through, of which 1/passes
// is added to the progress.
template<typename Body>
void onWorkers(qint64 count, int parts, int passes, const Body &body)
{
    Parallel::forEach(parts, [&](int part) {
        const qint64 done = body(part, Parallel::stretchBegin(part, parts, count),
                                 Parallel::stretchBegin(part + 1, parts, count));
        BuildProgress::advance(done / passes);
    });
}

// <0, 0 or >0 as the key at position sorts before, equal to or after the
// text's last n units.
int compareWithTail(const QString &text, int n, int position)
{
    const QChar *key = text.constData() + position;
    const QChar *tail = text.constData() + int(text.size()) - n;
    for (int i = 0; i < n; ++i) {
        if (key[i] != tail[i])
            return key[i] < tail[i] ? -1 : 1;
    }
    return 0;
}

// A record's steps hold their runs' counts in the running sums' place;
// turns them into running sums and gives each step the record's size.
// Returns whether the record has a single follower.
bool sealRecord(Step *first, Step *end)
{
    const int size = int(end - first);
    Q_ASSERT(size >= 1 && size <= 65536);
    int runningSum = 0;
    for (Step *step = first; step != end; ++step) {
        runningSum += step->runningSum;
        step->runningSum = runningSum;
        step->recordRunsLessOne = quint16(size - 1);
    }
    return size == 1;
}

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
    sizes.assign(size_t(records), 0);
    likeliest.assign(size_t(records), NoRecord);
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
// placed already. Returns where each record's steps start.
template<typename Sizes>
std::vector<int> chainRecords(const Sizes &sizes, const std::vector<int> &likeliest)
{
    const size_t records = likeliest.size();
    std::vector<int> firstSteps;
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

// How far ahead of a loop over the sorted runs what it reads at random
// is fetched: the text at a run's position, its record's entry.
constexpr qint64 RunsAhead = 16;

// The passes over the runs that laying out in key order takes after the
// sort: on the workers records found, records named, next steps, records
// sealed; serially the first two are one.
constexpr int KeyOrderPassesOnWorkers = 4;
constexpr int KeyOrderPasses = 3;

// Key order on the workers, after the sort: the steps in the runs' order,
// and the records, as layOutInKeyOrder()'s serial loops give them.
void layOutSortedOnWorkers(const QString &text, int n, const CountedRuns &counted,
                           KeyOrderedRecords &records, LaidOutSteps &laidOut)
{
    const QChar *units = text.constData();
    const CountedRun *runs = counted.runs.data();
    const int runCount = int(counted.runs.size());
    constexpr int passes = KeyOrderPassesOnWorkers;
    MemoryWatch::allow(qint64(runCount) * (StepBytes + qint64(sizeof(int))));
    std::vector<int> recordOfRun(size_t(runCount), 0);
    laidOut.steps.resize(size_t(runCount));
    Step *const steps = laidOut.steps.data();

    // A record begins where a run's key differs from the run's before it,
    // a stretch's first run compared with the last of the stretch before:
    // each such step is marked by a record size of 2 until it is sealed.
    // A run's record is named by the record's first step, known here for
    // all runs of a stretch but those before its first record begins.
    const int parts = partsOnWorkers(runCount);
    std::vector<int> recordsIn(size_t(parts), 0);
    std::vector<int> lastFirstIn(size_t(parts), -1);
    int *const recordOf = recordOfRun.data();
    onWorkers(runCount, parts, passes, [&](int part, qint64 begin, qint64 end) {
        int found = 0;
        int first = -1;
        for (qint64 place = begin; place < end; ++place) {
            if (place + RunsAhead < runCount) {
                const CountedRun &ahead = runs[place + RunsAhead];
                prefetch(units + ahead.firstPosition);
                prefetch(recordOf + ahead.run);
            }
            const CountedRun &run = runs[place];
            const int position = run.firstPosition;
            const bool isFirst = place == 0
                    || !std::equal(units + position, units + position + n,
                                   units + runs[place - 1].firstPosition);
            if (isFirst) {
                ++found;
                first = int(place);
            }
            if (first >= 0)
                recordOf[run.run] = first;
            steps[place] = {run.count, TailStep, units[position + n], quint16(isFirst ? 1 : 0)};
        }
        recordsIn[size_t(part)] = found;
        lastFirstIn[size_t(part)] = first;
        return end - begin;
    });
    // Each stretch's first record's number, and the first step of the
    // record it begins in (run 0 always begins one).
    std::vector<int> recordsBefore(size_t(parts), 0);
    std::vector<int> firstBefore(size_t(parts), 0);
    for (int part = 1; part < parts; ++part) {
        recordsBefore[size_t(part)] = recordsBefore[size_t(part) - 1] + recordsIn[size_t(part) - 1];
        const int last = lastFirstIn[size_t(part) - 1];
        firstBefore[size_t(part)] = last >= 0 ? last : firstBefore[size_t(part) - 1];
    }
    const int recordCount = recordsBefore.back() + recordsIn.back();
    Q_ASSERT(records.keyPositions.empty() && records.firstSteps.empty());
    MemoryWatch::resize(records.keyPositions, size_t(recordCount));
    MemoryWatch::resize(records.firstSteps, size_t(recordCount));
    onWorkers(runCount, parts, passes, [&](int part, qint64 begin, qint64 end) {
        int record = recordsBefore[size_t(part)] - 1;
        bool leading = true;
        for (qint64 place = begin; place < end; ++place) {
            const CountedRun &run = runs[place];
            if (steps[place].recordRunsLessOne != 0) {
                leading = false;
                ++record;
                records.keyPositions[size_t(record)] = run.firstPosition;
                records.firstSteps[size_t(record)] = int(place);
            } else if (leading) {
                recordOf[run.run] = firstBefore[size_t(part)];
            }
        }
        return end - begin;
    });
    records.stepsInKeyOrder = true;

    const int tailRecord = records.placeTail(text, n);
    laidOut.tailIsKey = tailRecord != NoRecord;
    const int tailStep = laidOut.tailIsKey ? records.firstSteps[size_t(tailRecord)] : TailStep;
    onWorkers(runCount, parts, passes, [&](int, qint64 begin, qint64 end) {
        for (qint64 place = begin; place < end; ++place) {
            if (place + RunsAhead < runCount && runs[place + RunsAhead].nextRun != NoRun)
                prefetch(recordOf + runs[place + RunsAhead].nextRun);
            const int nextRun = runs[place].nextRun;
            steps[place].next = nextRun == NoRun ? tailStep : recordOfRun[size_t(nextRun)];
        }
        return end - begin;
    });
    const int recordParts = partsOnWorkers(recordCount);
    std::vector<int> singlesIn(size_t(recordParts), 0);
    onWorkers(recordCount, recordParts, passes, [&](int part, qint64 begin, qint64 end) {
        const auto stepAt = [&](qint64 record) {
            return record < recordCount ? records.firstSteps[size_t(record)] : runCount;
        };
        int singles = 0;
        for (qint64 record = begin; record < end; ++record)
            singles += sealRecord(steps + stepAt(record), steps + stepAt(record + 1)) ? 1 : 0;
        singlesIn[size_t(part)] = singles;
        return qint64(stepAt(end) - stepAt(begin));
    });
    laidOut.singleFollowerRecords = std::accumulate(singlesIn.begin(), singlesIn.end(), 0);
    // Run 0 is the one at position 0.
    laidOut.firstStep = recordOfRun[0];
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
// who share the faulting in of its pages. The caller has checked the room.
template<typename T, typename ValueAt>
Atomics<T> atomicsOnWorkers(qint64 count, const ValueAt &valueAt)
{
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
    HeapSettings::resizeOnHugePages(likeliest, size_t(records));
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
    // The chains are followed on one thread while another faults in the
    // steps' pages: neither needs the other.
    std::vector<int> firstSteps;
    Parallel::forEach(2, [&](int part) {
        if (part == 0)
            firstSteps = chainRecords(sizes, likeliest);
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
// BuildProgress::StepUnits runs and records; returns where each record's steps start.
std::vector<int> layOutInTextOrderSerially(const QChar *units, int n, const CountedRuns &counted,
                                           qint64 share, LaidOutSteps &laidOut)
{
    const std::vector<CountedRun> &runs = counted.runs;
    const std::vector<int> &recordOfRun = counted.recordOfRun;
    const int recordCount = int(counted.keyPositions.size());
    std::vector<int> sizes;
    std::vector<int> likeliest;
    measureRecords(counted, recordCount, share, sizes, likeliest);
    std::vector<int> firstSteps = chainRecords(sizes, likeliest);

    const int tailStep = laidOut.tailIsKey ? firstSteps[size_t(counted.tailRecord)] : TailStep;
    // Runs are numbered as first met, so where the text does not repeat,
    // run after run goes to the next step and leads to the next record:
    // these reads and writes mostly go from one place to the next.
    std::vector<int> filled = firstSteps;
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

LaidOutSteps layOutInKeyOrder(const QString &text, int n, CountedRuns &counted,
                              KeyOrderedRecords &records)
{
    const QChar *units = text.constData();
    const int runCount = int(counted.runs.size());
    BuildProgress::begin(BuildProgress::Phase::Ordering, runCount);
    LaidOutSteps laidOut;
    if (ParallelSort::goesToWorkers(runCount)) {
        ParallelSort::sortRuns(counted.runs.begin(), counted.runs.end(), units, n + 1);
        BuildProgress::begin(BuildProgress::Phase::LayingOut, runCount);
        layOutSortedOnWorkers(text, n, counted, records, laidOut);
        return laidOut;
    }
    sortRuns(counted.runs.begin(), counted.runs.end(), 0, units, n + 1);
    BuildProgress::advance(runCount);
    BuildProgress::begin(BuildProgress::Phase::LayingOut, runCount);
    constexpr qint64 share = BuildProgress::StepUnits / KeyOrderPasses;

    // Runs that share their first n units form one record; in string order
    // they are neighbours, with their followers ascending. Each run's
    // record is named by the record's first step; the counts stand in the
    // running sums' place until the record is sealed.
    // The steps and each run's record; the records' arrays grow as found.
    MemoryWatch::allow(qint64(runCount) * (StepBytes + qint64(sizeof(int))));
    std::vector<int> recordOfRun(size_t(runCount), 0);
    laidOut.steps.reserve(size_t(runCount));
    inStretches(runCount, share, [&](int begin, int end) {
        for (int place = begin; place < end; ++place) {
            const CountedRun &run = counted.runs[size_t(place)];
            const int position = run.firstPosition;
            if (place == 0
                || !std::equal(units + position, units + position + n,
                               units + records.keyPositions.back())) {
                MemoryWatch::roomForOne(records.keyPositions);
                records.keyPositions.push_back(position);
                MemoryWatch::roomForOne(records.firstSteps);
                records.firstSteps.push_back(place);
            }
            recordOfRun[size_t(run.run)] = records.firstSteps.back();
            laidOut.steps.push_back({run.count, TailStep, units[position + n], 0});
        }
    });
    records.keyPositions.shrink_to_fit();
    records.firstSteps.shrink_to_fit();
    records.stepsInKeyOrder = true;

    const int tailRecord = records.placeTail(text, n);
    laidOut.tailIsKey = tailRecord != NoRecord;
    const int tailStep = laidOut.tailIsKey ? records.firstSteps[size_t(tailRecord)] : TailStep;
    inStretches(runCount, share, [&](int begin, int end) {
        for (int place = begin; place < end; ++place) {
            const int nextRun = counted.runs[size_t(place)].nextRun;
            laidOut.steps[size_t(place)].next =
                    nextRun == NoRun ? tailStep : recordOfRun[size_t(nextRun)];
        }
    });
    Step *const steps = laidOut.steps.data();
    inStretches(records.size(), share, [&](int begin, int end) {
        for (int record = begin; record < end; ++record) {
            const int first = records.firstSteps[size_t(record)];
            const int last =
                    record + 1 < records.size() ? records.firstSteps[size_t(record) + 1] : runCount;
            laidOut.singleFollowerRecords += sealRecord(steps + first, steps + last) ? 1 : 0;
        }
    });
    // Run 0 is the one at position 0.
    laidOut.firstStep = recordOfRun[0];
    return laidOut;
}

LaidOutSteps layOutInTextOrder(const QString &text, int n, CountedRuns &counted,
                               TextOrderedRecords &records)
{
    const std::vector<CountedRun> &runs = counted.runs;
    const int recordCount = int(counted.keyPositions.size());
    BuildProgress::begin(BuildProgress::Phase::LayingOut, qint64(runs.size()));
    // Measured, filled, sorted and sealed.
    constexpr int passes = 3;
    constexpr qint64 share = BuildProgress::StepUnits / passes;
    // Four ints a record (sizes, likeliest, its count and the first steps,
    // filled as a copy; on the workers the count and its run take two) and
    // a step a run.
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

KeyOrderedRecords orderKeys(const QString &text, int n, const TextOrderedRecords &records)
{
    const QChar *units = text.constData();
    const size_t recordCount = records.keyPositions.size();
    BuildProgress::begin(BuildProgress::Phase::Ordering, qint64(recordCount));
    // The keys sort as the runs do, each a run of n units that knows its
    // record's number; then two ints a key.
    MemoryWatch::allow(qint64(recordCount) * (CountedRunBytes + 2 * qint64(sizeof(int))));
    std::vector<CountedRun> keys(recordCount);
    KeyOrderedRecords ordered;
    if (ParallelSort::goesToWorkers(qint64(recordCount))) {
        const int parts = partsOnWorkers(qint64(recordCount));
        // The sort counts the progress; these passes are short beside it.
        onWorkers(qint64(recordCount), parts, 1, [&](int, qint64 begin, qint64 end) {
            for (qint64 record = begin; record < end; ++record) {
                CountedRun &key = keys[size_t(record)];
                key.firstPosition = records.keyPositions[size_t(record)];
                key.pack(units + key.firstPosition, n);
                key.run = int(record);
            }
            return qint64(0);
        });
        ParallelSort::sortRuns(keys.begin(), keys.end(), units, n);
        ordered.keyPositions.resize(recordCount);
        ordered.firstSteps.resize(recordCount);
        onWorkers(qint64(recordCount), parts, 1, [&](int, qint64 begin, qint64 end) {
            for (qint64 place = begin; place < end; ++place) {
                const CountedRun &key = keys[size_t(place)];
                ordered.keyPositions[size_t(place)] = key.firstPosition;
                ordered.firstSteps[size_t(place)] = records.firstSteps[size_t(key.run)];
            }
            return qint64(0);
        });
        ordered.placeTail(text, n);
        return ordered;
    }
    inStretches(int(recordCount), 0, [&](int begin, int end) {
        for (int record = begin; record < end; ++record) {
            CountedRun &key = keys[size_t(record)];
            key.firstPosition = records.keyPositions[size_t(record)];
            key.pack(units + key.firstPosition, n);
            key.run = record;
        }
    });
    sortRuns(keys.begin(), keys.end(), 0, units, n);
    BuildProgress::advance(qint64(recordCount));
    ordered.keyPositions.reserve(recordCount);
    ordered.firstSteps.reserve(recordCount);
    for (const CountedRun &key : keys) {
        ordered.keyPositions.push_back(key.firstPosition);
        ordered.firstSteps.push_back(records.firstSteps[size_t(key.run)]);
    }
    ordered.placeTail(text, n);
    return ordered;
}

int KeyOrderedRecords::placeTail(const QString &text, int n)
{
    int low = 0;
    int high = size();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (compareWithTail(text, n, keyPositions[size_t(middle)]) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    tailPlace = low;
    return low < size() && compareWithTail(text, n, keyPositions[size_t(low)]) == 0 ? low
                                                                                    : NoRecord;
}

std::vector<bool> LaidOutSteps::firstStepFlags() const
{
    std::vector<bool> isFirstStep(steps.size(), false);
    for (size_t first = 0; first < steps.size(); first += size_t(steps[first].recordRuns()))
        isFirstStep[first] = true;
    return isFirstStep;
}

bool LaidOutSteps::invariantsHold(int records, int positions) const
{
    const int runs = int(steps.size());
    qint64 totals = 0;
    int counted = 0;
    for (int first = 0; first < runs; ++counted) {
        const int end = first + steps[size_t(first)].recordRuns();
        if (end > runs || steps[size_t(first)].runningSum < 1)
            return false;
        for (int run = first + 1; run < end; ++run) {
            const Step &step = steps[size_t(run)];
            const Step &before = steps[size_t(run) - 1];
            if (step.recordRuns() != end - first || step.runningSum <= before.runningSum
                || step.follower <= before.follower)
                return false;
        }
        totals += steps[size_t(end) - 1].runningSum;
        first = end;
    }
    if (counted != records || totals != positions)
        return false;
    const std::vector<bool> isFirstStep = firstStepFlags();
    const auto isFirst = [&](int step) {
        return step >= 0 && step < runs && isFirstStep[size_t(step)];
    };
    for (const Step &step : steps) {
        if (step.next == TailStep ? tailIsKey : !isFirst(step.next))
            return false;
    }
    return isFirst(firstStep);
}

bool KeyOrderedRecords::invariantsHold(const QString &text, int n,
                                       const std::vector<bool> &isFirstStep) const
{
    if (firstSteps.size() != keyPositions.size() || tailPlace < 0 || tailPlace > size())
        return false;
    const QChar *units = text.constData();
    for (int record = 0; record < size(); ++record) {
        const int step = firstSteps[size_t(record)];
        if (step < 0 || size_t(step) >= isFirstStep.size() || !isFirstStep[size_t(step)])
            return false;
        if (record == 0)
            continue;
        const QChar *previous = units + keyPositions[size_t(record) - 1];
        const QChar *key = units + keyPositions[size_t(record)];
        if ((stepsInKeyOrder && step <= firstSteps[size_t(record) - 1])
            || !std::lexicographical_compare(previous, previous + n, key, key + n))
            return false;
    }
    const auto before = [&](int record) {
        return compareWithTail(text, n, keyPositions[size_t(record)]) < 0;
    };
    return (tailPlace == 0 || before(tailPlace - 1)) && (tailPlace == size() || !before(tailPlace));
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
