// SPDX-License-Identifier: MIT
#include "estimates/memoryneed.h"

#include "build/runcounting.h"
#include "build/runhashtable.h"
#include "build/steplayout.h"
#include "build/wordunits.h"
#include "estimates/countingneed.h"
#include "estimates/runforecast.h"
#include "memory/memorywatch.h"
#include "table/tablememory.h"
#include "threads/parallel.h"

#include <QString>

#include <QVector>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <vector>

namespace MemoryNeed {

qint64 keyOrdering(qint64 records)
{
    // Each key packed for sorting as a run is, then where it starts and its
    // first step.
    return records * (CountedRunBytes + RecordBytes);
}

// Counting keeps a record per distinct run and a hash table, which
// doubles as it fills; while it doubles, the old slots live on beside the
// new. The serial count's array of runs is reserved whole where the
// address space allows, its pages taken as it fills; where it doubles
// instead, the checks before each growth tell. On the workers the table
// is one per shard, and the shards double theirs one at a time. Counting
// with records keeps each run's record, where each key begins and the
// keys' own table. Per run then a walk step, and one int naming its
// record while the steps are linked; per record two ints, in arrays that
// grow by doubling before they are trimmed.
qint64 countingPeak(const RunCounts &counts, qint64 positions, bool withRecords)
{
    const qint64 runs = counts.runs;
    const qint64 records = counts.records;
    const qint64 tableBytes = RunHashTable::slotsFor(runs) * RunHashTable::SlotBytes;
    const qint64 runBytes = runs * CountedRunBytes;
    const qint64 hashing = ThreadedCounting::applies(positions)
            ? ThreadedCountingNeed::resident(positions, runs, records, counts.firstBlockRuns,
                                             withRecords)
            : (withRecords ? (runs + records) * RecordOfRunBytes
                               + RunHashTable::slotsFor(records) * RunHashTable::SlotBytes
                           : 0)
                    + runBytes + tableBytes * 3 / 2;
    const qint64 linking =
            runs * (CountedRunBytes + RecordOfRunBytes + StepBytes) + records * RecordBytes * 3 / 2;
    return qMax(hashing, linking);
}

qint64 countingAddressSpace(const RunCounts &counts, qint64 positions, bool withRecords)
{
    const qint64 runs = counts.runs;
    const qint64 records = counts.records;
    if (ThreadedCounting::applies(positions)) {
        return ThreadedCountingNeed::addressSpace(positions, runs, records, counts.firstBlockRuns,
                                                  withRecords);
    }
    const auto capacity = MemoryWatch::doubledCapacity;
    QVector<qint64> arrays{capacity(runs) * CountedRunBytes,
                           RunHashTable::slotsFor(runs) * RunHashTable::SlotBytes};
    if (withRecords) {
        arrays << capacity(runs) * RecordOfRunBytes << capacity(records) * RecordOfRunBytes
               << RunHashTable::slotsFor(records) * RunHashTable::SlotBytes;
    }
    return std::accumulate(arrays.cbegin(), arrays.cend(), qint64(0))
            + *std::max_element(arrays.cbegin(), arrays.cend()) / 2;
}

qint64 walkArrays(qint64 runs, qint64 records)
{
    return runs * StepBytes + records * RecordBytes;
}

RunCounts countsOf(const SequenceRuns &runs)
{
    return {runs.runCount(), runs.recordCount(), runs.singleFollowerRecordCount(),
            runs.firstBlockRunCount()};
}

RunCounts worstCase(qint64 textLength, int n)
{
    const qint64 positions = qMax<qint64>(0, textLength - n);
    return {positions, positions + 1, 0};
}

RunCounts forecast(const QString &text, int n)
{
    if (text.size() <= n)
        return {};
    // Runs of n + 1 end before the text does; keys of n, one more place.
    RunCounts counts;
    counts.runs = RunForecast::distinctRuns(text, n + 1);
    const RunForecast::Keys keys = RunForecast::keys(text, n);
    counts.records = qMin(counts.runs, keys.distinct);
    // No fewer than the runs allow: a record of more than one follower
    // takes two runs at least.
    counts.singleFollowerRecords =
            qBound(qMax<qint64>(0, 2 * counts.records - counts.runs),
                   qint64(std::llround(keys.singleFollowerShare * double(counts.records))),
                   counts.records);
    const qint64 positions = text.size() - n;
    const qint64 firstBlock = ThreadedCounting::blockLength(positions);
    counts.firstBlockRuns = firstBlock >= positions
            ? counts.runs
            : RunForecast::distinctRuns(QStringView(text).left(int(firstBlock) + n), n + 1);
    return counts;
}

MemoryFigures commandLine(const RunCounts &counts, qint64 textLength, int n)
{
    const qint64 text = 2 * textLength;
    const qint64 sorting = keyOrdering(counts.records);
    const qint64 positions = qMax<qint64>(0, textLength - n);
    const qint64 counting = countingPeak(counts, positions, true);
    // The keys are sorted, where a walk asks for them, once the counting's
    // arrays are gone, beside the walk's.
    const qint64 ordering = walkArrays(counts.runs, counts.records) + sorting;
    return {text + qMax(counting, ordering),
            text + qMax(countingAddressSpace(counts, positions, true), qMax(counting, ordering))};
}

qint64 table(const RunCounts &counts, int n)
{
    return TableMemory::bytes(counts.records, counts.singleFollowerRecords, counts.runs, n);
}

qint64 table(const SequenceRuns &runs, int n)
{
    return table(countsOf(runs), n);
}

namespace {

// Whether a word can start at every letter of unit's script: one written
// without spaces, which the boundary finder cuts by a dictionary (Thai,
// Lao, Myanmar, Khmer), or each character a word (ideographs, kana,
// Hangul, and anything else from U+2E80 up, surrogates too).
bool startsAtEveryLetter(ushort code)
{
    return (code >= 0x0e00 && code < 0x0f00) || (code >= 0x1000 && code < 0x10a0)
            || (code >= 0x1780 && code < 0x1800) || (code >= 0x19e0 && code < 0x1a00)
            || code >= 0x2e80;
}

// The word starts in [begin, end) of text, at least as many as the
// boundary finder finds: a letter or digit after anything else, after a
// letter that is a word alone, and each letter that can be one.
qint64 wordStarts(const QString &text, qint64 begin, qint64 end)
{
    const QChar *units = text.constData();
    const auto isLetter = [](QChar unit) -> bool {
        const ushort code = unit.unicode();
        // Most texts are mostly ASCII: its letters and digits without a
        // look-up in the Unicode tables.
        if (code < 0x80)
            return (ushort((code | 0x20) - 'a') < 26) | (ushort(code - '0') < 10);
        return unit.isLetterOrNumber() || unit.isHighSurrogate();
    };
    // Whether a letter here could go on the word before it.
    bool joins = begin > 0 && isLetter(units[begin - 1])
            && !startsAtEveryLetter(units[begin - 1].unicode());
    qint64 starts = 0;
    for (qint64 i = begin; i < end; ++i) {
        const bool letter = isLetter(units[i]);
        starts += (letter && (!joins || startsAtEveryLetter(units[i].unicode()))) ? 1 : 0;
        joins = letter && !startsAtEveryLetter(units[i].unicode());
    }
    return starts;
}

// The distinct windows of length ids at positions [0, windows): counted
// where they are fewer than the sketch holds, else estimated from the
// SketchSize smallest of their hashes (within about 3 %). Takes no memory
// that grows with the text.
qint64 distinctWindows(const std::vector<quint32> &ids, int length, qint64 windows)
{
    constexpr size_t SketchSize = 1024;
    if (windows <= 0)
        return 0;
    Q_ASSERT(qint64(ids.size()) >= windows + length - 1);
    // A polynomial hash rolled along the ids, then mixed so that its
    // smallest values are a fair sample of the windows.
    constexpr quint64 Base = 0x9e3779b97f4a7c15ULL;
    quint64 lead = 1;
    quint64 rolled = 0;
    for (int i = 0; i < length; ++i) {
        rolled = rolled * Base + ids[size_t(i)];
        lead = i == 0 ? 1 : lead * Base;
    }
    const auto mixed = [](quint64 x) {
        x ^= x >> 30;
        x *= 0xbf58476d1ce4e5b9ULL;
        x ^= x >> 27;
        x *= 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    };
    std::set<quint64> smallest;
    for (qint64 position = 0;; ++position) {
        const quint64 hash = mixed(rolled);
        if (smallest.size() < SketchSize || hash < *smallest.rbegin()) {
            smallest.insert(hash);
            if (smallest.size() > SketchSize)
                smallest.erase(std::prev(smallest.end()));
        }
        if (position + 1 == windows)
            break;
        rolled = (rolled - ids[size_t(position)] * lead) * Base + ids[size_t(position + length)];
    }
    if (smallest.size() < SketchSize)
        return qint64(smallest.size());
    const double share = double(*smallest.rbegin()) / 18446744073709551616.0;
    return qMin(windows, qint64(std::llround(double(SketchSize - 1) / share)));
}

} // namespace

WordCounts wordForecast(const QString &text, int n)
{
    WordCounts counts;
    counts.textLength = text.size();
    const int parts = counts.textLength < Parallel::SerialBelow ? 1 : Parallel::threads();
    std::vector<qint64> starts(size_t(parts), 0);
    const auto count = [&](int part) {
        starts[size_t(part)] = wordStarts(text, Parallel::stretchBegin(part, parts, text.size()),
                                          Parallel::stretchBegin(part + 1, parts, text.size()));
    };
    if (parts == 1)
        count(0);
    else
        Parallel::forEach(parts, count);
    counts.units = std::accumulate(starts.begin(), starts.end(), qint64(0));
    counts.spellings = counts.units;
    counts.spellingLength = counts.textLength;
    counts.records = counts.runs = qMax<qint64>(0, counts.units - n);
    return counts;
}

WordCounts wordCountsOf(const WordText &words, int n)
{
    WordCounts counts;
    counts.textLength = words.written.size();
    counts.units = words.unitCount();
    counts.spellings = words.spellingCount();
    counts.spellingLength = words.spellings.size();
    // The records are the distinct keys followed, the runs the distinct
    // keys with their follower: one-ideograph words repeat, so that
    // Chinese at 2 holds a record at about half its positions.
    const qint64 positions = qMax<qint64>(0, counts.units - n);
    counts.records = distinctWindows(words.ids, n, positions);
    counts.runs = qMax(counts.records, distinctWindows(words.ids, n + 1, positions));
    return counts;
}

namespace {

// Numbering the spellings (splitWords), at its peak as the shards merge:
// the text and the written text, starts and the pieces' ids; each piece's
// first units and hashes (doubled as they grew) and its spellings' shard
// ids; the shards' tables (slots of 8 B, up to four a spelling), their
// spellings (doubled), starts (doubled) and orders; and the merged
// renumbering, starts and spellings.
qint64 spellingNumbering(const WordCounts &counts)
{
    const qint64 units = counts.units;
    const qint64 spellings = counts.spellings;
    // A piece's spellings are distinct within it, not across pieces.
    const qint64 pieceSpellings = qMin(units, spellings * 2 * qint64(qMax(1, Parallel::threads())));
    const qint64 text = 2 * counts.textLength;
    const qint64 shards =
            spellings * 32 + 4 * counts.spellingLength + spellings * 8 + spellings * 16;
    const qint64 merged = spellings * 4 + spellings * 4 + 2 * counts.spellingLength;
    return 2 * text + units * 8 + pieceSpellings * (16 + 4) + shards + merged;
}

} // namespace

MemoryFigures wordLeastNeed(const WordCounts &forecast)
{
    const qint64 bytes = 2 * forecast.textLength + forecast.units * qint64(2 * sizeof(int));
    return {bytes, bytes};
}

MemoryFigures wordCommandLine(const WordCounts &counts)
{
    const auto slotsFor = [](qint64 entries) {
        qint64 slotCount = 16;
        while (slotCount < entries * 2)
            slotCount *= 2;
        return slotCount * qint64(sizeof(int));
    };
    const qint64 units = counts.units;
    const qint64 records = counts.records;
    // At most one position a unit.
    const qint64 positions = units;
    const qint64 text = 2 * counts.textLength;
    // Joining the pieces split on the workers: the text, the pieces'
    // written texts, starts (each doubled as it grew) and ids, and the
    // whole's written text and starts.
    const qint64 joining = 3 * text + units * 8 + units * 4 + units * 4;
    // Then the text is gone; the written text, starts, ids and spellings
    // stay.
    const qint64 kept = text + units * 8 + 2 * counts.spellingLength + counts.spellings * 4;
    // Counting: each position's record, the keys' table and first
    // positions; then the group starts, the pairs, the steps and their
    // first steps.
    const qint64 numbering =
            kept + positions * 4 + slotsFor(positions) + MemoryWatch::doubledCapacity(records) * 4;
    const qint64 layout = kept + positions * 4 + records * 4 + records * 8 + positions * 8
            + counts.runs * 16 + records * 4;
    const qint64 peak = qMax(qMax(joining, spellingNumbering(counts)), qMax(numbering, layout));
    return {peak, peak};
}

} // namespace MemoryNeed
