// SPDX-License-Identifier: MIT
#include "estimates/wordneed.h"

#include "build/runhashtable.h"
#include "build/wordpieces.h"
#include "build/wordrule.h"
#include "build/wordunits.h"
#include "memory/memorywatch.h"
#include "threads/parallel.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace MemoryNeed {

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

bool isLetter(QChar unit)
{
    const ushort code = unit.unicode();
    // Most texts are mostly ASCII: its letters and digits without a
    // look-up in the Unicode tables.
    if (code < 0x80)
        return (ushort((code | 0x20) - 'a') < 26) | (ushort(code - '0') < 10);
    return unit.isLetterOrNumber() || unit.isHighSurrogate();
}

// Whether a letter after unit could go on the word unit ends.
bool joinsAfter(QChar unit)
{
    return isLetter(unit) && !startsAtEveryLetter(unit.unicode());
}

// Calls atStart(i) for each word start i in [begin, end) of text, at least
// as many as the boundary finder finds: a letter or digit after anything
// else, after a letter that is a word alone, and each letter that can be
// one.
template<typename AtStart>
void forEachWordStart(const QString &text, qint64 begin, qint64 end, const AtStart &atStart)
{
    const QChar *units = text.constData();
    // Whether a letter here could go on the word before it.
    bool joins = begin > 0 && joinsAfter(units[begin - 1]);
    for (qint64 i = begin; i < end; ++i) {
        const bool letter = isLetter(units[i]);
        if (letter && (!joins || startsAtEveryLetter(units[i].unicode())))
            atStart(i);
        joins = letter && !startsAtEveryLetter(units[i].unicode());
    }
}

qint64 wordStarts(const QString &text, qint64 begin, qint64 end)
{
    qint64 starts = 0;
    forEachWordStart(text, begin, end, [&](qint64) { ++starts; });
    return starts;
}

quint64 mixed(quint64 x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The size smallest of a stream of mixed hashes, each with a length: how
// many distinct values the stream holds, counted where they are fewer,
// else estimated from the largest of them (within about 3 % for 1024, 6 %
// for 256). Takes no memory that grows with the stream.
// Invariants:
// 1. smallest holds size entries at most, distinct hashes, in a heap with
//    the largest on top.
class Sketch
{
public:
    explicit Sketch(size_t size)
        : m_size(size)
    {
        MemoryWatch::reserve(m_smallest, size + 1);
    }
    void add(quint64 hash, qint64 length = 0)
    {
        const bool full = m_smallest.size() == m_size;
        if (full && hash >= m_smallest.front().first)
            return;
        // Met again: past the first values few hashes come here.
        for (const auto &entry : m_smallest) {
            if (entry.first == hash)
                return;
        }
        m_smallest.emplace_back(hash, length);
        std::push_heap(m_smallest.begin(), m_smallest.end());
        if (full) {
            std::pop_heap(m_smallest.begin(), m_smallest.end());
            m_smallest.pop_back();
        }
        Q_ASSERT(m_smallest.size() <= m_size && std::is_heap(m_smallest.begin(), m_smallest.end()));
    }
    void add(const Sketch &other)
    {
        for (const auto &entry : other.m_smallest)
            add(entry.first, entry.second);
    }
    qint64 distinct() const
    {
        Q_ASSERT(invariantsHold());
        if (m_smallest.size() < m_size)
            return qint64(m_smallest.size());
        const double share = double(m_smallest.front().first) / 18446744073709551616.0;
        return qint64(std::llround(double(m_size - 1) / share));
    }
    // The values' mean length.
    double meanLength() const
    {
        qint64 lengths = 0;
        for (const auto &entry : m_smallest)
            lengths += entry.second;
        return m_smallest.empty() ? 0.0 : double(lengths) / double(m_smallest.size());
    }

private:
    bool invariantsHold() const
    {
        if (m_smallest.size() > m_size || !std::is_heap(m_smallest.begin(), m_smallest.end()))
            return false;
        std::vector<quint64> hashes;
        for (const auto &entry : m_smallest)
            hashes.push_back(entry.first);
        std::sort(hashes.begin(), hashes.end());
        return std::adjacent_find(hashes.begin(), hashes.end()) == hashes.end();
    }
    size_t m_size;
    std::vector<std::pair<quint64, qint64>> m_smallest;
};

// The distinct windows of length ids at positions [0, windows), as a
// Sketch of their hashes finds them.
qint64 distinctWindows(const std::vector<quint32> &ids, int length, qint64 windows)
{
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
    Sketch sketch(1024);
    for (qint64 position = 0;; ++position) {
        sketch.add(mixed(rolled));
        if (position + 1 == windows)
            break;
        rolled = (rolled - ids[size_t(position)] * lead) * Base + ids[size_t(position + length)];
    }
    return qMin(windows, sketch.distinct());
}

// A stretch of the text sampled: its units, the sketches of their
// spellings and of the windows of n and n + 1 of them.
struct SampledPart
{
    // Smaller than the count's: a sample for each of the workers' parts.
    static constexpr size_t SampleSize = 256;
    qint64 units = 0;
    Sketch spellings{SampleSize};
    Sketch keys{SampleSize};
    Sketch runs{SampleSize};
};

// Each unit taken as the text from its start to the next (to end for the
// last), hashed; each window of n and n + 1 units by their hashes.
void samplePart(const QString &text, qint64 begin, qint64 end, int n, SampledPart &part)
{
    std::vector<quint64> last(size_t(n) + 1, 0);
    const auto addUnit = [&](qint64 from, qint64 to) {
        quint64 hash = 0;
        for (qint64 i = from; i < to; ++i)
            hash = (hash + text[int(i)].unicode()) * 0x9e3779b97f4a7c15ULL;
        hash = mixed(hash);
        part.spellings.add(hash, to - from);
        last[size_t(part.units % (n + 1))] = hash;
        ++part.units;
        // The window of the last n units, then n + 1, once there are so many.
        quint64 window = 0;
        for (qint64 back = 0; back <= n && back < part.units; ++back) {
            window = mixed(window + last[size_t((part.units - 1 - back) % (n + 1))]);
            if (back + 1 == n)
                part.keys.add(window);
            else if (back == n)
                part.runs.add(window);
        }
    };
    qint64 previous = -1;
    forEachWordStart(text, begin, end, [&](qint64 start) {
        if (previous >= 0)
            addUnit(previous, start);
        previous = start;
    });
    if (previous < 0)
        return;
    // The last unit goes on to the next start, past the stretch's end.
    qint64 to = end;
    while (to < text.size() && isLetter(text[int(to)]) && joinsAfter(text[int(to) - 1]))
        ++to;
    while (to < text.size() && !isLetter(text[int(to)]))
        ++to;
    addUnit(previous, to);
}

// Invariants 1 and 2 of WordCounts, for a model of order n.
bool countsHold(const WordCounts &counts, int n)
{
    const qint64 positions = qMax<qint64>(0, counts.units - n);
    return counts.spellings <= counts.units && counts.spellingLength <= counts.textLength
            && (counts.pieceSpellings < 0
                || (counts.pieceSpellings >= counts.spellings
                    && counts.pieceSpellings <= counts.units))
            && counts.records <= counts.runs && counts.runs <= positions;
}

} // namespace

WordCounts wordForecast(const QString &text, int n)
{
    WordCounts counts;
    counts.textLength = counts.writtenLength = text.size();
    counts.pieces = pieceCount(text.size());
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
    Q_ASSERT(countsHold(counts, n));
    return counts;
}

WordCounts wordSample(const QString &text, int n)
{
    WordCounts counts;
    counts.textLength = counts.writtenLength = text.size();
    // The pieces the split cuts: a text with few line breaks is one.
    const std::vector<int> cuts = pieceCuts(text);
    counts.pieces = qint64(cuts.size()) - 1;
    const int parts = int(counts.pieces);
    std::vector<SampledPart> sampled(static_cast<size_t>(parts));
    const auto sample = [&](int part) {
        samplePart(text, cuts[size_t(part)], cuts[size_t(part) + 1], n, sampled[size_t(part)]);
    };
    if (parts == 1)
        sample(0);
    else
        Parallel::forEach(parts, sample);
    Sketch spellings(SampledPart::SampleSize);
    Sketch keys(SampledPart::SampleSize);
    Sketch runs(SampledPart::SampleSize);
    counts.pieceSpellings = 0;
    for (const SampledPart &part : sampled) {
        counts.units += part.units;
        counts.pieceSpellings += part.spellings.distinct();
        spellings.add(part.spellings);
        keys.add(part.keys);
        runs.add(part.runs);
    }
    counts.spellings = qMin(counts.units, spellings.distinct());
    counts.pieceSpellings = qBound(counts.spellings, counts.pieceSpellings, counts.units);
    counts.spellingLength =
            qMin(counts.textLength,
                 qint64(std::llround(spellings.meanLength() * double(counts.spellings))));
    const qint64 positions = qMax<qint64>(0, counts.units - n);
    counts.records = qMin(positions, keys.distinct());
    counts.runs = qBound(counts.records, runs.distinct(), positions);
    Q_ASSERT(countsHold(counts, n));
    return counts;
}

WordCounts wordCountsOf(const WordText &words, int n, qint64 textLength,
                        const std::vector<int> *pieceUnits)
{
    WordCounts counts;
    counts.writtenLength = words.written.size();
    counts.textLength = textLength < 0 ? counts.writtenLength : textLength;
    counts.units = words.unitCount();
    counts.spellings = words.spellingCount();
    counts.spellingLength = words.spellings.size();
    // Each piece's spellings counted over its units: those the split
    // made where known, else pieces cut about evenly.
    counts.pieces =
            pieceUnits != nullptr ? qint64(pieceUnits->size()) : pieceCount(counts.textLength);
    const auto pieceBegin = [&](qint64 piece) {
        if (pieceUnits == nullptr)
            return Parallel::stretchBegin(int(piece), int(counts.pieces), counts.units);
        return piece < counts.pieces ? qint64((*pieceUnits)[size_t(piece)]) : counts.units;
    };
    if (counts.pieces > 1) {
        MemoryWatch::allow(counts.spellings * qint64(sizeof(qint64)));
        std::vector<qint64> seenIn(size_t(counts.spellings), -1);
        counts.pieceSpellings = 0;
        for (qint64 piece = 0; piece < counts.pieces; ++piece) {
            const qint64 end = pieceBegin(piece + 1);
            for (qint64 i = pieceBegin(piece); i < end; ++i) {
                qint64 &seen = seenIn[words.ids[size_t(i)]];
                counts.pieceSpellings += seen == piece ? 0 : 1;
                seen = piece;
            }
        }
    } else {
        counts.pieceSpellings = counts.spellings;
    }
    // The records are the distinct keys followed, the runs the distinct
    // keys with their follower: one-ideograph words repeat, so that
    // Chinese at 2 holds a record at about half its positions.
    const qint64 positions = qMax<qint64>(0, counts.units - n);
    counts.records = distinctWindows(words.ids, n, positions);
    counts.runs = qMax(counts.records, distinctWindows(words.ids, n + 1, positions));
    Q_ASSERT(countsHold(counts, n));
    return counts;
}

namespace {

// Arrays of count entries in all, shared out evenly among parts that grew
// by doubling: each touches its last block as far as it is filled and the
// whole block before it, freed inside the heap, and maps both.
qint64 doubledInParts(qint64 count, qint64 parts, bool touched)
{
    const qint64 capacity = parts * MemoryWatch::doubledCapacity((count + parts - 1) / parts);
    return (touched ? count : capacity) + capacity / 2;
}

// The split (splitWords) at its peak, as the pieces are joined or as the
// shards merge: the pages it touches (touched), else the blocks it maps.
// The pieces' written texts are reserved at their length in the text, and
// touched as far as they are written; arrays grown by doubling touch
// their last block as far as it is filled and the one before it, freed
// inside the heap, and map both (doubledInParts()). The boundary finder's
// blocks of the pieces the workers split at once are freed inside the
// heap too, and taken again by the ids and first units of the pieces
// split after them; a single piece's go as it is split, but for the attributes, a
// byte a code unit. Joined, the pieces' written texts are copied one
// after another, each gone once copied: a block of its own
// (heapsettings.h), handed back whole, where it is SmallBlockBytes or
// more; then the starts.
qint64 splitting(const WordCounts &counts, bool touched)
{
    const qint64 units = counts.units;
    const qint64 spellings = counts.spellings;
    const qint64 pieces = qMax<qint64>(1, counts.pieces);
    const qint64 pieceSpellings =
            counts.pieceSpellings >= 0 ? counts.pieceSpellings : qMin(units, spellings * pieces);
    const auto doubled = [&](qint64 count, qint64 parts) {
        return doubledInParts(count, parts, touched);
    };
    const qint64 text = 2 * counts.textLength;
    const qint64 written = touched ? 2 * counts.writtenLength : text;
    const qint64 atOnce = qMin<qint64>(pieces, Parallel::threads());
    const qint64 pieceStarts = 4 * doubled(units, pieces);
    // Each spelling's first unit and hash in its piece, 4 B each.
    const qint64 firstUnits = 8 * doubled(pieceSpellings, pieces);
    const qint64 finder = pieces > 1 ? qMax<qint64>(0,
                                                    (FinderBytesPerUnit * counts.textLength * atOnce
                                                     - (4 * units + firstUnits) * (pieces - atOnce))
                                                            / pieces)
                                     : 0;
    const qint64 splitFinder = pieces > 1 ? finder : counts.textLength;
    const qint64 split = text + splitFinder + written + pieceStarts + 4 * units + firstUnits;
    const qint64 pieceWritten = 2 * counts.writtenLength / pieces;
    const qint64 wholeStarts = 4 * (units + 1);
    qint64 joined = 4 * units;
    if (pieces > 1 && pieceWritten >= MemoryWatch::SmallBlockBytes)
        joined = qMax(touched ? pieceWritten : 2 * counts.writtenLength, wholeStarts);
    else if (pieces > 1)
        joined = 2 * counts.writtenLength + wholeStarts;
    // Numbering: the pieces' spellings' shard ids, and each shard's table
    // (slots of 8 B, doubled as a RunHashTable's are), its spellings'
    // first units and order (16 B a spelling); then the merged
    // renumbering, starts and spellings.
    const qint64 shardCount = pieces > 1 ? Parallel::threads() : 1;
    const qint64 shards =
            8 * shardCount * RunHashTable::slotsFor((spellings + shardCount - 1) / shardCount)
            + 4 * doubled(spellings, shardCount) + 16 * spellings;
    const qint64 merged = 4 * spellings + 4 * (spellings + 1) + 2 * counts.spellingLength;
    const qint64 numbering = text + finder + (pieces > 1 ? 2 * counts.writtenLength : written)
            + 4 * (units + 1) + 4 * units + firstUnits + 4 * pieceSpellings + merged
            + qMax(shards, 4 * units);
    return qMax(split + joined, numbering);
}

// The count (countWordRuns) at its peak beside what the split keeps, as
// it numbers the keys or lays out the steps, and the walk's order of the
// keys beside the model.
qint64 counting(const WordCounts &counts)
{
    const qint64 units = counts.units;
    const qint64 records = counts.records;
    const qint64 runs = counts.runs;
    const qint64 positions = qMax<qint64>(0, units - 1);
    const qint64 kept = 2 * counts.writtenLength + 8 * units + 4 + 2 * counts.spellingLength
            + 4 * (counts.spellings + 1);
    // Each position's record, the keys' table (4 B slots, twice the
    // positions at least) and their first positions, doubled, the block
    // before the last doubling beside it.
    const qint64 numbering = kept + 4 * positions + RunHashTable::slotsFor(positions) * 4
            + MemoryWatch::doubledCapacity(records) * 6;
    // The keys' first positions stay, at their doubled capacity, beside
    // the records' group starts and cursors, the pairs (8 B), then the
    // steps (16 B) and each record's first step.
    const qint64 keyPositions = 4 * MemoryWatch::doubledCapacity(records);
    const qint64 pairs =
            kept + 4 * positions + keyPositions + 4 * records + 8 * records + 8 * positions;
    const qint64 layout = kept + 4 * positions + keyPositions + 4 * records + 4 * records
            + 8 * positions + 16 * runs + 4 * records;
    const qint64 walk =
            kept + 4 * positions + keyPositions + 4 * records + 16 * runs + wordKeyOrder(records);
    return qMax(qMax(numbering, pairs), qMax(layout, walk));
}

} // namespace

qint64 wordKeyOrder(qint64 records)
{
    return records * qint64(sizeof(int));
}

MemoryFigures wordLeastNeed(const WordCounts &forecast)
{
    const qint64 bytes = 2 * forecast.textLength + forecast.units * qint64(2 * sizeof(int));
    return {bytes, bytes};
}

MemoryFigures wordCommandLine(const WordCounts &counts)
{
    Q_ASSERT(countsHold(counts, 0));
    // The workers' stacks, where the split runs on them.
    const qint64 stacks =
            counts.pieces > 1 ? qint64(Parallel::threads() - 1) * Parallel::StackTouchedBytes : 0;
    const qint64 count = counting(counts);
    return {stacks + qMax(splitting(counts, true), count),
            stacks + qMax(splitting(counts, false), count)};
}

} // namespace MemoryNeed
