// SPDX-License-Identifier: MIT
#include "sequenceruns.h"

#include "randomindex.h"
#include "runhashtable.h"
#include "weightedchoice.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The rolling hash is a polynomial in this multiplier, modulo 2^64: 2^64
// divided by the golden ratio, odd, so that multiplying by it loses no bit.
constexpr quint64 HashBase = 0x9e3779b97f4a7c15ULL;

// HashBase's inverse modulo 2^64, by Newton's iteration x <- x (2 - a x):
// an odd a is its own inverse modulo 8, and each step doubles the bits
// that are right, so five steps reach 64.
constexpr quint64 inverseOf(quint64 a)
{
    quint64 x = a;
    for (int i = 0; i < 5; ++i)
        x *= 2 - a * x;
    return x;
}
constexpr quint64 HashBaseInverse = inverseOf(HashBase);
static_assert(HashBase * HashBaseInverse == 1, "HashBase is odd, so it has an inverse");

void prefetch(const void *address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

// One distinct run while it is counted and sorted: up to eight of its code
// units, packed first unit highest and padded with zeros, so that integer
// order is QString order among runs of one length; its number (runs are
// numbered in the order first met); how often it occurs; where it is first
// met; and the number of the run met one position after that (Tail for a
// run first met at the last position).
struct CountedRun
{
    quint64 high = 0;
    quint64 low = 0;
    int run = 0;
    int count = 0;
    int firstPosition = 0;
    int nextRun = 0;

    void pack(const QChar *units, int length)
    {
        high = 0;
        low = 0;
        for (int i = 0; i < 8; ++i) {
            quint64 &word = i < 4 ? high : low;
            word = (word << 16) | (i < length ? units[i].unicode() : 0u);
        }
    }
    bool sameUnits(const CountedRun &other) const { return high == other.high && low == other.low; }
    bool operator<(const CountedRun &other) const
    {
        return high != other.high ? high < other.high : low < other.low;
    }
};

// Sorts runs, packed with their units from offset on, into string order,
// eight units at a time: only groups that tie are packed again, with the
// next eight.
void sortFrom(std::vector<CountedRun>::iterator begin, std::vector<CountedRun>::iterator end,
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
            sortFrom(first, last, nextOffset, units, runLength);
        }
        first = last;
    }
}

} // namespace

// The distinct runs: indexed by run number while counting, in string order
// once sorted for key order. Counting for text order also numbers the
// records as their keys are first met: each run's record, where each
// record's key first occurs, and the tail's record (Tail when the tail is
// not a key).
struct SequenceRuns::Counted
{
    std::vector<CountedRun> runs;
    std::vector<int> recordOfRun;
    std::vector<int> keyPositions;
    int tailRecord = Tail;
};

quint32 SequenceRuns::finishHash(quint64 rollingHash)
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

SequenceRuns::SequenceRuns(QString text, int n, HashFinish finish)
    : SequenceRuns(std::move(text), n, StepOrder::Key, finish)
{
}

SequenceRuns::SequenceRuns(QString text, int n, StepOrder order, HashFinish finish)
    : m_text(std::move(text))
    , m_n(n)
{
    Q_ASSERT(n >= 1);
    if (int(m_text.size()) <= n) {
        // No run has a follower: no record, and the whole text is the tail.
        m_keysOrdered = true;
        return;
    }

    Counted counted;
    if (order == StepOrder::Key) {
        countRuns<false>(counted, finish);
        layOutInKeyOrder(counted);
    } else {
        countRuns<true>(counted, finish);
        layOutInTextOrder(counted);
    }
    Q_ASSERT(invariantsHold());
}

void SequenceRuns::layOutInKeyOrder(Counted &counted)
{
    const int n = m_n;
    sortFrom(counted.runs.begin(), counted.runs.end(), 0, m_text.constData(), n + 1);
    const int runCount = int(counted.runs.size());

    // Runs that share their first n units form one record; in string order
    // they are neighbours, with their followers ascending.
    const QChar *units = m_text.constData();
    // Each run's record, named by the record's first step.
    std::vector<int> recordOfRun(size_t(runCount), 0);
    m_steps.reserve(size_t(runCount));
    int runningSum = 0;
    for (int place = 0; place < runCount; ++place) {
        const CountedRun &key = counted.runs[size_t(place)];
        const int run = key.run;
        const int position = key.firstPosition;
        if (place == 0
            || !std::equal(units + position, units + position + n, units + m_keyPositions.back())) {
            m_keyPositions.push_back(position);
            m_keyFirstSteps.push_back(place);
            runningSum = 0;
        }
        recordOfRun[size_t(run)] = m_keyFirstSteps.back();
        runningSum += key.count;
        m_steps.push_back({runningSum, Tail, units[position + n], 0});
    }
    m_keyPositions.shrink_to_fit();
    m_keyFirstSteps.shrink_to_fit();
    m_recordCount = int(m_keyPositions.size());
    m_keysOrdered = true;

    const int tailRecord = findTail();
    m_tailIsKey = tailRecord != Tail;
    const int tailStep = m_tailIsKey ? m_keyFirstSteps[size_t(tailRecord)] : Tail;
    for (int place = 0; place < runCount; ++place) {
        const CountedRun &run = counted.runs[size_t(place)];
        Step &step = m_steps[size_t(place)];
        step.next = run.nextRun == Tail ? tailStep : recordOfRun[size_t(run.nextRun)];
    }
    for (int record = 0; record < m_recordCount; ++record) {
        const int first = m_keyFirstSteps[size_t(record)];
        const int end = record + 1 < m_recordCount ? m_keyFirstSteps[size_t(record) + 1] : runCount;
        Q_ASSERT(end - first <= 65536);
        m_singleFollowerRecords += end - first == 1 ? 1 : 0;
        for (int run = first; run < end; ++run)
            m_steps[size_t(run)].recordRunsLessOne = quint16(end - first - 1);
    }
    // Run 0 is the one at position 0.
    m_firstStep = recordOfRun[0];
}

void SequenceRuns::layOutInTextOrder(Counted &counted)
{
    const std::vector<CountedRun> &runs = counted.runs;
    const std::vector<int> &recordOfRun = counted.recordOfRun;
    const int runCount = int(runs.size());
    m_recordCount = int(counted.keyPositions.size());

    // Each record's size, and where its most frequent run leads (the run
    // first met among equals): the record a walk most often goes to next.
    std::vector<int> sizes(size_t(m_recordCount), 0);
    std::vector<int> likeliest(size_t(m_recordCount), Tail);
    std::vector<int> likeliestCount(size_t(m_recordCount), 0);
    for (int number = 0; number < runCount; ++number) {
        const CountedRun &run = runs[size_t(number)];
        const int record = recordOfRun[size_t(number)];
        ++sizes[size_t(record)];
        if (run.count > likeliestCount[size_t(record)]) {
            likeliestCount[size_t(record)] = run.count;
            likeliest[size_t(record)] =
                    run.nextRun == Tail ? Tail : recordOfRun[size_t(run.nextRun)];
        }
    }
    // Chains: from each record not placed yet, in the order their keys are
    // first met, the records that most often follow one another, until one
    // is placed already. Record r's runs start at firstSteps[r].
    std::vector<int> firstSteps(size_t(m_recordCount), 0);
    {
        std::vector<bool> placed(size_t(m_recordCount), false);
        int step = 0;
        for (int start = 0; start < m_recordCount; ++start) {
            for (int record = start; record != Tail && !placed[size_t(record)];
                 record = likeliest[size_t(record)]) {
                placed[size_t(record)] = true;
                firstSteps[size_t(record)] = step;
                step += sizes[size_t(record)];
            }
        }
    }
    m_tailIsKey = counted.tailRecord != Tail;
    const int tailStep = m_tailIsKey ? firstSteps[size_t(counted.tailRecord)] : Tail;

    // Runs are numbered as first met, so where the text does not repeat,
    // run after run goes to the next step and leads to the next record:
    // these reads and writes mostly go from one place to the next.
    std::vector<int> filled = firstSteps;
    const QChar *units = m_text.constData();
    m_steps.resize(size_t(runCount));
    for (int number = 0; number < runCount; ++number) {
        const CountedRun &run = runs[size_t(number)];
        const int step = filled[size_t(recordOfRun[size_t(number)])]++;
        const int next = run.nextRun == Tail ? tailStep
                                             : firstSteps[size_t(recordOfRun[size_t(run.nextRun)])];
        // The count stands in the running sum's place until the record is sorted.
        m_steps[size_t(step)] = {run.count, next, units[run.firstPosition + m_n], 0};
    }
    for (int record = 0; record < m_recordCount; ++record) {
        Step *first = m_steps.data() + firstSteps[size_t(record)];
        Step *end = first + sizes[size_t(record)];
        const int size = int(end - first);
        Q_ASSERT(size >= 1 && size <= 65536);
        m_singleFollowerRecords += size == 1 ? 1 : 0;
        if (size > 1) {
            std::sort(first, end,
                      [](const Step &a, const Step &b) { return a.follower < b.follower; });
        }
        int runningSum = 0;
        for (Step *step = first; step != end; ++step) {
            runningSum += step->runningSum;
            step->runningSum = runningSum;
            step->recordRunsLessOne = quint16(size - 1);
        }
    }
    m_textKeyPositions = std::move(counted.keyPositions);
    m_textFirstSteps = std::move(firstSteps);
    // Record 0, the key at position 0, starts the first chain.
    m_firstStep = 0;
}

void SequenceRuns::orderKeys()
{
    Q_ASSERT(!m_keysOrdered);
    const QChar *units = m_text.constData();
    // The keys sort as the runs do, each a run of n units that knows its
    // record's number.
    std::vector<CountedRun> keys(static_cast<size_t>(m_recordCount));
    for (int record = 0; record < m_recordCount; ++record) {
        CountedRun &key = keys[size_t(record)];
        key.firstPosition = m_textKeyPositions[size_t(record)];
        key.pack(units + key.firstPosition, m_n);
        key.run = record;
    }
    sortFrom(keys.begin(), keys.end(), 0, units, m_n);
    m_keyPositions.reserve(keys.size());
    m_keyFirstSteps.reserve(keys.size());
    for (const CountedRun &key : keys) {
        m_keyPositions.push_back(key.firstPosition);
        m_keyFirstSteps.push_back(m_textFirstSteps[size_t(key.run)]);
    }
    m_textKeyPositions = std::vector<int>();
    m_textFirstSteps = std::vector<int>();
    m_keysOrdered = true;
    const int tailRecord = findTail();
    Q_ASSERT((tailRecord != Tail) == m_tailIsKey);
    Q_UNUSED(tailRecord);
}

template<bool FindRecords>
void SequenceRuns::countRuns(Counted &counted, HashFinish finish) const
{
    const QChar *units = m_text.constData();
    const int runLength = m_n + 1;
    const int positions = int(m_text.size()) - m_n;
    quint64 highestPower = 1; // HashBase^(runLength - 1), the weight of a run's first unit
    quint64 rollingHash = 0;
    for (int i = 0; i < runLength; ++i) {
        rollingHash = rollingHash * HashBase + units[i].unicode();
        if (i > 0)
            highestPower *= HashBase;
    }
    // The hashes run Lookahead positions ahead of the counting, so that the
    // hash table's slot for each is fetched into the cache meanwhile.
    constexpr int Lookahead = 16;
    quint32 hashesAhead[Lookahead];
    // For records: the hash of each position's key, its first n units.
    [[maybe_unused]] quint32 keyHashesAhead[Lookahead];
    RunHashTable numbers;
    [[maybe_unused]] RunHashTable keys;
    int hashedPosition = 0; // the position rollingHash belongs to
    const auto hashAhead = [&](int position) {
        if (position > hashedPosition) {
            rollingHash = (rollingHash - units[position - 1].unicode() * highestPower) * HashBase
                    + units[position + m_n].unicode();
            hashedPosition = position;
        }
        const quint32 hash = finish(rollingHash);
        hashesAhead[position % Lookahead] = hash;
        if (numbers.isLarge())
            numbers.prefetch(hash);
        if constexpr (FindRecords) {
            // The run's polynomial is the key's times HashBase plus the
            // follower: the key's own hash, without hashing it again.
            const quint64 keyHash =
                    (rollingHash - units[position + m_n].unicode()) * HashBaseInverse;
            keyHashesAhead[position % Lookahead] = finish(keyHash);
            if (keys.isLarge())
                keys.prefetch(keyHashesAhead[position % Lookahead]);
        }
    };
    for (int position = 0; position < qMin(Lookahead, positions); ++position)
        hashAhead(position);

    // Each array grows to at most one entry per position; what is reserved
    // but never written costs no memory.
    std::vector<CountedRun> &runs = counted.runs;
    runs.reserve(size_t(positions));
    if constexpr (FindRecords)
        counted.recordOfRun.reserve(size_t(positions));
    const auto sameUnits = [&](int run, int position) {
        const QChar *first = units + runs[size_t(run)].firstPosition;
        // Short runs are compared inline: a library call costs more than the
        // comparison there.
        if (runLength <= 8)
            return std::equal(first, first + runLength, units + position);
        return std::memcmp(first, units + position, size_t(runLength) * sizeof(QChar)) == 0;
    };
    [[maybe_unused]] const auto sameKey = [&](int record, int position) {
        const QChar *first = units + counted.keyPositions[size_t(record)];
        if (m_n <= 8)
            return std::equal(first, first + m_n, units + position);
        return std::memcmp(first, units + position, size_t(m_n) * sizeof(QChar)) == 0;
    };
    int previousRun = RunHashTable::NotFound;
    bool previousIsNew = false;
    // A lookup's three dependent reads (slot, run, text) are fetched in
    // stages: the slot 16 positions ahead, the run it names 8 ahead, the
    // run's units 4 ahead.
    const auto candidateAhead = [&](int position) {
        return numbers.find(hashesAhead[position % Lookahead], [](int) { return true; });
    };
    for (int position = 0; position < positions; ++position) {
        const quint32 hash = hashesAhead[position % Lookahead];
        [[maybe_unused]] quint32 keyHash = 0;
        if constexpr (FindRecords)
            keyHash = keyHashesAhead[position % Lookahead];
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
        int number = RunHashTable::NotFound;
        if (previousRun != RunHashTable::NotFound && !previousIsNew) {
            const CountedRun &previous = runs[size_t(previousRun)];
            if (units[previous.firstPosition + runLength] == units[position + m_n])
                number = previous.nextRun;
            Q_ASSERT(number == RunHashTable::NotFound || sameUnits(number, position));
        }
        if (number == RunHashTable::NotFound)
            number = numbers.find(hash,
                                  [&](int candidate) { return sameUnits(candidate, position); });
        const bool isNew = number == RunHashTable::NotFound;
        if (isNew) {
            number = int(runs.size());
            numbers.insert(hash, number);
            runs.emplace_back();
            CountedRun &run = runs.back();
            run.run = number;
            run.firstPosition = position;
            run.nextRun = Tail;
            if constexpr (FindRecords) {
                // Text order sorts no runs, so packs none. Where the previous
                // run was met before, this run's key is the key of the run
                // that followed it there; otherwise the key is looked up,
                // and is new when not found.
                int record = RunHashTable::NotFound;
                if (previousRun != RunHashTable::NotFound && !previousIsNew) {
                    const int keySharer = runs[size_t(previousRun)].nextRun;
                    record = counted.recordOfRun[size_t(keySharer)];
                } else {
                    record = keys.find(keyHash,
                                       [&](int candidate) { return sameKey(candidate, position); });
                    if (record == RunHashTable::NotFound) {
                        record = int(counted.keyPositions.size());
                        keys.insert(keyHash, record);
                        counted.keyPositions.push_back(position);
                    }
                }
                counted.recordOfRun.push_back(record);
            } else {
                run.pack(units + position, runLength);
            }
        }
        ++runs[size_t(number)].count;
        if (previousIsNew)
            runs[size_t(previousRun)].nextRun = number;
        previousRun = number;
        previousIsNew = isNew;
    }

    if constexpr (FindRecords) {
        // The tail is the key that follows the last run, found as above.
        const int tail = positions;
        int record = RunHashTable::NotFound;
        if (!previousIsNew) {
            record = counted.recordOfRun[size_t(runs[size_t(previousRun)].nextRun)];
        } else {
            quint64 keyHash = 0;
            for (int i = 0; i < m_n; ++i)
                keyHash = keyHash * HashBase + units[tail + i].unicode();
            record = keys.find(finish(keyHash),
                               [&](int candidate) { return sameKey(candidate, tail); });
        }
        counted.tailRecord = record == RunHashTable::NotFound ? Tail : record;
    }
}

// <0, 0 or >0 as the record's key sorts before, equal to or after the tail.
int SequenceRuns::compareWithTail(int record) const
{
    const QChar *units = m_text.constData();
    const QChar *key = units + m_keyPositions[size_t(record)];
    const QChar *tail = units + int(m_text.size()) - m_n;
    for (int i = 0; i < m_n; ++i) {
        if (key[i] != tail[i])
            return key[i] < tail[i] ? -1 : 1;
    }
    return 0;
}

int SequenceRuns::findTail()
{
    int low = 0;
    int high = m_recordCount;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (compareWithTail(middle) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    m_tailPlace = low;
    return low < m_recordCount && compareWithTail(low) == 0 ? low : Tail;
}

bool SequenceRuns::invariantsHold() const
{
    // Each record's runs lie side by side, and each of its steps knows how
    // many there are.
    const int runs = runCount();
    std::vector<bool> isFirstStep(size_t(runs), false);
    qint64 totals = 0;
    int records = 0;
    for (int first = 0; first < runs; ++records) {
        const int end = first + m_steps[size_t(first)].recordRuns();
        if (end > runs || m_steps[size_t(first)].runningSum < 1)
            return false;
        for (int run = first + 1; run < end; ++run) {
            const Step &step = m_steps[size_t(run)];
            const Step &before = m_steps[size_t(run) - 1];
            if (step.recordRuns() != end - first || step.runningSum <= before.runningSum
                || step.follower <= before.follower)
                return false;
        }
        totals += m_steps[size_t(end) - 1].runningSum;
        isFirstStep[size_t(first)] = true;
        first = end;
    }
    if (records != m_recordCount || totals != qint64(int(m_text.size())) - m_n)
        return false;
    // Every step leads to a record's first step, or to the tail when it is
    // not a key.
    for (const Step &step : m_steps) {
        if (step.next == Tail
                    ? m_tailIsKey
                    : step.next < 0 || step.next >= runs || !isFirstStep[size_t(step.next)])
            return false;
    }
    const QChar *units = m_text.constData();
    if (m_keysOrdered) {
        // Built in key order: the records lie in it, their keys ascending.
        if (m_keyPositions.size() != size_t(m_recordCount)
            || m_keyFirstSteps.size() != size_t(m_recordCount))
            return false;
        for (int record = 1; record < m_recordCount; ++record) {
            const QChar *previous = units + m_keyPositions[size_t(record) - 1];
            const QChar *key = units + m_keyPositions[size_t(record)];
            if (m_keyFirstSteps[size_t(record)] <= m_keyFirstSteps[size_t(record) - 1]
                || !std::lexicographical_compare(previous, previous + m_n, key, key + m_n))
                return false;
        }
        return m_firstStep >= 0 && isFirstStep[size_t(m_firstStep)];
    }
    // Built in text order: the records are numbered in the order their keys
    // first occur, the first at position 0, and each knows its first step.
    if (m_textKeyPositions.size() != size_t(m_recordCount)
        || m_textFirstSteps.size() != size_t(m_recordCount) || m_textKeyPositions.front() != 0)
        return false;
    for (int record = 0; record < m_recordCount; ++record) {
        if ((record > 0
             && m_textKeyPositions[size_t(record)] <= m_textKeyPositions[size_t(record) - 1])
            || !isFirstStep[size_t(m_textFirstSteps[size_t(record)])])
            return false;
    }
    return m_firstStep == m_textFirstSteps.front();
}

void SequenceRuns::fillTable(SequenceTable &table)
{
    Q_ASSERT(table.isEmpty());
    Q_ASSERT(!m_tailInserted);
    if (!m_keysOrdered)
        orderKeys();
    const QChar *units = m_text.constData();
    // Most sequences have one follower; records whose counts are alike share
    // one implicitly shared map, which saves two allocations a record.
    QHash<quint64, QMap<QChar, int>> singleFollowerCounts;
    for (int record = 0; record < m_recordCount; ++record) {
        const int first = m_keyFirstSteps[size_t(record)];
        const int end = first + m_steps[size_t(first)].recordRuns();
        SequenceOptions options;
        options.total = m_steps[size_t(end) - 1].runningSum;
        if (end - first == 1) {
            const QChar follower = m_steps[size_t(first)].follower;
            QMap<QChar, int> &counts = singleFollowerCounts[(quint64(follower.unicode()) << 32)
                                                            | quint32(options.total)];
            if (counts.isEmpty())
                counts.insert(follower, options.total);
            options.counts = counts;
        } else {
            int before = 0;
            for (int run = first; run < end; ++run) {
                const Step &step = m_steps[size_t(run)];
                const int runningSum = step.runningSum;
                options.counts.insert(options.counts.cend(), step.follower, runningSum - before);
                before = runningSum;
            }
        }
        table.insert(table.cend(), QString(units + m_keyPositions[size_t(record)], m_n), options);
    }
    Q_ASSERT(table.size() == m_recordCount);
}

bool SequenceRuns::continueWalk(Walk &walk, QString &chunk, int length)
{
    const int textLength = int(m_text.size());
    if (!walk.m_started) {
        walk.m_started = true;
        walk.m_current = m_firstStep;
        chunk.append(m_text.constData(), qMin(textLength, m_n));
    }
    const int begin = int(chunk.size());
    if (begin >= length)
        return false;
    // A step appends one unit, a restart at most n: room for a last step
    // that starts one short of length. The units are written in place.
    chunk.resize(length - 1 + m_n);
    QChar *const units = chunk.data();
    QChar *out = units + begin;
    QChar *const end = units + length;
    const Step *const steps = m_steps.data();
    int current = walk.m_current;
    bool metTail = false;
    while (out < end) {
        if (current != Tail) {
            const Step *record = steps + current;
            const int choice = chooseByRunningSums(
                    record->recordRuns(), [record](int i) { return record[i].runningSum; });
            Q_ASSERT(choice != NoChoice);
            *out++ = record[choice].follower;
            current = record[choice].next;
            continue;
        }
        // The tail: its record is empty, a dead end, and it is a key from
        // the moment it is first met.
        Q_ASSERT(!m_tailIsKey);
        metTail = true;
        if (!m_keysOrdered)
            orderKeys();
        const int index = randomIndex(m_recordCount + 1);
        const int record = index == m_tailPlace ? Tail : index < m_tailPlace ? index : index - 1;
        const QChar *key = m_text.constData() + textLength - qMin(textLength, m_n);
        int keyLength = qMin(textLength, m_n);
        current = Tail;
        if (record != Tail) {
            key = m_text.constData() + m_keyPositions[size_t(record)];
            keyLength = m_n;
            current = m_keyFirstSteps[size_t(record)];
        }
        // Only the empty text has an empty tail: the chunk can never grow.
        if (keyLength == 0)
            break;
        out = std::copy(key, key + keyLength, out);
    }
    chunk.resize(int(out - units));
    walk.m_current = current;
    return metTail;
}

QString SequenceRuns::generateText(SequenceTable &table, int targetLength)
{
    Q_ASSERT(table.size() == recordCount() + (m_tailInserted ? 1 : 0));
    QString output;
    output.reserve(qMax(targetLength + m_n, m_n));
    Walk walk;
    // Nothing reads the table during the walk: the tail's record can go in
    // once it is over.
    if (continueWalk(walk, output, targetLength) && !m_tailInserted) {
        table.insert(m_text.right(m_n), SequenceOptions());
        m_tailInserted = true;
    }
    return output;
}
