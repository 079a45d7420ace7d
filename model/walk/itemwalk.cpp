// SPDX-License-Identifier: MIT
#include "walk/itemwalk.h"

#include "table/randomsource.h"

#include <algorithm>
#include <utility>

namespace {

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

int uniformIndex(int count)
{
    Q_ASSERT(count >= 1);
    constexpr qint64 Bands = qint64(RandomSource::MaximumDraw) + 1;
    int draws = 1;
    qint64 reach = Bands;
    while (reach < count) {
        reach *= Bands;
        ++draws;
    }
    // One draw scaled to count gives some indexes a band of draws more
    // than others, or none below 32,768; drawing again above the largest
    // multiple gives every index the same.
    const qint64 width = reach / count;
    const qint64 span = width * count;
    for (;;) {
        qint64 number = 0;
        for (int i = 0; i < draws; ++i)
            number = number * Bands + RandomSource::draw();
        if (number < span)
            return int(number / width);
    }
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
    Q_ASSERT(invariantsHold());
}

bool ItemWalk::invariantsHold() const
{
    return m_walks.size() == m_starts.size() && std::is_sorted(m_starts.begin(), m_starts.end())
            && (m_startKey >= 0 || !m_starts.empty())
            && (m_settings.newOnly || m_written.isEmpty());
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
        const auto drawn = size_t(uniformIndex(int(m_starts.size())));
        item.append(m_text.constData() + m_starts[drawn], m_n);
        walk = m_walks[drawn];
    }
    if (m_settings.kind == ItemSettings::Kind::Sentences)
        return walkSentence(walk, item);
    const int maximum = m_settings.maximumLength;
    if (int(item.size()) > maximum)
        return End::TooLong;
    QChar unit;
    while (m_runs.stepWalk(walk, unit) && unit != LineBreak) {
        item.append(unit);
        if (int(item.size()) > maximum)
            return End::TooLong;
    }
    return End::Kept;
}

ItemWalk::End ItemWalk::walkSentence(SequenceRuns::Walk &walk, QString &item)
{
    const int maximum = m_settings.maximumLength;
    int solid = solidLength(item);
    if (solid > maximum)
        return End::TooLong;
    // A sentence boundary after punctuation is only sure once a letter
    // follows; until then one may be waiting.
    bool waiting = true;
    int end = -1;
    QChar unit;
    while (m_runs.stepWalk(walk, unit) && unit != LineBreak) {
        item.append(unit);
        if (endsLetter(item)) {
            if (waiting) {
                const int boundary = firstSentenceBoundary(item.constData(), int(item.size()));
                if (boundary < int(item.size())) {
                    end = boundary;
                    break;
                }
            }
            waiting = false;
        } else if (!unit.isLetterOrNumber() && !unit.isSpace()) {
            waiting = true;
        }
        if (!unit.isSpace())
            solid = int(item.size());
        if (solid > maximum)
            return End::TooLong;
    }
    // At a paragraph's end, or the text's, no letter follows: the first
    // boundary of all that was written ends the sentence.
    if (end < 0)
        end = firstSentenceBoundary(item.constData(), int(item.size()));
    const bool reads = endSentence(item, end);
    return int(item.size()) < m_n || !reads ? End::NotSentence : End::Kept;
}

bool endSentence(QString &item, int end)
{
    item.truncate(end);
    item.truncate(solidLength(item));
    const int length = int(item.size());
    return endsAfterTerminal(item.constData(), length) && readsWhole(item.constData(), length);
}

bool ItemWalk::next(QString &item)
{
    return nextItem(
            m_settings, m_counts, m_written, item,
            [this](QString &walked) { return walkOne(walked); },
            [this](const QString &walked) {
                return m_copies && m_copies->isCopy(walked.constData(), int(walked.size()));
            });
}
