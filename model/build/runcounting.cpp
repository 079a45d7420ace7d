// SPDX-License-Identifier: MIT
#include "build/runcounting.h"

#include "build/countingmemory.h"
#include "build/runhashtable.h"
#include "build/runnumbering.h"
#include "memory/memorywatch.h"
#include "threads/buildprogress.h"
#include "threads/parallel.h"
#include "threads/prefetch.h"

#include <algorithm>
#include <memory>

namespace {

// Key order: each new run is packed for sorting; no record is looked for.
class PackingRuns
{
public:
    PackingRuns(const QChar *units, int n, CountedRuns &, const CountingMemory &)
        : m_units(units)
        , m_n(n)
    {
    }
    static constexpr qint64 BytesPerPosition = 0;
    void reserveAhead(size_t) const { }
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
    FindingRecords(const QChar *units, int n, CountedRuns &counted, const CountingMemory &memory)
        : m_units(units)
        , m_n(n)
        , m_counted(counted)
        , m_memory(memory)
    {
    }
    static constexpr qint64 BytesPerPosition = RecordOfRunBytes;
    void reserveAhead(size_t positions) { m_memory.reserveAhead(m_counted.recordOfRun, positions); }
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
        m_memory.roomForNext(m_counted.recordOfRun);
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
        m_memory.roomForOne(m_counted.keyPositions);
        m_counted.keyPositions.push_back(position);
        return added;
    }
    const QChar *m_units;
    int m_n;
    CountedRuns &m_counted;
    const CountingMemory &m_memory;
    RunHashTable m_keys;
    quint32 m_keyHashesAhead[RunHashTable::Lookahead] = {};
    quint32 m_keyHash = 0;
};

// The serial count, for either way of keeping records: one loop over the
// positions, whose length is the prefetch staging's, a lookup's three
// dependent reads kept in one loop so that each stage's fetch lands while
// the loop goes on.
template<typename Records>
class SerialCount
{
public:
    SerialCount(const QString &text, int n, RollingHash::Finish finish)
        : m_units(text.constData())
        , m_n(n)
        , m_positions(int(text.size()) - n)
        , m_finish(finish)
        // The arrays grow as runs are found, each growth checked against
        // the room first: a text of few runs takes little, however long.
        // Where even a run at every position fits, they are reserved whole
        // instead; where only the pages are short, too, and the pages are
        // checked as written.
        , m_memory(qint64(m_positions) * (CountedRunBytes + Records::BytesPerPosition))
        , m_records(m_units, n, m_counted, m_memory)
        , m_polynomial(m_units, n + 1, 0)
    {
        Q_ASSERT(m_positions >= 1);
    }

    CountedRuns count();

private:
    static constexpr int Ahead = RunHashTable::Lookahead;

    // Hashes position, the next after those hashed, into its slot ahead.
    void hashAhead(int position)
    {
        if (position > 0)
            m_polynomial.next();
        const quint64 rollingHash = m_polynomial.value();
        const quint32 hash = m_finish(rollingHash);
        m_hashesAhead[position % Ahead] = hash;
        if (m_numbers.isLarge())
            m_numbers.prefetch(hash);
        m_records.hashed(position, rollingHash, position % Ahead, m_finish);
    }
    // A lookup's three dependent reads (slot, run, text) are fetched in
    // stages: the slot Ahead positions ahead (hashAhead()), the run it
    // names half as many ahead, the run's units a quarter.
    void fetchAhead(int position) const
    {
        if (!m_numbers.isLarge())
            return;
        if (position + Ahead / 2 < m_positions) {
            const int candidate = candidateAt(position + Ahead / 2);
            if (candidate != RunHashTable::NotFound)
                prefetch(m_counted.runs.data() + candidate);
        }
        if (position + Ahead / 4 < m_positions) {
            const int candidate = candidateAt(position + Ahead / 4);
            if (candidate != RunHashTable::NotFound)
                prefetch(m_units + m_counted.runs[size_t(candidate)].firstPosition);
        }
    }
    int candidateAt(int position) const
    {
        return m_numbers.find(m_hashesAhead[position % Ahead], [](int) { return true; });
    }
    bool isRunAt(int run, int position) const
    {
        return sameUnits(m_units + m_counted.runs[size_t(run)].firstPosition, m_units + position,
                         m_n + 1);
    }
    // Text repeats: where the previous run was met before, the run at
    // position shares its first n units with keySharer, the run that
    // followed it there, and is that run when the last units agree too.
    // No lookup needed; NoRun where they differ.
    int sharedRun(int previousRun, int keySharer, int position) const
    {
        const CountedRun &previous = m_counted.runs[size_t(previousRun)];
        const int number = m_units[previous.firstPosition + m_n + 1] == m_units[position + m_n]
                ? keySharer
                : NoRun;
        Q_ASSERT(number == NoRun || isRunAt(number, position));
        return number;
    }
    int lookUp(quint32 hash, int position) const
    {
        const int found =
                m_numbers.find(hash, [&](int candidate) { return isRunAt(candidate, position); });
        return found == RunHashTable::NotFound ? NoRun : found;
    }
    int addRun(quint32 hash, int position, int keySharer)
    {
        std::vector<CountedRun> &runs = m_counted.runs;
        const int number = int(runs.size());
        m_numbers.insert(hash, number);
        m_memory.roomForNext(runs);
        runs.emplace_back();
        CountedRun &run = runs.back();
        run.run = number;
        run.firstPosition = position;
        m_records.newRun(run, keySharer);
        return number;
    }

    const QChar *m_units;
    int m_n;
    int m_positions;
    RollingHash::Finish m_finish;
    CountedRuns m_counted;
    const CountingMemory m_memory;
    Records m_records;
    RollingHash::Polynomial m_polynomial;
    RunHashTable m_numbers;
    quint32 m_hashesAhead[Ahead];
};

template<typename Records>
CountedRuns SerialCount<Records>::count()
{
    for (int position = 0; position < qMin(Ahead, m_positions); ++position)
        hashAhead(position);
    std::vector<CountedRun> &runs = m_counted.runs;
    m_memory.reserveAhead(runs, size_t(m_positions));
    m_records.reserveAhead(size_t(m_positions));
    int previousRun = NoRun;
    bool previousIsNew = false;
    BuildProgress::begin(BuildProgress::Phase::Counting, m_positions);
    for (int position = 0; position < m_positions; ++position) {
        if ((position & (BuildProgress::StepUnits - 1)) == BuildProgress::StepUnits - 1) {
            BuildProgress::advance(BuildProgress::StepUnits);
            BuildProgress::poll();
        }
        const quint32 hash = m_hashesAhead[position % Ahead];
        m_records.begin(position % Ahead);
        if (position + Ahead < m_positions)
            hashAhead(position + Ahead);
        fetchAhead(position);
        const int keySharer =
                previousRun != NoRun && !previousIsNew ? runs[size_t(previousRun)].nextRun : NoRun;
        int number = keySharer != NoRun ? sharedRun(previousRun, keySharer, position) : NoRun;
        if (number == NoRun)
            number = lookUp(hash, position);
        const bool isNew = number == NoRun;
        if (isNew)
            number = addRun(hash, position, keySharer);
        ++runs[size_t(number)].count;
        if (previousIsNew)
            runs[size_t(previousRun)].nextRun = number;
        previousRun = number;
        previousIsNew = isNew;
    }
    m_records.end(m_positions, previousRun, previousIsNew, m_finish);
    return std::move(m_counted);
}

template<typename Records>
CountedRuns countSerially(const QString &text, int n, RollingHash::Finish finish)
{
    CountedRuns counted = SerialCount<Records>(text, n, finish).count();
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

// Numbers the runs on the workers, then gives each its next run and, for
// key order, packs it.
void numberRuns(const QChar *units, int n, int positions, bool withRecords,
                RollingHash::Finish finish, const CountingMemory &memory, CountedRuns &counted)
{
    std::vector<CountedRun> &runs = counted.runs;
    RunSink sink{runs, memory};
    ParallelNumbering numbering(units, n + 1, positions,
                                int(ThreadedCounting::blockLength(positions)), finish, true,
                                memory);
    // The run first met at a block's last position, whose next run the
    // next block begins with.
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

// A key is first met where the first run of it is: the keys are numbered
// on the workers over the runs' first positions, then the tail's, which
// is a record when its key is met before.
void numberKeys(const QChar *units, int n, int positions, RollingHash::Finish finish,
                const CountingMemory &memory, CountedRuns &counted)
{
    const std::vector<CountedRun> &runs = counted.runs;
    const int runCount = int(runs.size());
    const std::unique_ptr<int[]> at = memory.block<int>(qint64(runCount) + 1);
    inStretches(0, runCount, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            at[size_t(i)] = runs[size_t(i)].firstPosition;
    });
    at[size_t(runCount)] = positions;
    std::vector<int> &keyPositions = counted.keyPositions;
    memory.reserveAhead(keyPositions, size_t(runCount) + 1);
    KeySink sink{keyPositions, memory};
    memory.resize(counted.recordOfRun, runs.size());
    ParallelNumbering numbering(units, n, runCount + 1,
                                int(ThreadedCounting::blockLength(runCount + 1)), finish, false,
                                memory, at.get());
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

CountedRuns countInParallel(const QString &text, int n, RollingHash::Finish finish,
                            bool withRecords)
{
    const QChar *units = text.constData();
    const int positions = int(text.size()) - n;
    BuildProgress::begin(BuildProgress::Phase::Counting, positions);
    const Parallel::Team workers;
    const CountingMemory memory;
    CountedRuns counted;
    // As the serial count does where room is ample: the arrays that can
    // take an element a position are reserved whole, first.
    memory.reserveAhead(counted.runs, size_t(positions));
    if (withRecords)
        memory.reserveAhead(counted.recordOfRun, size_t(positions));
    numberRuns(units, n, positions, withRecords, finish, memory, counted);
    if (withRecords)
        numberKeys(units, n, positions, finish, memory, counted);
    memory.releaseWorkersArrays();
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
    return countSerially<PackingRuns>(text, n, finish);
}

CountedRuns countRunsWithRecords(const QString &text, int n, RollingHash::Finish finish)
{
    if (ThreadedCounting::applies(qint64(text.size()) - n))
        return countInParallel(text, n, finish, true);
    return countSerially<FindingRecords>(text, n, finish);
}
