// SPDX-License-Identifier: MIT
#include "walk/copycheck.h"

#include "build/rollinghash.h"
#include "walk/sequenceruns.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Decides whether an item repeats the text, using up to two sorted indexes built once from that
// text. The constructor fills a line table, a table of gram hashes, or both, as the two predicates
// here say; need() weighs memory by the same predicates. isCopy() tests the same settings again,
// so a change to one condition must reach the others. It tries whole lines first, then slides a
// window over the item. Hashes only narrow the candidates: a match counts after its units have
// been compared.
bool needsGrams(const ItemSettings &settings)
{
    return settings.maximumOverlap >= 0
            || (settings.newOnly && settings.kind == ItemSettings::Kind::Sentences);
}

// Independent of needsGrams(): lines with newOnly and an overlap limit need both indexes.
bool needsLines(const ItemSettings &settings)
{
    return settings.newOnly && settings.kind == ItemSettings::Kind::Lines;
}

} // namespace

MemoryFigures CopyCheck::need(const QString &text, const ItemSettings &settings)
{
    qint64 bytes = 0;
    // One more line than there are breaks, as forEachItemOfText() visits them: "a\nb\n" has two
    // breaks and three lines, the last one empty.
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
    // Taken from m_text, since the parameter has been moved from by now.
    const QChar *units = m_text.constData();
    if (needsLines(settings)) {
        m_lines.reserve(size_t(m_text.count(LineBreak)) + 1);
        forEachItemOfText(m_text, ItemSettings::Kind::Lines, [&](int start, int length) {
            m_lines.push_back({RollingHash::polynomialOf(units + start, length), start, length});
        });
        std::sort(m_lines.begin(), m_lines.end());
    }
    if (!needsGrams(settings))
        return;
    const int positions = int(m_text.size()) - m_gramLength + 1;
    if (positions <= 0)
        return;
    // Every position by its gram's hash, then by position: a counting sort
    // into buckets by the hash's high bits, then each bucket sorted. Two
    // grams with one hash share a range; the stretch's own units are
    // compared where it is looked for, so that costs time, never a wrong
    // answer.
    m_bucketStarts.assign(size_t(Buckets) + 1, 0);
    // Counts go one slot up, so that the running sum below turns them into beginnings: bucket
    // counts 2, 0, 3 become 0, 2, 2, 5.
    forEachGramHash(units, positions,
                    [&](int, quint32 hash) { ++m_bucketStarts[bucketOf(hash) + 1]; });
    for (int bucket = 0; bucket < Buckets; ++bucket)
        m_bucketStarts[size_t(bucket) + 1] += m_bucketStarts[size_t(bucket)];
    m_gramEntries.resize(size_t(positions));
    {
        // A copy serves as the write cursors, because occurrences() still needs the beginnings
        // unchanged.
        std::vector<int> next(m_bucketStarts.begin(), m_bucketStarts.end() - 1);
        forEachGramHash(units, positions, [&](int position, quint32 hash) {
            m_gramEntries[size_t(next[bucketOf(hash)]++)] =
                    (quint64(hash) << 32) | quint32(position);
        });
    }
    // A bucket is the top 16 bits of the hash, thus of the entry too, so sorted buckets leave the
    // whole array ascending.
    for (int bucket = 0; bucket < Buckets; ++bucket)
        std::sort(m_gramEntries.begin() + m_bucketStarts[size_t(bucket)],
                  m_gramEntries.begin() + m_bucketStarts[size_t(bucket) + 1]);
}

template<typename Visit>
void CopyCheck::forEachGramHash(const QChar *units, int positions, Visit visit) const
{
    RollingHash::Polynomial hash(units, m_gramLength, 0);
    for (int position = 0; position < positions; ++position) {
        // Rolls on before a visit, not after it, so the window never moves past the last gram.
        if (position > 0)
            hash.next();
        visit(position, SequenceRuns::finishHash(hash.value()));
    }
}

CopyCheck::Range CopyCheck::occurrences(const QChar *gram) const
{
    // Must be finished the same way as in forEachGramHash(), or no lookup would meet its entries.
    const quint32 hash = SequenceRuns::finishHash(RollingHash::polynomialOf(gram, m_gramLength));
    const size_t bucket = bucketOf(hash);
    const auto begin = m_gramEntries.begin() + m_bucketStarts[bucket];
    const auto end = m_gramEntries.begin() + m_bucketStarts[bucket + 1];
    const auto first = std::lower_bound(begin, end, quint64(hash) << 32);
    const auto last = std::lower_bound(first, end, (quint64(hash) + 1) << 32);
    return {int(first - m_gramEntries.begin()), int(last - m_gramEntries.begin())};
}

bool CopyCheck::isWholeLine(const QChar *item, int length) const
{
    const quint64 hash = RollingHash::polynomialOf(item, length);
    const QChar *text = m_text.constData();
    // Start -1 sorts before every real line with this hash, so the scan begins at the first of
    // them.
    auto line = std::lower_bound(m_lines.begin(), m_lines.end(), Line{hash, -1, 0});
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
    int rarest = 0;
    for (int offset = 0; offset + m_gramLength <= length; ++offset) {
        if (grams[offset].size() == 0)
            return false;
        // The fewest entries mean the fewest full comparisons below.
        if (grams[offset].size() < grams[rarest].size())
            rarest = offset;
    }
    const QChar *text = m_text.constData();
    const int textLength = int(m_text.size());
    for (int entry = grams[rarest].begin; entry < grams[rarest].end; ++entry) {
        // The low 32 bits are the gram's position: found at 100 with rarest 7, the stretch would
        // start at 93. Near the text's start this can be negative, hence the check.
        const int start = int(quint32(m_gramEntries[size_t(entry)])) - rarest;
        if (start >= 0 && start + length <= textLength
            && std::equal(stretch, stretch + length, text + start))
            return true;
    }
    return false;
}

// The raw string borrows the units for this call alone. Each call scans the text.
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
    int window = length + 1;
    // The shortest length above the limit: 0.5 of 41 units is 20.5, so 21. Any longer shared
    // stretch contains one of this length, so testing one window size is enough.
    if (m_maximumOverlap >= 0)
        window = int(std::floor(m_maximumOverlap * length)) + 1;
    if (whole)
        window = qMin(window, length);
    // Reached with no overlap limit, or a limit of 1, unless a whole sentence is looked for.
    if (window > length)
        return false;
    // Such a window holds no complete gram, so the index cannot help. From here on each window has
    // at least one, which occursWithGrams() relies on.
    if (window < m_gramLength) {
        for (int start = 0; start + window <= length; ++start) {
            if (occurs(item + start, window))
                return true;
        }
        return false;
    }
    // Looked up once per offset and shared by the overlapping windows; the window at start reads
    // its own grams from grams[start] on.
    std::vector<Range> grams(size_t(length - m_gramLength + 1));
    for (int offset = 0; offset + m_gramLength <= length; ++offset)
        grams[size_t(offset)] = occurrences(item + offset);
    for (int start = 0; start + window <= length; ++start) {
        if (occursWithGrams(item + start, window, grams.data() + start))
            return true;
    }
    return false;
}
