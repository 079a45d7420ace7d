// SPDX-License-Identifier: MIT
#include "sequencetable.h"

#include "runnumbering.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

// Formats the one-line summary of a text's sequences; the table overload only tallies records and
// options, then hands over to the counting one.
const char statisticsFormat[] =
        "%1 characters with %2 unique sequences of %3, averaging %4 options per sequence";

// A run's place in QString order as far as its first eight code units
// tell: they are packed first unit highest, so integer order is string order.
struct SortKey
{
    quint64 high = 0;
    quint64 low = 0;
    int number = 0;

    SortKey(const QChar *units, int length, int runNumber)
        : number(runNumber)
    {
        for (int i = 0; i < 8; ++i) {
            quint64 &word = i < 4 ? high : low;
            word = (word << 16) | (i < length ? units[i].unicode() : 0);
        }
    }
};

// The numbers of runs that all have the given length, in QString order of
// their units.
std::vector<int> inStringOrder(const RunNumbering &runs, int length)
{
    std::vector<SortKey> keys;
    keys.reserve(size_t(runs.size()));
    for (int number = 0; number < runs.size(); ++number)
        keys.emplace_back(runs.units(number), length, number);
    std::sort(keys.begin(), keys.end(), [&](const SortKey &a, const SortKey &b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        if (length <= 8)
            return false;
        const QChar *first = runs.units(a.number);
        const QChar *second = runs.units(b.number);
        return std::lexicographical_compare(first + 8, first + length, second + 8, second + length);
    });
    std::vector<int> numbers;
    numbers.reserve(keys.size());
    for (const SortKey &key : keys)
        numbers.push_back(key.number);
    return numbers;
}

} // namespace

// The same table as indexing the map with mid(i, n) and adding the follower
// at every position, built without a string or a tree descent per position.
// Each distinct run of n + 1 code units, a sequence with one follower, is
// counted through a hash. In QString order those runs list the records in
// table order, each with its followers ascending, so every record and every
// count goes in at the end of its map.
SequenceTable buildSequenceTable(const QString &text, int n)
{
    const QChar *units = text.constData();
    RunNumbering runs;
    std::vector<int> occurrences;
    for (int i = 0; i + n < text.size(); ++i) {
        const quint32 hash = RunNumbering::hash(units + i, n + 1);
        int number = runs.find(units + i, n + 1, hash);
        if (number == RunNumbering::NotFound) {
            number = runs.add(units + i, n + 1, hash);
            occurrences.push_back(0);
        }
        ++occurrences[size_t(number)];
    }

    SequenceTable table;
    // Most sequences have one follower; records whose counts are alike share
    // one implicitly shared map, which saves two allocations a record.
    QHash<quint64, QMap<QChar, int>> singleFollowerCounts;
    const std::vector<int> order = inStringOrder(runs, n + 1);
    for (auto first = order.cbegin(); first != order.cend();) {
        const QChar *key = runs.units(*first);
        const auto last = std::find_if(first + 1, order.cend(), [&](int number) {
            return !std::equal(key, key + n, runs.units(number));
        });
        SequenceOptions options;
        if (last - first == 1) {
            const int count = occurrences[size_t(*first)];
            QMap<QChar, int> &counts =
                    singleFollowerCounts[(quint64(key[n].unicode()) << 32) | quint32(count)];
            if (counts.isEmpty())
                counts.insert(key[n], count);
            options.counts = counts;
            options.total = count;
        } else {
            for (auto run = first; run != last; ++run) {
                const int count = occurrences[size_t(*run)];
                options.counts.insert(options.counts.cend(), runs.units(*run)[n], count);
                options.total += count;
            }
        }
        table.insert(table.cend(), QString(key, n), options);
        first = last;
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
