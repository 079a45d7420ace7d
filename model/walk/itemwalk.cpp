// SPDX-License-Identifier: MIT
#include "walk/itemwalk.h"

#include "table/randomindex.h"

#include <QTextBoundaryFinder>

#include <utility>

namespace {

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

} // namespace

qint64 mostItemStarts(const QString &text, int n)
{
    return text.size() / n + 1;
}

std::vector<int> itemStarts(const QString &text, int n, ItemSettings::Kind kind)
{
    std::vector<int> starts;
    starts.reserve(size_t(mostItemStarts(text, n)));
    forEachItemOfText(text, kind, [&](int start, int length) {
        if (length >= n)
            starts.push_back(start);
    });
    starts.shrink_to_fit();
    return starts;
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
        item.append(m_text.constData() + m_starts[drawn], m_n);
        walk = m_walks[drawn];
    }
    const bool lines = m_settings.kind == ItemSettings::Kind::Lines;
    const int maximum = m_settings.maximumLength;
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
