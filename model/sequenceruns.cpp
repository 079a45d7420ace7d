// SPDX-License-Identifier: MIT
#include "sequenceruns.h"

#include "randomindex.h"
#include "runhashtable.h"
#include "weightedchoice.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace {

// An odd multiplier: the rolling hash is a polynomial in it, modulo 2^64.
constexpr quint64 HashBase = 0x9e3779b97f4a7c15ULL;

// Up to eight code units of a run, packed first unit highest and padded
// with zeros, so that integer order is QString order among runs of one
// length.
struct SortKey
{
    quint64 high = 0;
    quint64 low = 0;
    int run = 0;

    void pack(const QChar *units, int count)
    {
        high = 0;
        low = 0;
        for (int i = 0; i < 8; ++i) {
            quint64 &word = i < 4 ? high : low;
            word = (word << 16) | (i < count ? units[i].unicode() : 0u);
        }
    }
    bool sameUnits(const SortKey &other) const { return high == other.high && low == other.low; }
    bool operator<(const SortKey &other) const
    {
        return high != other.high ? high < other.high : low < other.low;
    }
};

// Sorts keys by the units of their runs from offset on, eight at a time:
// only groups that tie on eight units are packed again with the next eight.
void sortFrom(std::vector<SortKey>::iterator begin, std::vector<SortKey>::iterator end, int offset,
              const QChar *units, const std::vector<int> &firstPositions, int runLength)
{
    for (auto key = begin; key != end; ++key)
        key->pack(units + firstPositions[size_t(key->run)] + offset, runLength - offset);
    std::sort(begin, end);
    if (offset + 8 >= runLength)
        return;
    for (auto first = begin; first != end;) {
        auto last = first + 1;
        while (last != end && last->sameUnits(*first))
            ++last;
        if (last - first > 1)
            sortFrom(first, last, offset + 8, units, firstPositions, runLength);
        first = last;
    }
}

} // namespace

// Per distinct run, numbered in the order first met, parallel: where it is
// first met, how often it occurs, and the run met one position after its
// first occurrence (Tail for a run first met at the last position).
struct SequenceRuns::Counted
{
    std::vector<int> firstPositions;
    std::vector<int> counts;
    std::vector<int> nextRuns;
};

quint32 SequenceRuns::finishHash(quint64 rollingHash)
{
    rollingHash ^= rollingHash >> 33;
    rollingHash *= 0xff51afd7ed558ccdULL;
    rollingHash ^= rollingHash >> 33;
    return quint32(rollingHash >> 32);
}

SequenceRuns::SequenceRuns(const QString &text, int n, HashFinish finish)
    : m_text(text)
    , m_n(n)
{
    Q_ASSERT(n >= 1);
    if (m_text.size() <= n) {
        // No run has a follower: no record, and the whole text is the tail.
        m_recordFirstRuns.push_back(0);
        return;
    }

    Counted counted;
    countRuns(counted, finish);
    const std::vector<int> order = runsInStringOrder(counted);
    const int runCount = int(order.size());

    // Runs that share their first n units form one record; in string order
    // they are neighbours, with their followers ascending.
    const QChar *units = m_text.constData();
    std::vector<int> recordOfRun(size_t(runCount), 0);
    m_followers.reserve(size_t(runCount));
    m_runningSums.reserve(size_t(runCount));
    int runningSum = 0;
    for (int place = 0; place < runCount; ++place) {
        const int run = order[size_t(place)];
        const int position = counted.firstPositions[size_t(run)];
        if (place == 0
            || !std::equal(units + position, units + position + n,
                           units + m_recordKeyPositions.back())) {
            m_recordKeyPositions.push_back(position);
            m_recordFirstRuns.push_back(place);
            runningSum = 0;
        }
        recordOfRun[size_t(run)] = recordCount() - 1;
        runningSum += counted.counts[size_t(run)];
        m_followers.push_back(units[position + n]);
        m_runningSums.push_back(runningSum);
    }
    m_recordFirstRuns.push_back(runCount);
    m_recordKeyPositions.shrink_to_fit();
    m_recordFirstRuns.shrink_to_fit();
    counted.firstPositions = std::vector<int>();
    counted.counts = std::vector<int>();

    findTail();
    m_nextRecords.reserve(size_t(runCount));
    for (const int run : order) {
        const int next = counted.nextRuns[size_t(run)];
        m_nextRecords.push_back(next == Tail ? m_tailRecord : recordOfRun[size_t(next)]);
    }
    // Run 0 is the one at position 0.
    m_firstRecord = recordOfRun[0];
    Q_ASSERT(invariantsHold());
}

void SequenceRuns::countRuns(Counted &counted, HashFinish finish) const
{
    const QChar *units = m_text.constData();
    const int runLength = m_n + 1;
    const int positions = m_text.size() - m_n;
    quint64 highestPower = 1; // HashBase^(runLength - 1), the weight of a run's first unit
    quint64 rollingHash = 0;
    for (int i = 0; i < runLength; ++i) {
        rollingHash = rollingHash * HashBase + units[i].unicode();
        if (i > 0)
            highestPower *= HashBase;
    }

    RunHashTable numbers;
    int newAtPreviousPosition = RunHashTable::NotFound;
    for (int position = 0; position < positions; ++position) {
        if (position > 0) {
            rollingHash = (rollingHash - units[position - 1].unicode() * highestPower) * HashBase
                    + units[position + m_n].unicode();
        }
        const quint32 hash = finish(rollingHash);
        const QChar *const run = units + position;
        int number = numbers.find(hash, [&](int candidate) {
            return std::memcmp(units + counted.firstPositions[size_t(candidate)], run,
                               size_t(runLength) * sizeof(QChar))
                    == 0;
        });
        const bool isNew = number == RunHashTable::NotFound;
        if (isNew) {
            number = int(counted.counts.size());
            numbers.insert(hash, number);
            counted.firstPositions.push_back(position);
            counted.counts.push_back(0);
            counted.nextRuns.push_back(Tail);
        }
        ++counted.counts[size_t(number)];
        if (newAtPreviousPosition != RunHashTable::NotFound)
            counted.nextRuns[size_t(newAtPreviousPosition)] = number;
        newAtPreviousPosition = isNew ? number : RunHashTable::NotFound;
    }
}

std::vector<int> SequenceRuns::runsInStringOrder(const Counted &counted) const
{
    const int runCount = int(counted.counts.size());
    std::vector<SortKey> keys(static_cast<size_t>(runCount));
    for (int run = 0; run < runCount; ++run)
        keys[size_t(run)].run = run;
    sortFrom(keys.begin(), keys.end(), 0, m_text.constData(), counted.firstPositions, m_n + 1);
    std::vector<int> order;
    order.reserve(keys.size());
    for (const SortKey &key : keys)
        order.push_back(key.run);
    return order;
}

// <0, 0 or >0 as the record's key sorts before, equal to or after the tail.
int SequenceRuns::compareWithTail(int record) const
{
    const QChar *units = m_text.constData();
    const QChar *key = units + m_recordKeyPositions[size_t(record)];
    const QChar *tail = units + m_text.size() - m_n;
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
    const size_t runCount = m_followers.size();
    if (m_runningSums.size() != runCount || m_nextRecords.size() != runCount
        || m_recordFirstRuns.size() != m_recordKeyPositions.size() + 1
        || m_recordFirstRuns.front() != 0 || size_t(m_recordFirstRuns.back()) != runCount)
        return false;
    qint64 totals = 0;
    for (int record = 0; record < recordCount(); ++record) {
        const int first = m_recordFirstRuns[size_t(record)];
        const int end = m_recordFirstRuns[size_t(record) + 1];
        if (end <= first || m_runningSums[size_t(first)] < 1)
            return false;
        for (int run = first + 1; run < end; ++run) {
            if (m_runningSums[size_t(run)] <= m_runningSums[size_t(run) - 1]
                || m_followers[size_t(run)] <= m_followers[size_t(run) - 1])
                return false;
        }
        totals += m_runningSums[size_t(end) - 1];
        if (record > 0) {
            const QChar *units = m_text.constData();
            const QChar *previous = units + m_recordKeyPositions[size_t(record) - 1];
            const QChar *key = units + m_recordKeyPositions[size_t(record)];
            if (!std::lexicographical_compare(previous, previous + m_n, key, key + m_n))
                return false;
        }
    }
    for (const int next : m_nextRecords) {
        if (next != Tail ? next < 0 || next >= recordCount() : m_tailRecord != Tail)
            return false;
    }
    return totals == qint64(m_text.size()) - m_n;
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
        options.total = m_runningSums[size_t(end) - 1];
        if (end - first == 1) {
            const QChar follower = m_followers[size_t(first)];
            QMap<QChar, int> &counts = singleFollowerCounts[(quint64(follower.unicode()) << 32)
                                                            | quint32(options.total)];
            if (counts.isEmpty())
                counts.insert(follower, options.total);
            options.counts = counts;
        } else {
            int before = 0;
            for (int run = first; run < end; ++run) {
                const int runningSum = m_runningSums[size_t(run)];
                options.counts.insert(options.counts.cend(), m_followers[size_t(run)],
                                      runningSum - before);
                before = runningSum;
            }
        }
        table.insert(table.cend(), QString(units + m_recordKeyPositions[size_t(record)], m_n),
                     options);
    }
}

void SequenceRuns::appendKey(QString &output, int record) const
{
    if (record == Tail) {
        const int length = qMin(m_text.size(), m_n);
        output.append(m_text.constData() + m_text.size() - length, length);
    } else {
        output.append(m_text.constData() + m_recordKeyPositions[size_t(record)], m_n);
    }
}

QString SequenceRuns::generateText(SequenceTable &table, int targetLength)
{
    Q_ASSERT(table.size() == recordCount() + (m_tailInserted ? 1 : 0));
    QString output;
    output.reserve(qMax(targetLength + m_n, m_n));
    output.append(m_text.constData(), qMin(m_text.size(), m_n));
    int current = m_firstRecord;
    while (output.size() < targetLength) {
        if (current != Tail) {
            const int first = m_recordFirstRuns[size_t(current)];
            const int count = m_recordFirstRuns[size_t(current) + 1] - first;
            const int choice = chooseByRunningSums(m_runningSums.data() + first, count);
            Q_ASSERT(choice != NoChoice);
            output.append(m_followers[size_t(first + choice)]);
            current = m_nextRecords[size_t(first + choice)];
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
        current = index == m_tailPlace ? Tail : index < m_tailPlace ? index : index - 1;
        const int before = output.size();
        appendKey(output, current);
        // Only the empty text has an empty tail; the output can never grow.
        if (output.size() == before)
            break;
    }
    return output;
}
