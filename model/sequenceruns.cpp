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
// once sorted.
struct SequenceRuns::Counted
{
    std::vector<CountedRun> runs;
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
    : m_text(std::move(text))
    , m_n(n)
{
    Q_ASSERT(n >= 1);
    if (int(m_text.size()) <= n) {
        // No run has a follower: no record, and the whole text is the tail.
        m_recordFirstRuns.push_back(0);
        return;
    }

    Counted counted;
    countRuns(counted, finish);
    sortFrom(counted.runs.begin(), counted.runs.end(), 0, m_text.constData(), n + 1);
    const int runCount = int(counted.runs.size());

    // Runs that share their first n units form one record; in string order
    // they are neighbours, with their followers ascending.
    const QChar *units = m_text.constData();
    // Each run's record, named by the record's first run.
    std::vector<int> recordOfRun(size_t(runCount), 0);
    m_steps.reserve(size_t(runCount));
    int runningSum = 0;
    for (int place = 0; place < runCount; ++place) {
        const CountedRun &key = counted.runs[size_t(place)];
        const int run = key.run;
        const int position = key.firstPosition;
        if (place == 0
            || !std::equal(units + position, units + position + n,
                           units + m_recordKeyPositions.back())) {
            m_recordKeyPositions.push_back(position);
            m_recordFirstRuns.push_back(place);
            runningSum = 0;
        }
        recordOfRun[size_t(run)] = m_recordFirstRuns.back();
        runningSum += key.count;
        m_steps.push_back({runningSum, Tail, units[position + n], 0});
    }
    m_recordFirstRuns.push_back(runCount);
    m_recordKeyPositions.shrink_to_fit();
    m_recordFirstRuns.shrink_to_fit();

    findTail();
    const int tailStep = m_tailRecord == Tail ? Tail : m_recordFirstRuns[size_t(m_tailRecord)];
    for (int place = 0; place < runCount; ++place) {
        const CountedRun &run = counted.runs[size_t(place)];
        Step &step = m_steps[size_t(place)];
        step.next = run.nextRun == Tail ? tailStep : recordOfRun[size_t(run.nextRun)];
    }
    for (int record = 0; record < recordCount(); ++record) {
        const int first = m_recordFirstRuns[size_t(record)];
        const int end = m_recordFirstRuns[size_t(record) + 1];
        Q_ASSERT(end - first <= 65536);
        m_singleFollowerRecords += end - first == 1 ? 1 : 0;
        for (int run = first; run < end; ++run)
            m_steps[size_t(run)].recordRunsLessOne = quint16(end - first - 1);
    }
    // Run 0 is the one at position 0.
    m_firstStep = recordOfRun[0];
    Q_ASSERT(invariantsHold());
}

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
    RunHashTable numbers;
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
    };
    for (int position = 0; position < qMin(Lookahead, positions); ++position)
        hashAhead(position);

    // Each array grows to at most one entry per position; what is reserved
    // but never written costs no memory.
    std::vector<CountedRun> &runs = counted.runs;
    runs.reserve(size_t(positions));
    const auto sameUnits = [&](int run, int position) {
        const QChar *first = units + runs[size_t(run)].firstPosition;
        // Short runs are compared inline: a library call costs more than the
        // comparison there.
        if (runLength <= 8)
            return std::equal(first, first + runLength, units + position);
        return std::memcmp(first, units + position, size_t(runLength) * sizeof(QChar)) == 0;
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
            run.pack(units + position, runLength);
            run.run = number;
            run.firstPosition = position;
            run.nextRun = Tail;
        }
        ++runs[size_t(number)].count;
        if (previousIsNew)
            runs[size_t(previousRun)].nextRun = number;
        previousRun = number;
        previousIsNew = isNew;
    }
}

// <0, 0 or >0 as the record's key sorts before, equal to or after the tail.
int SequenceRuns::compareWithTail(int record) const
{
    const QChar *units = m_text.constData();
    const QChar *key = units + m_recordKeyPositions[size_t(record)];
    const QChar *tail = units + int(m_text.size()) - m_n;
    for (int i = 0; i < m_n; ++i) {
        if (key[i] != tail[i])
            return key[i] < tail[i] ? -1 : 1;
    }
    return 0;
}

void SequenceRuns::findTail()
{
    int low = 0;
    int high = recordCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (compareWithTail(middle) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < recordCount() && compareWithTail(low) == 0)
        m_tailRecord = low;
    m_tailPlace = low;
}

bool SequenceRuns::invariantsHold() const
{
    const size_t runCount = m_steps.size();
    if (m_recordFirstRuns.size() != m_recordKeyPositions.size() + 1
        || m_recordFirstRuns.front() != 0 || size_t(m_recordFirstRuns.back()) != runCount)
        return false;
    qint64 totals = 0;
    for (int record = 0; record < recordCount(); ++record) {
        const int first = m_recordFirstRuns[size_t(record)];
        const int end = m_recordFirstRuns[size_t(record) + 1];
        if (end <= first || m_steps[size_t(first)].runningSum < 1)
            return false;
        for (int run = first; run < end; ++run) {
            if (m_steps[size_t(run)].recordRuns() != end - first)
                return false;
        }
        for (int run = first + 1; run < end; ++run) {
            const Step &step = m_steps[size_t(run)];
            const Step &before = m_steps[size_t(run) - 1];
            if (step.runningSum <= before.runningSum || step.follower <= before.follower)
                return false;
        }
        totals += m_steps[size_t(end) - 1].runningSum;
        if (record > 0) {
            const QChar *units = m_text.constData();
            const QChar *previous = units + m_recordKeyPositions[size_t(record) - 1];
            const QChar *key = units + m_recordKeyPositions[size_t(record)];
            if (!std::lexicographical_compare(previous, previous + m_n, key, key + m_n))
                return false;
        }
    }
    // Every step leads to a record's first run, or to the tail when it is
    // not a key.
    const auto recordStarts = m_recordFirstRuns.cbegin();
    const auto recordStartsEnd = m_recordFirstRuns.cend() - 1;
    for (const Step &step : m_steps) {
        if (step.next != Tail ? !std::binary_search(recordStarts, recordStartsEnd, step.next)
                              : m_tailRecord != Tail)
            return false;
    }
    return totals == qint64(int(m_text.size())) - m_n;
}

QString SequenceRuns::keyOf(int record) const
{
    return record == Tail ? m_text.right(m_n)
                          : m_text.mid(m_recordKeyPositions[size_t(record)], m_n);
}

void SequenceRuns::fillTable(SequenceTable &table) const
{
    Q_ASSERT(table.isEmpty());
    Q_ASSERT(!m_tailInserted);
    const QChar *units = m_text.constData();
    // Most sequences have one follower; records whose counts are alike share
    // one implicitly shared map, which saves two allocations a record.
    QHash<quint64, QMap<QChar, int>> singleFollowerCounts;
    for (int record = 0; record < recordCount(); ++record) {
        const int first = m_recordFirstRuns[size_t(record)];
        const int end = m_recordFirstRuns[size_t(record) + 1];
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
        table.insert(table.cend(), QString(units + m_recordKeyPositions[size_t(record)], m_n),
                     options);
    }
    Q_ASSERT(table.size() == recordCount());
}

void SequenceRuns::appendKey(QString &output, int record) const
{
    if (record == Tail) {
        const int length = qMin(int(m_text.size()), m_n);
        output.append(m_text.constData() + int(m_text.size()) - length, length);
    } else {
        output.append(m_text.constData() + m_recordKeyPositions[size_t(record)], m_n);
    }
}

QString SequenceRuns::generateText(SequenceTable &table, int targetLength)
{
    Q_ASSERT(table.size() == recordCount() + (m_tailInserted ? 1 : 0));
    QString output;
    output.reserve(qMax(targetLength + m_n, m_n));
    output.append(m_text.constData(), qMin(int(m_text.size()), m_n));
    int current = m_firstStep; // the first run of the current record, or Tail
    while (output.size() < targetLength) {
        if (current != Tail) {
            const Step *steps = m_steps.data() + current;
            const int choice = chooseByRunningSums(steps->recordRuns(),
                                                   [steps](int i) { return steps[i].runningSum; });
            Q_ASSERT(choice != NoChoice);
            output.append(steps[choice].follower);
            current = steps[choice].next;
            continue;
        }
        // The tail: its record is empty, a dead end, and it is a key from
        // the moment it is first met.
        Q_ASSERT(m_tailRecord == Tail);
        if (!m_tailInserted) {
            table.insert(keyOf(Tail), SequenceOptions());
            m_tailInserted = true;
        }
        const int index = randomIndex(recordCount() + 1);
        const int record = index == m_tailPlace ? Tail : index < m_tailPlace ? index : index - 1;
        current = record == Tail ? Tail : m_recordFirstRuns[size_t(record)];
        const int before = int(output.size());
        appendKey(output, record);
        // Only the empty text has an empty tail; the output can never grow.
        if (output.size() == before)
            break;
    }
    return output;
}
