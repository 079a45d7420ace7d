#include "sequencetable.h"

#include "unithash.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Numbers the distinct runs of n code units of a text in order of first
// occurrence, with an open-addressing hash table over positions in the
// text, so that no string is made for a run that was seen before.
class SequenceNumbering
{
public:
    SequenceNumbering(const QChar *units, int n)
        : m_units(units)
        , m_n(n)
        , m_slots(1024)
    {
    }

    quint32 hashAt(int position) const { return hashUnits(m_units + position, m_n); }

    // Starts loading the slot where a hash is looked up, ahead of time.
    void prefetch(quint32 hash) const { __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]); }

    // The number of the run at position, whose hash is given.
    int numberAt(int position, quint32 hash)
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t index = hash & mask;; index = (index + 1) & mask) {
            Slot &slot = m_slots[index];
            if (slot.number == Empty) {
                slot = {hash, int(m_firstPositions.size())};
                m_firstPositions.push_back(position);
                if (2 * m_firstPositions.size() > m_slots.size())
                    grow();
                return int(m_firstPositions.size()) - 1;
            }
            if (slot.hash == hash && sameRun(m_firstPositions[size_t(slot.number)], position))
                return slot.number;
        }
    }

    // Where each numbered run first occurs.
    std::vector<int> takeFirstPositions() { return std::move(m_firstPositions); }

private:
    static constexpr int Empty = -1;

    // The hash sits beside the number so that most probes touch one line.
    struct Slot
    {
        quint32 hash = 0;
        int number = Empty;
    };

    bool sameRun(int first, int second) const
    {
        return std::memcmp(m_units + first, m_units + second, size_t(m_n) * sizeof(QChar)) == 0;
    }

    void grow()
    {
        std::vector<Slot> old(2 * m_slots.size());
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (const Slot &slot : old) {
            if (slot.number == Empty)
                continue;
            size_t index = slot.hash & mask;
            while (m_slots[index].number != Empty)
                index = (index + 1) & mask;
            m_slots[index] = slot;
        }
    }

    const QChar *m_units;
    const int m_n;
    std::vector<Slot> m_slots;
    std::vector<int> m_firstPositions;
};

// Numbers the run at every position (numberAt) and counts how often each
// run occurs (occurrences); returns where each run first occurs.
std::vector<int> numberRuns(const QChar *units, int n, int positions, std::vector<int> &numberAt,
                            std::vector<int> &occurrences)
{
    SequenceNumbering numbering(units, n);
    // Hashing a few positions ahead lets the slot loads overlap.
    constexpr int Ahead = 8;
    quint32 hashes[Ahead];
    for (int i = 0; i < Ahead && i < positions; ++i)
        hashes[i] = numbering.hashAt(i);
    numberAt.resize(static_cast<size_t>(positions));
    for (int i = 0; i < positions; ++i) {
        const quint32 hash = hashes[i % Ahead];
        if (i + Ahead < positions) {
            hashes[i % Ahead] = numbering.hashAt(i + Ahead);
            numbering.prefetch(hashes[i % Ahead]);
        }
        const int number = numbering.numberAt(i, hash);
        if (number == int(occurrences.size()))
            occurrences.push_back(0);
        ++occurrences[size_t(number)];
        numberAt[size_t(i)] = number;
    }
    return numbering.takeFirstPositions();
}

// A run's place in QString order, as far as its first eight code units
// tell: they are packed first unit highest, so integer order is string order.
struct SortKey
{
    quint64 high = 0;
    quint64 low = 0;
    int number = 0;

    SortKey(const QChar *units, int n, int runNumber)
        : number(runNumber)
    {
        for (int i = 0; i < 8; ++i) {
            quint64 &word = i < 4 ? high : low;
            word = (word << 16) | (i < n ? units[i].unicode() : 0);
        }
    }
};

// The numbers of the runs in the order of their text.
std::vector<int> numbersInKeyOrder(const QChar *units, int n,
                                   const std::vector<int> &firstPositions)
{
    std::vector<SortKey> keys;
    keys.reserve(firstPositions.size());
    for (size_t number = 0; number < firstPositions.size(); ++number)
        keys.emplace_back(units + firstPositions[number], n, int(number));
    std::sort(keys.begin(), keys.end(), [&](const SortKey &a, const SortKey &b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        const QChar *first = units + firstPositions[size_t(a.number)];
        const QChar *second = units + firstPositions[size_t(b.number)];
        for (int i = 8; i < n; ++i) {
            if (first[i] != second[i])
                return first[i] < second[i];
        }
        return false;
    });
    std::vector<int> numbers;
    numbers.reserve(keys.size());
    for (const SortKey &key : keys)
        numbers.push_back(key.number);
    return numbers;
}

const char statisticsFormat[] =
        "%1 characters with %2 unique sequences of %3, averaging %4 options per sequence";

} // namespace

// Same table as indexing the map with mid(i, n) at every position, built
// without a string or a tree descent per position: the positions are
// grouped by run first, then every record goes in at the end of the map.
SequenceTable buildSequenceTable(const QString &text, int n)
{
    SequenceTable table;
    const int positions = text.size() - n;
    if (positions <= 0)
        return table;
    const QChar *units = text.constData();

    std::vector<int> numberAt;
    std::vector<int> occurrences;
    const std::vector<int> firstPositions = numberRuns(units, n, positions, numberAt, occurrences);
    const size_t sequences = firstPositions.size();

    // Gather the followers of each run side by side, runs in number order.
    std::vector<int> start(sequences + 1, 0);
    for (size_t number = 0; number < sequences; ++number)
        start[number + 1] = start[number] + occurrences[number];
    std::vector<int> &cursor = occurrences;
    std::copy(start.begin(), start.end() - 1, cursor.begin());
    std::vector<ushort> followers(static_cast<size_t>(positions));
    for (int i = 0; i < positions; ++i)
        followers[size_t(cursor[size_t(numberAt[size_t(i)])]++)] = units[i + n].unicode();
    std::vector<int>().swap(numberAt);

    // Most runs have one follower; records whose counts are alike share one
    // implicitly shared map, which saves two allocations a record.
    QHash<quint64, QMap<QChar, int>> singleFollowerCounts;
    for (const int number : numbersInKeyOrder(units, n, firstPositions)) {
        const auto begin = followers.begin() + start[size_t(number)];
        const auto end = followers.begin() + start[size_t(number) + 1];
        std::sort(begin, end);
        SequenceOptions options;
        options.total = int(end - begin);
        if (*begin == *(end - 1)) {
            QMap<QChar, int> &counts =
                    singleFollowerCounts[(quint64(*begin) << 32) | quint32(options.total)];
            if (counts.isEmpty())
                counts.insert(QChar(*begin), options.total);
            options.counts = counts;
        } else {
            for (auto run = begin; run != end;) {
                const auto runEnd = std::upper_bound(run, end, *run);
                options.counts.insert(options.counts.cend(), QChar(*run), int(runEnd - run));
                run = runEnd;
            }
        }
        table.insert(table.cend(), QString(units + firstPositions[size_t(number)], n), options);
    }
    return table;
}

QString statisticsLine(const SequenceTable &table, int textLength, int n)
{
    int sequences = 0;
    int options = 0;
    for (const SequenceOptions &record : table) {
        ++sequences;
        options += record.counts.size();
    }
    const double average = static_cast<double>(options) / static_cast<double>(sequences);
    return QString::fromLatin1(statisticsFormat)
            .arg(textLength)
            .arg(sequences)
            .arg(n)
            .arg(average, 0, 'f', 2);
}
