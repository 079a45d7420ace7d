// SPDX-License-Identifier: MIT
#include "build/runcounting.h"

#include "build/runhashtable.h"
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

// MemoryWatch::roomForOne() with the new block on huge pages before the
// elements move into it: a huge page is touched whole, which only ample
// room allows for an array written at its end.
template<typename T>
void roomForOneOnHugePages(std::vector<T> &array)
{
    const size_t capacity = MemoryWatch::checkedCapacityForOne(array);
    if (capacity == 0)
        return;
    std::vector<T> grown;
    grown.reserve(capacity);
    HeapSettings::adviseHugePages(grown.data(), capacity * sizeof(T));
    grown.insert(grown.end(), array.cbegin(), array.cend());
    array.swap(grown);
}

// The hashes run Lookahead positions ahead of the counting, so that the
// hash table's slot for each is fetched into the cache meanwhile.
constexpr int Lookahead = 16;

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
    quint32 m_keyHashesAhead[Lookahead] = {};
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
    quint32 hashesAhead[Lookahead];
    RunHashTable numbers;
    int hashedPosition = 0; // the position the polynomial stands at
    const auto hashAhead = [&](int position) {
        if (position > hashedPosition) {
            polynomial.next();
            hashedPosition = position;
        }
        const quint64 rollingHash = polynomial.value();
        const quint32 hash = finish(rollingHash);
        hashesAhead[position % Lookahead] = hash;
        if (numbers.isLarge())
            numbers.prefetch(hash);
        records.hashed(position, rollingHash, position % Lookahead, finish);
    };
    for (int position = 0; position < qMin(Lookahead, positions); ++position)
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
        return numbers.find(hashesAhead[position % Lookahead], [](int) { return true; });
    };
    BuildProgress::begin(BuildProgress::Phase::Counting, positions);
    for (int position = 0; position < positions; ++position) {
        if ((position & (BuildProgress::StepUnits - 1)) == BuildProgress::StepUnits - 1) {
            BuildProgress::advance(BuildProgress::StepUnits);
            BuildProgress::poll();
        }
        const quint32 hash = hashesAhead[position % Lookahead];
        records.begin(position % Lookahead);
        if (position + Lookahead < positions)
            hashAhead(position + Lookahead);
        if (numbers.isLarge() && position + Lookahead / 2 < positions) {
            const int candidate = candidateAhead(position + Lookahead / 2);
            if (candidate != RunHashTable::NotFound)
                prefetch(runs.data() + candidate);
        }
        if (numbers.isLarge() && position + Lookahead / 4 < positions) {
            const int candidate = candidateAhead(position + Lookahead / 4);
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

// A block of count elements of T, checked against the room first and left
// uninitialised: every element is written before it is read, soon, so it
// goes on huge pages, a fault each 2 MB rather than each 4 KB.
template<typename T>
std::unique_ptr<T[]> uninitialised(qint64 count)
{
    MemoryWatch::allow(count * qint64(sizeof(T)));
    std::unique_ptr<T[]> elements(new T[size_t(qMax<qint64>(1, count))]);
    HeapSettings::adviseHugePages(elements.get(), size_t(count) * sizeof(T));
    return elements;
}

// An array that only grows, reused from block to block: its elements are
// left as they were, and ensure() keeps them only while it does not grow.
template<typename T>
class ScratchArray
{
public:
    void ensure(qint64 length)
    {
        if (length <= m_length)
            return;
        m_elements.reset(); // the old goes before the new is asked for
        m_elements = uninitialised<T>(length);
        m_length = length;
    }
    T *data() const { return m_elements.get(); }

private:
    std::unique_ptr<T[]> m_elements;
    qint64 m_length = 0;
};

// Numbers the distinct strings of length units that begin at positions
// [0, positions) of units in the order first met, on the workers, a block
// of positions at a time, and gives the number of the string at each
// position of the block. Given at, the strings begin at at[0], at[1], ...
// instead, rising; the numbers are given for their indices, which the
// steps below call positions. Only a block's positions have arrays of
// their own: the strings' arrays grow with the strings met.
//
// For each block, in turn:
// 1. Hashes its positions, in stretches that each seed their own
//    polynomial, and counts each stretch's positions of each shard (the
//    shard: the hash's top bits).
// 2. Each stretch lists its positions in their shards' lists, so that a
//    shard's list holds the block's positions of it in order.
// 3. Each shard's worker goes through its list and numbers its own strings
//    with a hash table of its own, kept from block to block, comparing the
//    units where hashes agree, as the serial count does; it notes each new
//    string's first position, counts each string, and writes the shard's
//    ordinal over each position in the list.
// 4. A string's number is how many strings are first met before it: each
//    stretch starts from the strings met before the block and those its
//    shards met before the stretch, found by binary search, then numbers
//    what it first meets.
// 5. Each stretch writes the numbers of its positions over their hashes.
// Once every block is numbered, countAll() gives the counts of the strings
// first met before the last block: those first met in it are final then,
// and come with their first positions.
//
// Sink: allocate(strings) whenever more strings are met, then
// first(number, firstPosition, count) once for each new number, on the
// workers, for different numbers at once, count 0 before the last block;
// in countAll(), count(number, count) once for each of the others, alike.
class ParallelNumbering
{
public:
    ParallelNumbering(const QChar *units, int length, int positions, RollingHash::Finish finish,
                      bool reports, const int *at = nullptr)
        : m_units(units)
        , m_at(at)
        , m_length(length)
        , m_positions(positions)
        , m_finish(finish)
        , m_reports(reports)
        , m_roomIsAmple(MemoryWatch::reservesWhole())
        , m_shards(shardsFor(Parallel::threads()))
        , m_shortestBlock(int(ThreadedCounting::blockLength(positions)))
        , m_perShard(size_t(m_shards))
    {
    }

    // Where the block that begins at begin ends: twice as long as the
    // strings met so far, since the strings' own arrays grow with them, so
    // that the block's arrays stay a part of theirs. Where half the
    // positions began a new string, the rest goes in one block.
    int blockEnd(int begin) const
    {
        if (begin > 0 && 2 * qint64(m_stringCount) >= begin)
            return m_positions;
        return begin + qMin(m_positions - begin, qMax(m_shortestBlock, 2 * m_stringCount));
    }

    // Numbers the block of positions [begin, end), begun where the last
    // block ended, and returns the numbers of its strings, valid until the
    // next block: that of position begin + i at i.
    template<typename Sink>
    const quint32 *numberBlock(int begin, int end, Sink &sink)
    {
        Q_ASSERT(begin == m_blockEnd && end > begin && end <= m_positions);
        m_blockBegin = begin;
        m_blockEnd = end;
        m_numbers.ensure(end - begin);
        m_stretches = qMin(4 * Parallel::threads(), end - begin);
        m_shardCounts.assign(size_t(m_stretches) * size_t(m_shards), 0);
        Parallel::forEach(m_stretches, [this](int stretch) { hash(stretch); });

        // Where each stretch starts in each shard's list.
        const size_t cells = m_shardCounts.size();
        m_ordinalStart.assign(cells, 0);
        for (int shard = 0; shard < m_shards; ++shard) {
            int ordinal = 0;
            for (int stretch = 0; stretch < m_stretches; ++stretch) {
                const size_t cell = this->cell(stretch, shard);
                m_ordinalStart[cell] = ordinal;
                ordinal += m_shardCounts[cell];
            }
            Shard &state = m_perShard[size_t(shard)];
            state.length = ordinal;
            state.list.ensure(ordinal);
        }
        Parallel::forEach(m_stretches, [this](int stretch) { sortIntoShards(stretch); });
        std::vector<int> &stringsBefore = m_stringsBeforeBlock;
        stringsBefore.resize(size_t(m_shards));
        for (int shard = 0; shard < m_shards; ++shard)
            stringsBefore[size_t(shard)] = int(m_perShard[size_t(shard)].strings.size());
        Parallel::forEach(m_shards, [this](int shard) { numberShard(shard); });

        // The strings each stretch meets first in each shard.
        m_stringStart.assign(cells, 0);
        m_numberStart.assign(size_t(m_stretches), m_stringCount);
        for (int shard = 0; shard < m_shards; ++shard) {
            const std::vector<ShardString> &shardStrings = m_perShard[size_t(shard)].strings;
            const auto newStrings = shardStrings.cbegin() + stringsBefore[size_t(shard)];
            for (int stretch = 0; stretch < m_stretches; ++stretch) {
                const size_t cell = this->cell(stretch, shard);
                const auto before =
                        std::lower_bound(newStrings, shardStrings.cend(), stretchBegin(stretch),
                                         [](const ShardString &string, int position) {
                                             return string.firstPosition < position;
                                         });
                m_stringStart[cell] = int(before - shardStrings.cbegin());
                m_numberStart[size_t(stretch)] += int(before - newStrings);
            }
            m_stringCount += int(shardStrings.size()) - stringsBefore[size_t(shard)];
        }
        sink.allocate(m_stringCount);
        Parallel::forEach(m_stretches, [&](int stretch) { renumber(stretch, sink); });
        Parallel::forEach(m_stretches, [this](int stretch) { writeNumbers(stretch); });
        return m_numbers.data();
    }

    template<typename Sink>
    void countAll(Sink &sink)
    {
        Q_ASSERT(inLastBlock());
        Parallel::forEach(m_shards, [&](int shard) {
            const std::vector<ShardString> &strings = m_perShard[size_t(shard)].strings;
            const auto lastBlocks = strings.cbegin() + m_stringsBeforeBlock[size_t(shard)];
            for (auto string = strings.cbegin(); string != lastBlocks; ++string)
                sink.count(string->number, string->count);
        });
    }

private:
    struct ShardString
    {
        int firstPosition;
        int count;
        int number; // once numbered
    };
    // What a shard's worker writes as it goes, on cache lines of its own:
    // a neighbour's growing list beside its table's slots would make each
    // worker's writes evict what the others read at every position.
    struct alignas(64) Shard
    {
        RunHashTable table;               // its strings' ordinals by hash
        std::vector<ShardString> strings; // in the order first met
        // The block's positions in the shard, in order, then their ordinals.
        ScratchArray<int> list;
        int length = 0; // the block's positions in the shard
    };

public:
    // A power of two, so that the shards' tables together have the slots
    // one table would; several a worker, so that the tables alive at once
    // take a fraction of that, and a worker done early takes another.
    static int shardsFor(int threads)
    {
        int shards = 1;
        while (shards < 4 * threads)
            shards *= 2;
        return shards;
    }

private:
    int stretchBegin(int stretch) const
    {
        return m_blockBegin
                + int(Parallel::stretchBegin(stretch, m_stretches, m_blockEnd - m_blockBegin));
    }
    size_t cell(int stretch, int shard) const
    {
        return size_t(stretch) * size_t(m_shards) + size_t(shard);
    }
    // The top bits, which the shard's hash table does not index by.
    int shardOf(quint32 hash) const { return int((quint64(hash) * quint64(m_shards)) >> 32); }

    bool inLastBlock() const { return m_blockEnd == m_positions; }
    // Where the string at position begins in units.
    int unitOf(int position) const { return m_at ? m_at[position] : position; }
    // The hash, then the number, of the string at a position of the block.
    quint32 &numberAt(int position) { return m_numbers.data()[position - m_blockBegin]; }
    quint32 numberAt(int position) const { return m_numbers.data()[position - m_blockBegin]; }

    // Where the strings begin at given places in the text, their units are
    // fetched this many strings ahead of the hashing.
    static constexpr int UnitsAhead = 8;
    // The positions of a shard's list from which the rate of new strings
    // is taken as its rate in the rest of the list.
    static constexpr int RateSample = 1024;

    void hash(int stretch)
    {
        const int begin = stretchBegin(stretch);
        const int end = stretchBegin(stretch + 1);
        // Counted here, not in m_shardCounts, whose cells for neighbouring
        // stretches share cache lines with this one's.
        std::vector<int> counts(size_t(m_shards), 0);
        if (m_at) {
            for (int position = begin; position < end; ++position) {
                if (position + UnitsAhead < end)
                    prefetch(m_units + m_at[position + UnitsAhead]);
                const quint32 hash =
                        m_finish(RollingHash::polynomialOf(m_units + m_at[position], m_length));
                numberAt(position) = hash;
                ++counts[size_t(shardOf(hash))];
            }
        } else {
            RollingHash::Polynomial polynomial(m_units, m_length, begin);
            for (int position = begin;;) {
                const quint32 hash = m_finish(polynomial.value());
                numberAt(position) = hash;
                ++counts[size_t(shardOf(hash))];
                if (++position == end)
                    break;
                polynomial.next();
            }
        }
        std::copy(counts.cbegin(), counts.cend(),
                  m_shardCounts.begin() + std::ptrdiff_t(cell(stretch, 0)));
    }

    // Lists each position of the stretch in its shard's list, in order.
    void sortIntoShards(int stretch)
    {
        std::vector<int *> next(m_perShard.size());
        for (int shard = 0; shard < m_shards; ++shard)
            next[size_t(shard)] =
                    m_perShard[size_t(shard)].list.data() + m_ordinalStart[cell(stretch, shard)];
        const int end = stretchBegin(stretch + 1);
        for (int position = stretchBegin(stretch); position < end; ++position)
            *next[size_t(shardOf(numberAt(position)))]++ = position;
    }

    // Goes through the shard's list of the block's positions, writing each
    // one's ordinal over it.
    void numberShard(int shard)
    {
        Shard &state = m_perShard[size_t(shard)];
        const int own = state.length;
        int *const list = state.list.data();
        std::vector<ShardString> &strings = state.strings;
        const auto stringsBefore = qint64(strings.size());
        RunHashTable &table = state.table;
        const auto isStringAt = [&](int ordinal, int position) {
            return sameUnits(m_units + unitOf(strings[size_t(ordinal)].firstPosition),
                             m_units + unitOf(position), m_length);
        };
        // The positions Lookahead ahead are fetched in stages as the serial
        // count's are: the slot, the string it names, its units. Those
        // ahead are still positions: only the current one is overwritten.
        const auto candidateAt = [&](int index) {
            return index >= own ? RunHashTable::NotFound
                                : table.find(numberAt(list[index]), [](int) { return true; });
        };
        for (int index = 0; index < own; ++index) {
            const int position = list[index];
            if (table.isLarge()) {
                if (index + Lookahead < own)
                    table.prefetch(numberAt(list[index + Lookahead]));
                const int string = candidateAt(index + Lookahead / 2);
                if (string != RunHashTable::NotFound)
                    prefetch(strings.data() + string);
                const int units = candidateAt(index + Lookahead / 4);
                if (units != RunHashTable::NotFound)
                    prefetch(m_units + unitOf(strings[size_t(units)].firstPosition));
            }
            const quint32 hash = numberAt(position);
            int ordinal = table.find(
                    hash, [&](int candidate) { return isStringAt(candidate, position); });
            if (ordinal == RunHashTable::NotFound) {
                ordinal = int(strings.size());
                // Where room is ample, a full table grows at once to what
                // the rest of the list is expected to bring at the rate
                // met so far in it, rather than doubling its way there.
                if (m_roomIsAmple && index >= RateSample && table.isFull()) {
                    const qint64 metInBlock = qint64(strings.size()) - stringsBefore;
                    table.reserve(qint64(strings.size()) + 1
                                  + qint64(own - index) * metInBlock / index);
                }
                table.insert(hash, ordinal);
                if (m_roomIsAmple)
                    roomForOneOnHugePages(strings);
                else
                    MemoryWatch::roomForOne(strings);
                strings.push_back({position, 0, NoRun});
            }
            ++strings[size_t(ordinal)].count;
            list[index] = ordinal;
            if (((index + 1) & (BuildProgress::StepUnits - 1)) == 0 && m_reports)
                BuildProgress::advance(BuildProgress::StepUnits);
        }
        if (m_reports)
            BuildProgress::advance(own & (BuildProgress::StepUnits - 1));
        // After the last block only the strings are asked for: the table
        // goes now, while the other shards still grow theirs.
        if (inLastBlock())
            table = RunHashTable();
    }

    // Walks a stretch's positions with each shard's list of ordinals,
    // calling visit(position, shard, ordinal) for each.
    template<typename Visit>
    void walk(int stretch, Visit visit) const
    {
        // The walk's own pointers to each shard's next ordinal: a load
        // fewer a position than through the shards' state.
        std::vector<const int *> next(m_perShard.size());
        for (int shard = 0; shard < m_shards; ++shard)
            next[size_t(shard)] =
                    m_perShard[size_t(shard)].list.data() + m_ordinalStart[cell(stretch, shard)];
        const int end = stretchBegin(stretch + 1);
        for (int position = stretchBegin(stretch); position < end; ++position) {
            const int shard = shardOf(numberAt(position));
            visit(position, shard, *next[size_t(shard)]++);
        }
    }

    // A shard's strings are in the order first met, so the string at a
    // position is first met there when it is the shard's next new one.
    template<typename Sink>
    void renumber(int stretch, Sink &sink)
    {
        std::vector<int> nextNew(m_stringStart.cbegin() + std::ptrdiff_t(cell(stretch, 0)),
                                 m_stringStart.cbegin() + std::ptrdiff_t(cell(stretch + 1, 0)));
        int number = m_numberStart[size_t(stretch)];
        const bool countsFinal = inLastBlock();
        walk(stretch, [&](int position, int shard, int ordinal) {
            if (ordinal != nextNew[size_t(shard)])
                return;
            ++nextNew[size_t(shard)];
            ShardString &string = m_perShard[size_t(shard)].strings[size_t(ordinal)];
            string.number = number;
            sink.first(number++, unitOf(position), countsFinal ? string.count : 0);
        });
    }

    void writeNumbers(int stretch)
    {
        // As walk()'s: the shards' strings through pointers of its own.
        std::vector<const ShardString *> stringsOf(m_perShard.size());
        for (int shard = 0; shard < m_shards; ++shard)
            stringsOf[size_t(shard)] = m_perShard[size_t(shard)].strings.data();
        walk(stretch, [&](int position, int shard, int ordinal) {
            numberAt(position) = quint32(stringsOf[size_t(shard)][ordinal].number);
        });
    }

    const QChar *m_units;
    const int *m_at;
    int m_length;
    int m_positions;
    RollingHash::Finish m_finish;
    bool m_reports;
    // Where room is ample, a shard's table grows ahead and its strings go
    // on huge pages: see numberShard(). Short of room, the estimates count
    // the tables doubling and the strings' pages as written.
    bool m_roomIsAmple;
    int m_shards;
    int m_shortestBlock;
    int m_blockBegin = 0;
    int m_blockEnd = 0;
    int m_stretches = 0;             // the block's
    int m_stringCount = 0;           // met in the blocks so far
    ScratchArray<quint32> m_numbers; // the block's hashes, then numbers
    std::vector<int> m_shardCounts;  // [stretch][shard]: the stretch's positions in the shard
    std::vector<Shard> m_perShard;
    std::vector<int> m_ordinalStart;       // [stretch][shard]: where the stretch's begin
    std::vector<int> m_stringStart;        // [stretch][shard]: the strings first met before it
    std::vector<int> m_numberStart;        // [stretch]: the strings first met before it
    std::vector<int> m_stringsBeforeBlock; // [shard]: its strings first met before the block
};

// The runs: numbered, counted and met first as the serial count has them.
struct RunSink
{
    std::vector<CountedRun> &runs;
    void allocate(int count) { MemoryWatch::resize(runs, size_t(count)); }
    void first(int number, int position, int count)
    {
        CountedRun &run = runs[size_t(number)];
        run.run = number;
        run.firstPosition = position;
        run.count = count;
    }
    void count(int number, int count) { runs[size_t(number)].count = count; }
};

// The keys: only where each is first met.
struct KeySink
{
    std::vector<int> &keyPositions;
    void allocate(int count) { MemoryWatch::resize(keyPositions, size_t(count)); }
    void first(int number, int position, int) { keyPositions[size_t(number)] = position; }
    void count(int, int) { }
};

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
        ParallelNumbering numbering(units, n + 1, positions, finish, true);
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
        const std::unique_ptr<int[]> at = uninitialised<int>(qint64(runCount) + 1);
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
        ParallelNumbering numbering(units, n, runCount + 1, finish, false, at.get());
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

namespace {

// What the numbering keeps beyond the serial count's structures: a hash,
// then a number, and a shard's ordinal at each position of the longest
// block; a first position, count and number for each string met, of
// which firstBlockStrings in the first block (-1: taken as all).
qint64 numberingBytes(qint64 positions, qint64 strings, qint64 firstBlockStrings = -1)
{
    constexpr auto word = qint64(sizeof(int));
    // Blocks grow to twice the strings met, and where those are half the
    // positions numbered, the rest is one block. The first block's end is
    // where that is likeliest: text meets fewer new strings as it goes.
    const qint64 shortest = blockLength(positions);
    const qint64 metFirst = firstBlockStrings < 0 ? strings : firstBlockStrings;
    const qint64 longestBlock =
            2 * metFirst >= shortest ? positions : qMin(positions, qMax(shortest, 2 * strings));
    return longestBlock * 2 * word + (strings + 1) * 3 * word;
}

} // namespace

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

namespace {

// countingBytes(), or with mapped its address space: the arrays that
// double at the capacity they reached, the last doubling's old block
// beside the new, and the workers' stacks whole.
qint64 countingPeak(qint64 positions, qint64 runs, qint64 records, qint64 firstBlockRuns,
                    bool withRecords, bool mapped)
{
    Q_ASSERT(applies(positions));
    const auto capacity = [mapped](qint64 entries) {
        return mapped ? MemoryWatch::doubledCapacity(entries) : entries;
    };
    const qint64 runBytes = runs * CountedRunBytes;
    const auto tableBytes = [](qint64 strings) {
        return RunHashTable::slotsFor(strings) * RunHashTable::SlotBytes;
    };
    // Where the rest of the text is one block, each shard's table goes once
    // the shard is numbered, and the new strings come after: the workers
    // grow a few tables at a time, each beside its former self while it
    // doubles. The runs then grow once, to their number.
    const auto tablesAlive = [](qint64 bytes) {
        const int threads = Parallel::threads();
        return qMin(bytes, bytes * 2 * threads / ParallelNumbering::shardsFor(threads));
    };
    const auto endsInOneBlock = [](qint64 count, qint64 metFirst) {
        return 2 * metFirst >= blockLength(count);
    };
    // A shard's strings double as they are met.
    const auto numbering = [&](qint64 count, qint64 strings, qint64 firstBlockStrings) {
        return numberingBytes(count, strings, firstBlockStrings)
                + (mapped ? (strings + 1) * 3 * qint64(sizeof(int)) : 0);
    };
    const qint64 metFirst = firstBlockRuns < 0 ? runs : firstBlockRuns;
    const qint64 numberingRuns = numbering(positions, runs, firstBlockRuns);
    const qint64 grownRuns = mapped ? capacity(runs) * CountedRunBytes * 3 / 2 : runBytes;
    const qint64 runsPhase = endsInOneBlock(positions, metFirst)
            ? numberingRuns
                    + qMax(metFirst * CountedRunBytes + tablesAlive(tableBytes(runs)), runBytes)
            : numberingRuns + grownRuns + tableBytes(runs);
    const qint64 stacks =
            Parallel::threads() * (mapped ? Parallel::StackBytes : Parallel::StackTouchedBytes);
    if (!withRecords)
        return runsPhase + stacks;
    // The keys, over the runs and the tail, with where each begins, beside
    // the runs and each run's record.
    const qint64 keyPositions = runs + 1;
    const qint64 keysTable = endsInOneBlock(keyPositions, records)
            ? tablesAlive(tableBytes(records))
            : tableBytes(records);
    const qint64 keysPhase = runBytes + runs * RecordOfRunBytes + keyPositions * qint64(sizeof(int))
            + capacity(records) * qint64(sizeof(int)) + numbering(keyPositions, records, -1)
            + keysTable;
    return qMax(runsPhase, keysPhase) + stacks;
}

} // namespace

qint64 countingBytes(qint64 positions, qint64 runs, qint64 records, qint64 firstBlockRuns,
                     bool withRecords)
{
    return countingPeak(positions, runs, records, firstBlockRuns, withRecords, false);
}

qint64 countingAddressSpace(qint64 positions, qint64 runs, qint64 records, qint64 firstBlockRuns,
                            bool withRecords)
{
    return countingPeak(positions, runs, records, firstBlockRuns, withRecords, true);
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
