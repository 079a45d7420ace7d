// SPDX-License-Identifier: MIT
#include "runcounting.h"

#include "memorywatch.h"
#include "runhashtable.h"

#include <algorithm>
#include <cstring>

namespace {

void prefetch(const void *address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

// The hashes run Lookahead positions ahead of the counting, so that the
// hash table's slot for each is fetched into the cache meanwhile.
constexpr int Lookahead = 16;

// Whether length units at a and b agree. Short runs are compared inline:
// a library call costs more than the comparison there.
bool sameUnits(const QChar *a, const QChar *b, int length)
{
    if (length <= 8)
        return std::equal(a, a + length, b);
    return std::memcmp(a, b, size_t(length) * sizeof(QChar)) == 0;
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
    void reserveWhole(size_t) const { }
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
    void reserveWhole(size_t positions) { MemoryWatch::reserve(m_counted.recordOfRun, positions); }
    // The run's polynomial is the key's times Base plus the follower: the
    // key's own hash, without hashing it again.
    void hashed(int position, quint64 rollingHash, int slot, RollingHash::Finish finish)
    {
        const quint64 keyHash =
                (rollingHash - m_units[position + m_n].unicode()) * RollingHash::BaseInverse;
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
        quint64 keyHash = 0;
        for (int i = 0; i < m_n; ++i)
            keyHash = keyHash * RollingHash::Base + m_units[tail + i].unicode();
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
};

} // namespace

quint32 RollingHash::finish(quint64 rollingHash)
{
    // Multiplication carries only upwards, so the polynomial's low bits mix
    // the units poorly; MurmurHash3's 64-bit finalising steps (shift,
    // multiply by its odd constant, shift) spread them over the high 32 bits
    // kept here.
    rollingHash ^= rollingHash >> 33;
    rollingHash *= 0xff51afd7ed558ccdULL;
    rollingHash ^= rollingHash >> 33;
    return quint32(rollingHash >> 32);
}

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
    quint64 highestPower = 1; // Base^(runLength - 1), the weight of a run's first unit
    quint64 rollingHash = 0;
    for (int i = 0; i < runLength; ++i) {
        rollingHash = rollingHash * RollingHash::Base + units[i].unicode();
        if (i > 0)
            highestPower *= RollingHash::Base;
    }
    quint32 hashesAhead[Lookahead];
    RunHashTable numbers;
    int hashedPosition = 0; // the position rollingHash belongs to
    const auto hashAhead = [&](int position) {
        if (position > hashedPosition) {
            rollingHash =
                    (rollingHash - units[position - 1].unicode() * highestPower) * RollingHash::Base
                    + units[position + n].unicode();
            hashedPosition = position;
        }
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
    // a run at every position fits, they are reserved whole instead.
    std::vector<CountedRun> &runs = counted.runs;
    if (MemoryWatch::reservesWhole()) {
        MemoryWatch::reserve(runs, size_t(positions));
        records.reserveWhole(size_t(positions));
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
    for (int position = 0; position < positions; ++position) {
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

CountedRuns countRuns(const QString &text, int n, RollingHash::Finish finish)
{
    return countRunsKeeping<PackingRuns>(text, n, finish);
}

CountedRuns countRunsWithRecords(const QString &text, int n, RollingHash::Finish finish)
{
    return countRunsKeeping<FindingRecords>(text, n, finish);
}

void sortRuns(std::vector<CountedRun>::iterator begin, std::vector<CountedRun>::iterator end,
              int offset, const QChar *units, int runLength)
{
    std::sort(begin, end);
    const int nextOffset = offset + 8;
    if (nextOffset >= runLength)
        return;
    for (auto first = begin; first != end;) {
        auto last = first + 1;
        while (last != end && last->sameUnits(*first))
            ++last;
        if (last - first > 1) {
            for (auto key = first; key != last; ++key)
                key->pack(units + key->firstPosition + nextOffset, runLength - nextOffset);
            sortRuns(first, last, nextOffset, units, runLength);
        }
        first = last;
    }
}

bool CountedRuns::invariantsHold(const QString &text, int n) const
{
    const QChar *units = text.constData();
    const int positions = int(text.size()) - n;
    const auto size = int(runs.size());
    qint64 counts = 0;
    for (int i = 0; i < size; ++i) {
        const CountedRun &run = runs[size_t(i)];
        if (run.run != i || run.count < 1
            || (i > 0 ? run.firstPosition <= runs[size_t(i) - 1].firstPosition
                      : run.firstPosition != 0))
            return false;
        counts += run.count;
        const int after = run.firstPosition + 1;
        if (run.nextRun == NoRun ? after != positions
                                 : run.nextRun < 0 || run.nextRun >= size
                            || !sameUnits(units + runs[size_t(run.nextRun)].firstPosition,
                                          units + after, n + 1))
            return false;
    }
    if (counts != positions)
        return false;
    if (recordOfRun.empty())
        return keyPositions.empty() && tailRecord == NoRecord;
    const auto records = int(keyPositions.size());
    if (recordOfRun.size() != runs.size() || keyPositions.front() != 0 || tailRecord < NoRecord
        || tailRecord >= records)
        return false;
    for (int r = 1; r < records; ++r) {
        if (keyPositions[size_t(r)] <= keyPositions[size_t(r) - 1])
            return false;
    }
    for (int i = 0; i < size; ++i) {
        const int record = recordOfRun[size_t(i)];
        if (record < 0 || record >= records
            || !sameUnits(units + keyPositions[size_t(record)],
                          units + runs[size_t(i)].firstPosition, n))
            return false;
    }
    return true;
}
