// SPDX-License-Identifier: MIT
#include "itemwalk.h"

#include "randomindex.h"
#include "sequenceruns.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Makes random lines or sentences by stepping through a model's runs a unit at a time, and drops
// those that are too long or too close to the source text. The places where an item may begin are
// collected first; each try draws one of them, or takes the one fixed start given, and walks on to
// a line break or a sentence boundary. The check for copies indexes the text once, when it is
// constructed, by hashes of its lines or of its stretches of n + 1 units, and then confirms each
// hash match by comparing the units.
constexpr QChar LineBreak(u'\n');

// A polynomial hash modulo 2^64 in an odd multiplier (2^64 over the golden
// ratio), finished as the runs' hashes are.
constexpr quint64 GramBase = 0x9e3779b97f4a7c15ULL;

// Wraps modulo 2^64 by design. forEachGramHash() must arrive at the same value by rolling, or a
// gram looked up would miss its own entry.
quint64 polynomialHash(const QChar *units, int length)
{
    quint64 hash = 0;
    for (int i = 0; i < length; ++i)
        hash = hash * GramBase + units[i].unicode();
    return hash;
}

// Calls visit(start, length) for each line or sentence of the text.
template<typename Visit>
void forEachItemOfText(const QString &text, ItemSettings::Kind kind, Visit visit)
{
    const int length = int(text.size());
    if (kind == ItemSettings::Kind::Lines) {
        // The bound is <= so that an empty last line is visited too: "ab\n" gives (0, 2) and then
        // (3, 0). There is thus one visit more than there are line breaks, the number need() and
        // the constructor count on.
        for (int start = 0; start <= length;) {
            int end = int(text.indexOf(LineBreak, start));
            if (end < 0)
                end = length;
            visit(start, end - start);
            start = end + 1;
        }
        return;
    }
    // A sentence starts at its first unit that is not white space.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
    int start = 0;
    for (int end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        // The white space skipped is what the sentence begins with; what trails it stays in its
        // length. A sentence of nothing but white space is visited with length 0.
        while (start < end && text.at(start).isSpace())
            ++start;
        visit(start, end - start);
        start = end;
    }
}

// The first sentence boundary strictly inside units, or 0 for none.
int firstInnerBoundary(const QChar *units, int length)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, units, length);
    // The end of the units is itself a boundary and tells nothing about where a sentence ends, so
    // only one before it counts.
    for (int boundary = finder.toNextBoundary(); boundary > 0 && boundary < length;
         boundary = finder.toNextBoundary())
        return boundary;
    return 0;
}

// Whether the last unit of item ends a letter: a letter of its own, or the
// low half of a pair whose character is one.
bool endsLetter(const QString &item)
{
    const int length = int(item.size());
    // Reads the last unit unchecked: item must not be empty.
    const QChar last = item.at(length - 1);
    if (last.isLowSurrogate() && length > 1 && item.at(length - 2).isHighSurrogate())
        return QChar::isLetter(QChar::surrogateToUcs4(item.at(length - 2), last));
    return last.isLetter();
}

// The length without trailing white space, 0 where there is nothing else.
int solidLength(const QString &item)
{
    int length = int(item.size());
    while (length > 0 && item.at(length - 1).isSpace())
        --length;
    return length;
}

// A negative maximumOverlap sets no limit. New sentences need the grams even then, since a whole
// sentence is looked for as a stretch anywhere in the text, whereas whole lines have a table of
// their own.
bool needsGrams(const ItemSettings &settings)
{
    return settings.maximumOverlap >= 0
            || (settings.newOnly && settings.kind == ItemSettings::Kind::Sentences);
}

bool needsLines(const ItemSettings &settings)
{
    return settings.newOnly && settings.kind == ItemSettings::Kind::Lines;
}

} // namespace

// Items do not overlap and those kept have n units or more, so no more than size / n fit: 10 units
// at n = 3 give room for 4. n must be at least 1.
qint64 mostItemStarts(const QString &text, int n)
{
    return text.size() / n + 1;
}

std::vector<int> itemStarts(const QString &text, int n, ItemSettings::Kind kind)
{
    std::vector<int> starts;
    starts.reserve(size_t(mostItemStarts(text, n)));
    forEachItemOfText(text, kind, [&](int start, int length) {
        // A shorter item has no full key of n units to start a walk from.
        if (length >= n)
            starts.push_back(start);
    });
    starts.shrink_to_fit();
    return starts;
}

MemoryFigures CopyCheck::need(const QString &text, const ItemSettings &settings)
{
    qint64 bytes = 0;
    if (needsLines(settings))
        bytes += qint64(sizeof(Line)) * (text.count(LineBreak) + 1);
    if (needsGrams(settings))
        bytes += qint64(sizeof(quint64)) * text.size() + qint64(sizeof(int)) * (Buckets + 1);
    return {bytes, bytes};
}

CopyCheck::CopyCheck(QString text, int n, const ItemSettings &settings)
    : m_text(std::move(text))
    , m_gramLength(n + 1)
    , m_kind(settings.kind)
    , m_newOnly(settings.newOnly)
    , m_maximumOverlap(settings.maximumOverlap)
{
    const QChar *units = m_text.constData();
    if (needsLines(settings)) {
        m_lines.reserve(size_t(m_text.count(LineBreak)) + 1);
        forEachItemOfText(m_text, ItemSettings::Kind::Lines, [&](int start, int length) {
            m_lines.push_back({polynomialHash(units + start, length), start, length});
        });
        std::sort(m_lines.begin(), m_lines.end());
    }
    if (!needsGrams(settings))
        return;
    // A text shorter than one gram has no position to index.
    const int positions = int(m_text.size()) - m_gramLength + 1;
    if (positions <= 0)
        return;
    // Every position by its gram's hash, then by position: a counting sort
    // into buckets by the hash's high bits, then each bucket sorted. Two
    // grams with one hash share a range; the stretch's own units are
    // compared where it is looked for, so that costs time, never a wrong
    // answer.
    m_bucketStarts.assign(size_t(Buckets) + 1, 0);
    // Counted one place up, so that the running sum below turns counts into starts: counts of 2, 0
    // and 3 become 0, 2, 2, 5, and bucket b fills the entries from element b to element b + 1.
    forEachGramHash(units, positions,
                    [&](int, quint32 hash) { ++m_bucketStarts[bucketOf(hash) + 1]; });
    for (int bucket = 0; bucket < Buckets; ++bucket)
        m_bucketStarts[size_t(bucket) + 1] += m_bucketStarts[size_t(bucket)];
    m_gramEntries.resize(size_t(positions));
    {
        // A cursor for each bucket, moved on as entries are placed, while m_bucketStarts itself
        // stays as it is for the look-ups.
        std::vector<int> next(m_bucketStarts.begin(), m_bucketStarts.end() - 1);
        forEachGramHash(units, positions, [&](int position, quint32 hash) {
            // With the hash in the high half and the position in the low, plain integer order is
            // order by hash, then by position.
            m_gramEntries[size_t(next[bucketOf(hash)]++)] =
                    (quint64(hash) << 32) | quint32(position);
        });
    }
    for (int bucket = 0; bucket < Buckets; ++bucket)
        std::sort(m_gramEntries.begin() + m_bucketStarts[size_t(bucket)],
                  m_gramEntries.begin() + m_bucketStarts[size_t(bucket) + 1]);
}

template<typename Visit>
void CopyCheck::forEachGramHash(const QChar *units, int positions, Visit visit) const
{
    // The weight of a gram's first unit, GramBase to the power m_gramLength - 1. For grams of two
    // units, rolling from "ab" to "bc" takes a * GramBase away, multiplies what is left by
    // GramBase and adds c.
    quint64 highestPower = 1;
    for (int i = 1; i < m_gramLength; ++i)
        highestPower *= GramBase;
    quint64 hash = polynomialHash(units, m_gramLength);
    for (int position = 0; position < positions; ++position) {
        if (position > 0)
            hash = (hash - units[position - 1].unicode() * highestPower) * GramBase
                    + units[position + m_gramLength - 1].unicode();
        visit(position, SequenceRuns::finishHash(hash));
    }
}

// The result is a range of indices into m_gramEntries, not of text positions, and can include
// other grams that share the hash. Reads m_gramLength units from gram.
CopyCheck::Range CopyCheck::occurrences(const QChar *gram) const
{
    const quint32 hash = SequenceRuns::finishHash(polynomialHash(gram, m_gramLength));
    const size_t bucket = bucketOf(hash);
    const auto begin = m_gramEntries.begin() + m_bucketStarts[bucket];
    const auto end = m_gramEntries.begin() + m_bucketStarts[bucket + 1];
    const auto first = std::lower_bound(begin, end, quint64(hash) << 32);
    const auto last = std::lower_bound(first, end, (quint64(hash) + 1) << 32);
    return {int(first - m_gramEntries.begin()), int(last - m_gramEntries.begin())};
}

bool CopyCheck::isWholeLine(const QChar *item, int length) const
{
    const quint64 hash = polynomialHash(item, length);
    const QChar *text = m_text.constData();
    auto line = std::lower_bound(m_lines.begin(), m_lines.end(), Line{hash, -1, 0});
    // Lines of one hash stand together in the sorted table; length and units are compared because
    // different lines can share a hash.
    for (; line != m_lines.end() && line->hash == hash; ++line) {
        if (line->length == length && std::equal(item, item + length, text + line->start))
            return true;
    }
    return false;
}

// grams: where each gram of stretch occurs (an empty range for one the
// text lacks). The stretch occurs where its rarest gram does, shifted back.
bool CopyCheck::occursWithGrams(const QChar *stretch, int length, const Range *grams) const
{
    // The stretch must hold at least one gram, which isCopy() sees to. Fewest occurrences means
    // fewest comparisons below.
    int rarest = 0;
    for (int offset = 0; offset + m_gramLength <= length; ++offset) {
        if (grams[offset].size() == 0)
            return false;
        if (grams[offset].size() < grams[rarest].size())
            rarest = offset;
    }
    const QChar *text = m_text.constData();
    const int textLength = int(m_text.size());
    for (int entry = grams[rarest].begin; entry < grams[rarest].end; ++entry) {
        // The low half of an entry is the gram's position. With the rarest gram at offset 3, an
        // occurrence at 10 puts the stretch at 7, while one at 2 would put it before the text and
        // is passed over.
        const int start = int(quint32(m_gramEntries[size_t(entry)])) - rarest;
        if (start >= 0 && start + length <= textLength
            && std::equal(stretch, stretch + length, text + start))
            return true;
    }
    return false;
}

bool CopyCheck::occurs(const QChar *stretch, int length) const
{
    // Shorter than a gram: rare enough to search the text for.
    return m_text.indexOf(QString::fromRawData(stretch, length)) >= 0;
}

bool CopyCheck::isCopy(const QChar *item, int length) const
{
    if (m_newOnly && m_kind == ItemSettings::Kind::Lines && isWholeLine(item, length))
        return true;
    const bool whole = m_newOnly && m_kind == ItemSettings::Kind::Sentences;
    // One more than the length means that no stretch is looked for.
    int window = length + 1;
    // The shortest shared stretch that is too long: at an overlap of 0.5, an item of 10 units may
    // share 5 and is a copy at 6. Longer shared stretches need no test of their own, as each
    // contains one of this length.
    if (m_maximumOverlap >= 0)
        window = int(std::floor(m_maximumOverlap * length)) + 1;
    if (whole)
        window = qMin(window, length);
    if (window > length)
        return false;
    if (window < m_gramLength) {
        for (int start = 0; start + window <= length; ++start) {
            if (occurs(item + start, window))
                return true;
        }
        return false;
    }
    // Each gram of the item is looked up once, and the overlapping windows share the results: the
    // window at start reads them from grams[start] on.
    std::vector<Range> grams(size_t(length - m_gramLength + 1));
    for (int offset = 0; offset + m_gramLength <= length; ++offset)
        grams[size_t(offset)] = occurrences(item + offset);
    for (int start = 0; start + window <= length; ++start) {
        if (occursWithGrams(item + start, window, grams.data() + start))
            return true;
    }
    return false;
}

ItemWalk::ItemWalk(SequenceRuns &runs, QString text, int n, const ItemSettings &settings,
                   std::vector<int> starts, QString start, int startKey, const CopyCheck *copies)
    : m_runs(runs)
    , m_text(std::move(text))
    , m_n(n)
    , m_settings(settings)
    , m_starts(std::move(starts))
    , m_walks(runs.walksAt(m_starts))
    , m_start(std::move(start))
    , m_startKey(startKey)
    , m_startWalk(startKey >= 0 ? runs.walkAt(startKey) : SequenceRuns::Walk())
    , m_copies(copies)
{
    // Without a fixed start, walkOne() draws from m_starts, which then must hold something.
    Q_ASSERT(m_startKey >= 0 || !m_starts.empty());
}

qint64 ItemWalk::bytesPerStart()
{
    return qint64(sizeof(int)) + qint64(sizeof(SequenceRuns::Walk));
}

ItemWalk::End ItemWalk::walkOne(QString &item)
{
    SequenceRuns::Walk walk = m_startWalk;
    item.resize(0);
    if (m_startKey >= 0) {
        item.append(m_start);
    } else {
        const auto drawn = size_t(randomIndexOfMany(int(m_starts.size())));
        // itemStarts() keeps only items of n units or more, so these n units lie within one item.
        // m_walks runs parallel to m_starts, hence the same index.
        item.append(m_text.constData() + m_starts[drawn], m_n);
        walk = m_walks[drawn];
    }
    const bool lines = m_settings.kind == ItemSettings::Kind::Lines;
    const int maximum = m_settings.maximumLength;
    // For sentences the limit is held against the length up to the last unit that is not white
    // space, as trailing space is cut off in the end.
    int solid = lines ? int(item.size()) : solidLength(item);
    if (solid > maximum)
        return End::TooLong;
    // A sentence boundary after punctuation is only sure once a letter (or
    // a line break) follows; until then one may be waiting.
    bool waiting = true;
    QChar unit;
    while (m_runs.stepWalk(walk, unit)) {
        if (lines) {
            if (unit == LineBreak)
                break;
            item.append(unit);
            if (int(item.size()) > maximum)
                return End::TooLong;
            continue;
        }
        item.append(unit);
        const bool isBreak = unit == LineBreak;
        if (isBreak || endsLetter(item)) {
            if (waiting) {
                // The unit just added can show that the sentence ended earlier: at the N of "Go!
                // N" the boundary is at 4, the item is cut to "Go! " and the trimming at the end
                // leaves "Go!".
                const int boundary = firstInnerBoundary(item.constData(), int(item.size()));
                if (boundary > 0) {
                    item.truncate(boundary);
                    break;
                }
            }
            // No boundary so far, so the finder need not go over the whole item again at each
            // letter until other punctuation comes.
            waiting = false;
            if (isBreak)
                break;
        } else if (!unit.isLetterOrNumber() && !unit.isSpace()) {
            waiting = true;
        }
        if (!unit.isSpace())
            solid = int(item.size());
        // Tested only after the cut at a boundary, so the first letter of the next sentence does
        // not count: with a maximum of 3, "Go!" is kept although the N was appended.
        if (solid > maximum)
            return End::TooLong;
    }
    if (!lines)
        item.truncate(solidLength(item));
    return End::Kept;
}

// The tries add up in m_counts over all calls, so the allowance is for the whole walk and not for
// one item. On false, item may hold the last text rejected and is not a result.
bool ItemWalk::next(QString &item)
{
    const qint64 allowed = m_settings.triesAllowed();
    while (m_counts.tries < allowed) {
        ++m_counts.tries;
        if (walkOne(item) == End::TooLong) {
            ++m_counts.tooLong;
            continue;
        }
        if (m_copies && m_copies->isCopy(item.constData(), int(item.size()))) {
            ++m_counts.copies;
            continue;
        }
        ++m_counts.written;
        return true;
    }
    return false;
}
