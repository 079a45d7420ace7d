// SPDX-License-Identifier: MIT
#include "build/runcounting.h"

#include "build/runhashtable.h"
#include "build/runnumbering.h"
#include "memory/heapsettings.h"
#include "memory/memorywatch.h"
#include "memory/processroom.h"
#include "threads/buildprogress.h"
#include "threads/parallel.h"
#include "threads/prefetch.h"

#include <algorithm>
#include <memory>

namespace {

// Reserves count elements of array on huge pages where the system has
// them: the arrays reserved whole are touched page by page as they fill.
template<typename T>
void reserveWhole(std::vector<T> &array, size_t count)
{
    MemoryWatch::reserve(array, count);
    HeapSettings::adviseHugePages(array.data(), array.capacity() * sizeof(T));
}

// Key order: each new run is packed for sorting; no record is looked for.
class PackingRuns
{
public:
    PackingRuns(const QChar *units, int n, CountedRuns &)
        : m_units(units)
        , m_n(n)
    {
    }
    static constexpr qint64 BytesPerPosition = 0;
    void reserveWhole(size_t, bool) const { }
    void hashed(int, quint64, int, RollingHash::Finish) const { }
    void begin(int) const { }
    void newRun(CountedRun &run, int) const { run.pack(m_units + run.firstPosition, m_n + 1); }
    void end(int, int, bool, RollingHash::Finish) const { }

private:
    const QChar *m_units;
    int m_n;
};

// Text order: each new run's record is found as it is met, and numbered
// when its key is new; nothing is packed, since nothing is sorted.
class FindingRecords
{
public:
    FindingRecords(const QChar *units, int n, CountedRuns &counted)
        : m_units(units)
        , m_n(n)
        , m_counted(counted)
    {
    }
    static constexpr qint64 BytesPerPosition = RecordOfRunBytes;
    void reserveWhole(size_t positions, bool checksTouch)
    {
        m_checksTouch = checksTouch;
        if (checksTouch)
            m_counted.recordOfRun.reserve(positions);
        else
            ::reserveWhole(m_counted.recordOfRun, positions);
    }
    // The key's own hash from the run's, without hashing it again.
    void hashed(int position, quint64 rollingHash, int slot, RollingHash::Finish finish)
    {
        const quint64 keyHash = RollingHash::withoutLast(rollingHash, m_units[position + m_n]);
        m_keyHashesAhead[slot] = finish(keyHash);
        if (m_keys.isLarge())
            m_keys.prefetch(m_keyHashesAhead[slot]);
    }
    // Taken before the slot is hashed ahead again.
    void begin(int slot) { m_keyHash = m_keyHashesAhead[slot]; }
    // keySharer: where the previous run was met before, the run that
    // followed it there, whose key this run's is; otherwise NoRun, and the
    // key is looked up, and is new when not found.
    void newRun(const CountedRun &run, int keySharer)
    {
        if (m_checksTouch)
            MemoryWatch::touching(m_counted.recordOfRun);
        MemoryWatch::roomForOne(m_counted.recordOfRun);
        m_counted.recordOfRun.push_back(keySharer != NoRun
                                                ? m_counted.recordOfRun[size_t(keySharer)]
                                                : record(m_keyHash, run.firstPosition));
    }
    // The tail is the key that follows the last run, found as above.
    void end(int tail, int lastRun, bool lastIsNew, RollingHash::Finish finish)
    {
        if (!lastIsNew) {
            const int sharer = m_counted.runs[size_t(lastRun)].nextRun;
            m_counted.tailRecord = m_counted.recordOfRun[size_t(sharer)];
            return;
        }
        const quint64 keyHash = RollingHash::polynomialOf(m_units + tail, m_n);
        const int found = m_keys.find(finish(keyHash),
                                      [&](int candidate) { return sameKey(candidate, tail); });
        m_counted.tailRecord = found == RunHashTable::NotFound ? NoRecord : found;
    }

private:
    bool sameKey(int record, int position) const
    {
        return sameUnits(m_units + m_counted.keyPositions[size_t(record)], m_units + position, m_n);
    }
    int record(quint32 keyHash, int position)
    {
        const int found =
                m_keys.find(keyHash, [&](int candidate) { return sameKey(candidate, position); });
        if (found != RunHashTable::NotFound)
            return found;
        const int added = int(m_counted.keyPositions.size());
        m_keys.insert(keyHash, added);
        MemoryWatch::roomForOne(m_counted.keyPositions);
        m_counted.keyPositions.push_back(position);
        return added;
    }
    const QChar *m_units;
    int m_n;
    CountedRuns &m_counted;
    RunHashTable m_keys;
    quint32 m_keyHashesAhead[RunHashTable::Lookahead] = {};
    quint32 m_keyHash = 0;
    bool m_checksTouch = false;
};

} // namespace

namespace {

// The one counting loop, for either way of keeping records. Its length is
// the prefetch staging's: a lookup's three dependent reads, kept in one
// loop so that each stage's fetch lands while the loop goes on.
template<typename Records>
CountedRuns countRunsKeeping(const QString &text, int n, RollingHash::Finish finish)
{
    const QChar *units = text.constData();
    const int runLength = n + 1;
    const int positions = int(text.size()) - n;
    Q_ASSERT(positions >= 1);
    CountedRuns counted;
    Records records(units, n, counted);
    RollingHash::Polynomial polynomial(units, runLength, 0);
    quint32 hashesAhead[RunHashTable::Lookahead];
    RunHashTable numbers;
    int hashedPosition = 0; // the position the polynomial stands at
    const auto hashAhead = [&](int position) {
        if (position > hashedPosition) {
            polynomial.next();
            hashedPosition = position;
        }
        const quint64 rollingHash = polynomial.value();
        const quint32 hash = finish(rollingHash);
        hashesAhead[position % RunHashTable::Lookahead] = hash;
        if (numbers.isLarge())
            numbers.prefetch(hash);
        records.hashed(position, rollingHash, position % RunHashTable::Lookahead, finish);
    };
    for (int position = 0; position < qMin(RunHashTable::Lookahead, positions); ++position)
        hashAhead(position);

    // The arrays grow as runs are found, each growth checked against the
    // room first: a text of few runs takes little, however long. Where even
    // a run at every position fits, they are reserved whole instead; where
    // only the pages are short, too, and the pages are checked as written.
    std::vector<CountedRun> &runs = counted.runs;
    const bool wholeAhead = MemoryWatch::reservesWhole();
    const bool checksTouch = !wholeAhead
            && MemoryWatch::reservesAddressSpaceOnly(
                    qint64(positions) * (CountedRunBytes + Records::BytesPerPosition));
    if (checksTouch) {
        runs.reserve(size_t(positions));
        records.reserveWhole(size_t(positions), true);
    } else if (wholeAhead) {
        reserveWhole(runs, size_t(positions));
        records.reserveWhole(size_t(positions), false);
    }
    const auto isRunAt = [&](int run, int position) {
        return sameUnits(units + runs[size_t(run)].firstPosition, units + position, runLength);
    };
    int previousRun = NoRun;
    bool previousIsNew = false;
    // A lookup's three dependent reads (slot, run, text) are fetched in
    // stages: the slot 16 positions ahead, the run it names 8 ahead, the
    // run's units 4 ahead.
    const auto candidateAhead = [&](int position) {
        return numbers.find(hashesAhead[position % RunHashTable::Lookahead],
                            [](int) { return true; });
    };
    BuildProgress::begin(BuildProgress::Phase::Counting, positions);
    for (int position = 0; position < positions; ++position) {
        if ((position & (BuildProgress::StepUnits - 1)) == BuildProgress::StepUnits - 1) {
            BuildProgress::advance(BuildProgress::StepUnits);
            BuildProgress::poll();
        }
        const quint32 hash = hashesAhead[position % RunHashTable::Lookahead];
        records.begin(position % RunHashTable::Lookahead);
        if (position + RunHashTable::Lookahead < positions)
            hashAhead(position + RunHashTable::Lookahead);
        if (numbers.isLarge() && position + RunHashTable::Lookahead / 2 < positions) {
            const int candidate = candidateAhead(position + RunHashTable::Lookahead / 2);
            if (candidate != RunHashTable::NotFound)
                prefetch(runs.data() + candidate);
        }
        if (numbers.isLarge() && position + RunHashTable::Lookahead / 4 < positions) {
            const int candidate = candidateAhead(position + RunHashTable::Lookahead / 4);
            if (candidate != RunHashTable::NotFound)
                prefetch(units + runs[size_t(candidate)].firstPosition);
        }
        // Text repeats: where the previous run was met before, this run
        // shares its first n units with the run that followed it there, and
        // is that run when the last units agree too. No lookup needed.
        const int keySharer =
                previousRun != NoRun && !previousIsNew ? runs[size_t(previousRun)].nextRun : NoRun;
        int number = NoRun;
        if (keySharer != NoRun) {
            const CountedRun &previous = runs[size_t(previousRun)];
            if (units[previous.firstPosition + runLength] == units[position + n])
                number = keySharer;
            Q_ASSERT(number == NoRun || isRunAt(number, position));
        }
        if (number == NoRun) {
            const int found =
                    numbers.find(hash, [&](int candidate) { return isRunAt(candidate, position); });
            number = found == RunHashTable::NotFound ? NoRun : found;
        }
        const bool isNew = number == NoRun;
        if (isNew) {
            number = int(runs.size());
            numbers.insert(hash, number);
            if (checksTouch)
                MemoryWatch::touching(runs);
            MemoryWatch::roomForOne(runs);
            runs.emplace_back();
            CountedRun &run = runs.back();
            run.run = number;
            run.firstPosition = position;
            records.newRun(run, keySharer);
        }
        ++runs[size_t(number)].count;
        if (previousIsNew)
            runs[size_t(previousRun)].nextRun = number;
        previousRun = number;
        previousIsNew = isNew;
    }
    records.end(positions, previousRun, previousIsNew, finish);
    Q_ASSERT(counted.invariantsHold(text, n));
    return counted;
}

} // namespace

namespace {

qint64 threadedThreshold = Parallel::SerialBelow;

// Does task(begin, end) for stretches of [begin, end) on the workers.
template<typename Task>
void inStretches(int begin, int end, Task task)
{
    const int count = end - begin;
    const int stretches = qMin(4 * Parallel::threads(), count);
    Parallel::forEach(stretches, [&](int stretch) {
        task(begin + int(Parallel::stretchBegin(stretch, stretches, count)),
             begin + int(Parallel::stretchBegin(stretch + 1, stretches, count)));
    });
}

// Numbers the positions of numbering block by block, calling
// visit(begin, end, numbers) for each block.
template<typename Sink, typename Visit>
void numberInBlocks(ParallelNumbering &numbering, int positions, Sink &sink, Visit visit)
{
    for (int begin = 0; begin < positions;) {
        const int end = numbering.blockEnd(begin);
        visit(begin, end, numbering.numberBlock(begin, end, sink));
        begin = end;
    }
    numbering.countAll(sink);
}

CountedRuns countInParallel(const QString &text, int n, RollingHash::Finish finish,
                            bool withRecords)
{
    const QChar *units = text.constData();
    const int positions = int(text.size()) - n;
    BuildProgress::begin(BuildProgress::Phase::Counting, positions);
    const Parallel::Team workers;
    CountedRuns counted;
    std::vector<CountedRun> &runs = counted.runs;
    // As the serial count does where room is ample: the arrays that can
    // take an element a position are reserved whole, first.
    if (MemoryWatch::reservesWhole()) {
        reserveWhole(runs, size_t(positions));
        if (withRecords)
            reserveWhole(counted.recordOfRun, size_t(positions));
    }
    {
        RunSink sink{runs};
        ParallelNumbering numbering(units, n + 1, positions,
                                    int(ThreadedCounting::blockLength(positions)), finish, true);
        // The run first met at a block's last position, whose next run
        // the next block begins with.
        int waiting = NoRun;
        int firstNew = 0;
        numberInBlocks(numbering, positions, sink, [&](int begin, int end, const quint32 *numbers) {
            if (waiting != NoRun)
                runs[size_t(waiting)].nextRun = int(numbers[0]);
            const int newRuns = int(runs.size());
            waiting = newRuns > firstNew && runs.back().firstPosition == end - 1 && end < positions
                    ? newRuns - 1
                    : NoRun;
            inStretches(firstNew, newRuns, [&](int first, int last) {
                for (int i = first; i < last; ++i) {
                    CountedRun &run = runs[size_t(i)];
                    const int after = run.firstPosition + 1;
                    run.nextRun = after < end ? int(numbers[size_t(after - begin)]) : NoRun;
                    if (!withRecords)
                        run.pack(units + run.firstPosition, n + 1);
                }
            });
            firstNew = newRuns;
        });
    }
    if (withRecords) {
        // A key is first met where the first run of it is: the keys are
        // numbered over the runs' first positions, then the tail's, which
        // is a record when its key is met before.
        const int runCount = int(runs.size());
        const std::unique_ptr<int[]> at = uninitialisedBlock<int>(qint64(runCount) + 1);
        inStretches(0, runCount, [&](int begin, int end) {
            for (int i = begin; i < end; ++i)
                at[size_t(i)] = runs[size_t(i)].firstPosition;
        });
        at[size_t(runCount)] = positions;
        std::vector<int> &keyPositions = counted.keyPositions;
        if (MemoryWatch::reservesWhole())
            reserveWhole(keyPositions, size_t(runCount) + 1);
        KeySink sink{keyPositions};
        MemoryWatch::resize(counted.recordOfRun, runs.size());
        ParallelNumbering numbering(units, n, runCount + 1,
                                    int(ThreadedCounting::blockLength(runCount + 1)), finish, false,
                                    at.get());
        numberInBlocks(numbering, runCount + 1, sink, [&](int begin, int end, const quint32 *keys) {
            const int lastRun = qMin(end, runCount);
            inStretches(begin, lastRun, [&](int first, int last) {
                for (int i = first; i < last; ++i)
                    counted.recordOfRun[size_t(i)] = int(keys[size_t(i - begin)]);
            });
            if (end == runCount + 1) {
                const int tail = int(keys[size_t(runCount - begin)]);
                if (keyPositions[size_t(tail)] == positions)
                    keyPositions.pop_back();
                else
                    counted.tailRecord = tail;
            }
        });
    }
    // Short of room, what the workers' arrays took goes back before the
    // room is read again: a cgroup counts the free heap as used.
    if (!MemoryWatch::reservesWhole())
        ProcessRoom::releaseFreedHeap();
    Q_ASSERT(counted.invariantsHold(text, n));
    return counted;
}

} // namespace

namespace ThreadedCounting {

qint64 blockLength(qint64 positions)
{
    const qint64 length = qMax((positions + Blocks - 1) / Blocks, threadedThreshold);
    return qBound<qint64>(1, length, positions);
}

bool applies(qint64 positions)
{
    // A block's arrays, which the serial count does without, as long as
    // the text at most; the strings' arrays stand beside the serial
    // count's own, which doubles.
    return Parallel::threads() > 1 && positions >= threadedThreshold
            && MemoryWatch::allowsExtra(longestBlockBytes(positions));
}

qint64 longestBlockBytes(qint64 positions)
{
    return (positions + 1) * 2 * qint64(sizeof(int));
}

qint64 firstBlockRuns(const CountedRuns &counted, qint64 positions)
{
    // Runs are numbered as they are first met.
    const qint64 end = blockLength(positions);
    return std::partition_point(counted.runs.cbegin(), counted.runs.cend(),
                                [end](const CountedRun &run) { return run.firstPosition < end; })
            - counted.runs.cbegin();
}

Threshold::Threshold(qint64 positions)
    : m_outer(threadedThreshold)
{
    threadedThreshold = positions;
}

Threshold::~Threshold()
{
    threadedThreshold = m_outer;
}

} // namespace ThreadedCounting

CountedRuns countRuns(const QString &text, int n, RollingHash::Finish finish)
{
    if (ThreadedCounting::applies(qint64(text.size()) - n))
        return countInParallel(text, n, finish, false);
    return countRunsKeeping<PackingRuns>(text, n, finish);
}

CountedRuns countRunsWithRecords(const QString &text, int n, RollingHash::Finish finish)
{
    if (ThreadedCounting::applies(qint64(text.size()) - n))
        return countInParallel(text, n, finish, true);
    return countRunsKeeping<FindingRecords>(text, n, finish);
}
