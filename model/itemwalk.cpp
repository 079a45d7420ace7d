// SPDX-License-Identifier: MIT
#include "itemwalk.h"

#include "randomindex.h"
#include "sequenceruns.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr QChar LineBreak(u'\n');

// A polynomial hash modulo 2^64 in an odd multiplier (2^64 over the golden
// ratio), finished as the runs' hashes are.
constexpr quint64 GramBase = 0x9e3779b97f4a7c15ULL;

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
        for (int start = 0; start <= length;) {
            int end = int(text.indexOf(LineBreak, start));
            if (end < 0)
                end = length;
            visit(start, end - start);
            start = end + 1;
        }
        return;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
    int start = 0;
    for (int end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        visit(start, end - start);
        start = end;
    }
}

// The first sentence boundary strictly inside units, or 0 for none.
int firstInnerBoundary(const QChar *units, int length)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, units, length);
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
    const QChar last = item.at(length - 1);
    if (last.isLowSurrogate() && length > 1 && item.at(length - 2).isHighSurrogate())
        return QChar::isLetter(QChar::surrogateToUcs4(item.at(length - 2), last));
    return last.isLetter();
}

int solidLength(const QString &item)
{
    int length = int(item.size());
    while (length > 0 && item.at(length - 1).isSpace())
        --length;
    return length;
}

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

qint64 countItemStarts(const QString &text, int n, ItemSettings::Kind kind)
{
    qint64 count = 0;
    forEachItemOfText(text, kind, [&](int, int length) { count += length >= n ? 1 : 0; });
    return count;
}

std::vector<int> itemStarts(const QString &text, int n, ItemSettings::Kind kind)
{
    std::vector<int> starts;
    starts.reserve(size_t(countItemStarts(text, n, kind)));
    forEachItemOfText(text, kind, [&](int start, int length) {
        if (length >= n)
            starts.push_back(start);
    });
    return starts;
}

MemoryFigures CopyCheck::need(const QString &text, const ItemSettings &settings, int runCount)
{
    qint64 bytes = 0;
    if (needsLines(settings))
        bytes += qint64(sizeof(Line)) * (text.count(LineBreak) + 1);
    if (needsGrams(settings)) {
        // The table's slots double up to twice the grams, the old ones
        // living on while they are moved.
        bytes += RunHashTable::slotsFor(runCount) * RunHashTable::SlotBytes * 3 / 2 + qint64(sizeof(int)) * (3 * qint64(runCount) + text.size());
    }
    return {bytes, bytes};
}

CopyCheck::CopyCheck(const QString &text, int n, const ItemSettings &settings, int runCount)
    : m_text(text)
    , m_gramLength(n + 1)
    , m_kind(settings.kind)
    , m_newOnly(settings.newOnly)
    , m_maximumOverlap(settings.maximumOverlap)
{
    const QChar *units = m_text.constData();
    if (needsLines(settings)) {
        m_lines.reserve(size_t(m_text.count(LineBreak) + 1));
        forEachItemOfText(m_text, ItemSettings::Kind::Lines, [&](int start, int length) {
            m_lines.push_back({polynomialHash(units + start, length), start, length});
        });
        std::sort(m_lines.begin(), m_lines.end());
    }
    if (!needsGrams(settings))
        return;
    const int positions = int(m_text.size()) - m_gramLength + 1;
    if (positions <= 0)
        return;
    m_gramFirst.reserve(size_t(runCount));
    m_gramCount.reserve(size_t(runCount));
    m_nextSame.assign(size_t(positions), -1);
    // Each gram's chain is linked forward through where it was last met.
    std::vector<int> last;
    last.reserve(size_t(runCount));
    quint64 highestPower = 1;
    for (int i = 1; i < m_gramLength; ++i)
        highestPower *= GramBase;
    quint64 hash = polynomialHash(units, m_gramLength);
    for (int position = 0; position < positions; ++position) {
        if (position > 0)
            hash = (hash - units[position - 1].unicode() * highestPower) * GramBase
                    + units[position + m_gramLength - 1].unicode();
        const quint32 finished = SequenceRuns::finishHash(hash);
        int number = m_grams.find(finished, [&](int candidate) {
            return std::equal(units + position, units + position + m_gramLength,
                              units + m_gramFirst[size_t(candidate)]);
        });
        if (number == RunHashTable::NotFound) {
            number = int(m_gramFirst.size());
            m_grams.insert(finished, number);
            m_gramFirst.push_back(position);
            m_gramCount.push_back(0);
            last.push_back(position);
        } else {
            m_nextSame[size_t(last[size_t(number)])] = position;
            last[size_t(number)] = position;
        }
        ++m_gramCount[size_t(number)];
    }
}

int CopyCheck::gramNumber(const QChar *units) const
{
    const QChar *text = m_text.constData();
    return m_grams.find(SequenceRuns::finishHash(polynomialHash(units, m_gramLength)),
                        [&](int candidate) {
                            const QChar *gram = text + m_gramFirst[size_t(candidate)];
                            return std::equal(units, units + m_gramLength, gram);
                        });
}

bool CopyCheck::isWholeLine(const QChar *item, int length) const
{
    const quint64 hash = polynomialHash(item, length);
    const QChar *text = m_text.constData();
    auto line = std::lower_bound(m_lines.begin(), m_lines.end(), Line{hash, -1, 0});
    for (; line != m_lines.end() && line->hash == hash; ++line) {
        if (line->length == length && std::equal(item, item + length, text + line->start))
            return true;
    }
    return false;
}

// grams: the number of each gram of stretch, NotFound for one the text
// lacks. The stretch occurs where its rarest gram does, shifted back.
bool CopyCheck::occursWithGrams(const QChar *stretch, int length, const int *grams) const
{
    int rarest = -1;
    for (int offset = 0; offset + m_gramLength <= length; ++offset) {
        const int gram = grams[offset];
        if (gram == RunHashTable::NotFound)
            return false;
        if (rarest < 0 || m_gramCount[size_t(gram)] < m_gramCount[size_t(grams[rarest])])
            rarest = offset;
    }
    const QChar *text = m_text.constData();
    const int textLength = int(m_text.size());
    for (int position = m_gramFirst[size_t(grams[rarest])]; position >= 0;
         position = m_nextSame[size_t(position)]) {
        const int start = position - rarest;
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
    int window = length + 1;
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
    std::vector<int> grams(size_t(length - m_gramLength + 1));
    for (int offset = 0; offset + m_gramLength <= length; ++offset)
        grams[size_t(offset)] = gramNumber(item + offset);
    for (int start = 0; start + window <= length; ++start) {
        if (occursWithGrams(item + start, window, grams.data() + start))
            return true;
    }
    return false;
}

ItemWalk::ItemWalk(SequenceRuns &runs, const QString &text, int n, const ItemSettings &settings,
                   std::vector<int> starts, const QString &start, int startKey,
                   const CopyCheck *copies)
    : m_runs(runs)
    , m_text(text)
    , m_n(n)
    , m_settings(settings)
    , m_starts(std::move(starts))
    , m_start(start)
    , m_startKey(startKey)
    , m_copies(copies)
{
    Q_ASSERT(m_startKey >= 0 || !m_starts.empty());
}

ItemWalk::End ItemWalk::walkOne(QString &item)
{
    int key = m_startKey;
    item.resize(0);
    if (key >= 0) {
        item.append(m_start);
    } else {
        key = m_starts[size_t(randomIndex(int(m_starts.size())))];
        item.append(m_text.constData() + key, m_n);
    }
    const bool lines = m_settings.kind == ItemSettings::Kind::Lines;
    const int maximum = m_settings.maximumLength;
    int solid = lines ? int(item.size()) : solidLength(item);
    if (solid > maximum)
        return End::TooLong;
    // A sentence boundary after punctuation is only sure once a letter (or
    // a line break) follows; until then one may be waiting.
    bool waiting = true;
    SequenceRuns::Walk walk = m_runs.walkAt(key);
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
                const int boundary = firstInnerBoundary(item.constData(), int(item.size()));
                if (boundary > 0) {
                    item.truncate(boundary);
                    break;
                }
            }
            waiting = false;
            if (isBreak)
                break;
        } else if (!unit.isLetterOrNumber() && !unit.isSpace()) {
            waiting = true;
        }
        if (!unit.isSpace())
            solid = int(item.size());
        if (solid > maximum)
            return End::TooLong;
    }
    if (!lines)
        item.truncate(solidLength(item));
    return End::Kept;
}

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
