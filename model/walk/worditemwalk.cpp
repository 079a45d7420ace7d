// SPDX-License-Identifier: MIT
#include "walk/worditemwalk.h"

#include "memory/memorywatch.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace {

// Whether a unit holds something other than letters, digits and white
// space, after which a sentence may end.
bool mayEndSentence(QStringView spelling)
{
    // An empty spelling gives false. Half of a surrogate pair is neither letter nor space, so a
    // character beyond U+FFFF counts as a possible end.
    return std::any_of(spelling.begin(), spelling.end(),
                       [](QChar unit) { return !unit.isLetterOrNumber() && !unit.isSpace(); });
}

} // namespace

// Gives, in ascending order, the index of each unit that begins an item of at least n units. A
// shorter item could not supply the n units a walk starts from.
std::vector<int> wordItemStarts(const WordText &words, int n, ItemSettings::Kind kind)
{
    std::vector<int> starts;
    const int units = words.unitCount();
    if (kind == ItemSettings::Kind::Lines) {
        for (int first = 0; first < units;) {
            int last = first;
            // The unit that holds the break belongs to its line and counts towards n; the last
            // line may end without one.
            while (last + 1 < units && indexOfUnit(words.unit(last), LineBreak) < 0)
                ++last;
            if (last - first + 1 >= n)
                starts.push_back(first);
            first = last + 1;
        }
        return starts;
    }
    const auto unitFrom = [&](int offset) {
        return int(std::lower_bound(words.starts.begin(), words.starts.end(), offset)
                   - words.starts.begin());
    };
    forEachItemOfText(words.written, kind, [&](int start, int length) {
        const int first = unitFrom(start);
        // A walk starts on whole units only, so an item that begins inside a unit is left out.
        if (first >= units || words.starts[size_t(first)] != start)
            return;
        // A unit that begins before the item's end counts, even when it reaches past that end.
        if (unitFrom(start + length) - first >= n)
            starts.push_back(first);
    });
    return starts;
}

// Sorts every position by the units that follow it, compared over at most MostOverlapUnits + 1 of
// them. That is as far as occurs() looks, so positions that agree that far may stand in any order.
WordOverlap::WordOverlap(const std::vector<quint32> &ids)
    : m_ids(ids)
{
    MemoryWatch::allow(bytes(qint64(ids.size())));
    m_positions.resize(ids.size());
    std::iota(m_positions.begin(), m_positions.end(), 0);
    const quint32 *units = m_ids.data();
    const int count = int(m_ids.size());
    std::sort(m_positions.begin(), m_positions.end(), [&](int a, int b) {
        return std::lexicographical_compare(
                units + a, units + qMin(count, a + MostOverlapUnits + 1), units + b,
                units + qMin(count, b + MostOverlapUnits + 1));
    });
}

// Tells whether some count consecutive units of item stand anywhere in the ids, by one binary
// search for each stretch. An item shorter than count has no stretch and gives false.
bool WordOverlap::occurs(const quint32 *item, int length, int count) const
{
    Q_ASSERT(count >= 1 && count <= MostOverlapUnits + 1);
    const quint32 *units = m_ids.data();
    const int size = int(m_ids.size());
    for (int i = 0; i + count <= length; ++i) {
        const quint32 *stretch = item + i;
        const auto found =
                std::partition_point(m_positions.begin(), m_positions.end(), [&](int position) {
                    return std::lexicographical_compare(units + position,
                                                        units + qMin(size, position + count),
                                                        stretch, stretch + count);
                });
        // If the stretch occurs at all, the first position not below it is an occurrence. The size
        // test comes first because a position too near the end can sort here, and comparing there
        // would read past the ids.
        if (found != m_positions.end() && *found + count <= size
            && std::equal(stretch, stretch + count, units + *found))
            return true;
    }
    return false;
}

WordItemWalk::WordItemWalk(WordRuns &runs, const ItemSettings &settings, std::vector<int> starts,
                           QString start, std::vector<quint32> startUnits, int startKey,
                           const CopyCheck *copies, const WordOverlap *overlap)
    : m_runs(runs)
    , m_n(runs.n())
    , m_settings(settings)
    , m_starts(std::move(starts))
    , m_start(std::move(start))
    , m_startUnits(std::move(startUnits))
    , m_startKey(startKey)
    , m_copies(copies)
    , m_overlap(overlap)
{
    m_walks.reserve(m_starts.size());
    for (const int position : m_starts)
        m_walks.push_back(runs.walkAt(position));
    Q_ASSERT(invariantsHold());
}

bool WordItemWalk::invariantsHold() const
{
    if (m_walks.size() != m_starts.size() || !std::is_sorted(m_starts.begin(), m_starts.end())
        || (m_startKey < 0 && m_starts.empty()) || (!m_settings.newOnly && !m_written.isEmpty()))
        return false;
    // walkOne() steps a copy, so the stored walks must still stand at their starts.
    for (size_t at = 0; at < m_starts.size(); ++at) {
        const WordRuns::Walk walk = m_runs.walkAt(m_starts[at]);
        if (m_walks[at].started != walk.started || m_walks[at].current != walk.current)
            return false;
    }
    return true;
}

// Walks one item from the fixed start or from a drawn one. m_units and m_unitStarts grow in step
// with item: the units' ids and the offsets where they begin in it.
WordItemWalk::End WordItemWalk::walkOne(QString &item)
{
    const WordText &words = m_runs.words();
    item.resize(0);
    m_units.clear();
    m_unitStarts.clear();
    WordRuns::Walk walk;
    if (m_startKey >= 0) {
        item = m_start;
        m_units = m_startUnits;
        // The given start counts as one piece: with every offset 0, walkSentence() keeps all its
        // units or, for an empty item, none.
        m_unitStarts.assign(m_units.size(), 0);
        walk = m_runs.walkAt(m_startKey);
    } else {
        const auto drawn = size_t(uniformIndex(int(m_starts.size())));
        for (int i = 0; i < m_n; ++i) {
            const int unit = m_starts[drawn] + i;
            m_unitStarts.push_back(int(item.size()));
            m_units.push_back(words.ids[size_t(unit)]);
            appendView(item, words.unit(unit));
        }
        walk = m_walks[drawn];
    }
    if (m_settings.kind == ItemSettings::Kind::Sentences)
        return walkSentence(walk, item);
    const int maximum = m_settings.maximumLength;
    // Cuts before measuring, so what follows the break costs nothing: with a maximum of 10, eight
    // characters, a break and three more are kept as eight. For this the break must be looked for
    // before the length is tested.
    const auto lineEnd = [&]() {
        item.truncate(int(item.indexOf(LineBreak)));
        return int(item.size()) > maximum ? End::TooLong : End::Kept;
    };
    if (item.contains(LineBreak))
        return lineEnd();
    if (int(item.size()) > maximum)
        return End::TooLong;
    quint32 unit = 0;
    while (m_runs.stepWalk(walk, unit)) {
        m_unitStarts.push_back(int(item.size()));
        m_units.push_back(unit);
        appendView(item, words.spelling(unit));
        if (item.contains(LineBreak))
            return lineEnd();
        if (int(item.size()) > maximum)
            return End::TooLong;
    }
    return End::Kept;
}

// Steps until a sentence boundary falls strictly inside item, a line break comes or the walk can't
// go on. A boundary at the very end of item proves nothing yet, since the next unit may continue
// the sentence.
WordItemWalk::End WordItemWalk::walkSentence(WordRuns::Walk &walk, QString &item)
{
    const WordText &words = m_runs.words();
    const int maximum = m_settings.maximumLength;
    if (solidLength(item) > maximum)
        return End::TooLong;
    // The search for a boundary runs over the whole item, so it is made only after a unit that may
    // end a sentence; the start may hold such a unit too.
    bool waiting = true;
    int end = -1;
    quint32 unit = 0;
    while (m_runs.stepWalk(walk, unit)) {
        const QStringView spelling = words.spelling(unit);
        m_unitStarts.push_back(int(item.size()));
        m_units.push_back(unit);
        const int lineBreak = indexOfUnit(spelling, LineBreak);
        if (lineBreak >= 0) {
            // A paragraph's end.
            appendView(item, spelling.left(lineBreak));
            break;
        }
        appendView(item, spelling);
        if (waiting) {
            const int boundary = firstSentenceBoundary(item.constData(), int(item.size()));
            if (boundary < int(item.size())) {
                end = boundary;
                break;
            }
        }
        waiting = mayEndSentence(spelling);
        if (solidLength(item) > maximum)
            return End::TooLong;
    }
    if (end < 0)
        end = firstSentenceBoundary(item.constData(), int(item.size()));
    const bool reads = endSentence(item, end);
    // Drops the units that begin at or after the end of the shortened item; one cut partway stays.
    // With offsets 0, 3, 8, 12 and a size of 10, three units remain.
    const auto kept = std::lower_bound(m_unitStarts.begin(), m_unitStarts.end(), int(item.size()))
            - m_unitStarts.begin();
    m_units.resize(size_t(kept));
    return int(kept) < m_n || !reads ? End::NotSentence : End::Kept;
}

bool WordItemWalk::overlaps() const
{
    if (!m_overlap || m_settings.maximumOverlap < 0)
        return false;
    const int length = int(m_units.size());
    // The smallest number of units above the allowed share: at 0.5, nine units give floor(4.5) + 1
    // = 5. The cap keeps count within what the positions are sorted by.
    const int count = qMin(int(std::floor(m_settings.maximumOverlap * length)) + 1,
                           WordOverlap::MostOverlapUnits + 1);
    return count <= length && m_overlap->occurs(m_units.data(), length, count);
}

// The second callback judges overlap by m_units, not by the text it is handed, so it relies on
// walkOne() having just made that same item.
bool WordItemWalk::next(QString &item)
{
    const bool found = nextItem(
            m_settings, m_counts, m_written, item,
            [this](QString &walked) { return walkOne(walked); },
            [this](const QString &walked) {
                return (m_copies && m_copies->isCopy(walked.constData(), int(walked.size())))
                        || overlaps();
            });
    Q_ASSERT(invariantsHold());
    return found;
}
