// SPDX-License-Identifier: MIT
#include "walk/wordwalk.h"

#include "walk/itemwalk.h"

#include <algorithm>
#include <utility>

// Walks the text's units by drawing followers by weight, and starts over from an evenly drawn key
// when it stands on the tail. The constructor counts the runs once. After that continueWalk()
// appends units piece by piece, keeps its place in the caller's Walk and calls restart() at the
// tail. The first restart() sorts the keys, and that order stays in the object for later walks to
// share. walkAt() puts a walk on a key directly, and appendSpellings() turns the collected units
// into text.
WordRuns::WordRuns(WordText words, int n)
    : m_words(std::move(words))
    , m_n(n)
    , m_steps(countWordRuns(m_words.ids, n))
    , m_spaceAtRestart(!m_words.written.isEmpty() && !m_words.written.back().isSpace())
{
    Q_ASSERT(n >= 1);
}

int WordRuns::restart(std::vector<quint32> &units)
{
    const quint32 *ids = m_words.ids.data();
    const int count = m_words.unitCount();
    const int tailLength = qMin(count, m_n);
    const quint32 *tail = ids + count - tailLength;
    // Sorted on first need, since a walk that never meets the tail has no use for the order.
    // Without records the order stays empty and m_tailPlace 0, so the one place to draw is the
    // tail.
    if (m_keyOrder.empty() && recordCount() > 0) {
        m_keyOrder = wordKeyOrder(m_words.ids, m_n, m_steps);
        m_tailPlace = int(std::partition_point(m_keyOrder.begin(), m_keyOrder.end(),
                                               [&](int record) {
                                                   const quint32 *key = ids
                                                           + m_steps.keyPositions[size_t(record)];
                                                   return std::lexicographical_compare(
                                                           key, key + m_n, tail, tail + tailLength);
                                               })
                          - m_keyOrder.begin());
        Q_ASSERT(keyOrderHolds());
    }
    // A tail that is no key takes a place of its own among the sorted keys. With 3 records and
    // m_tailPlace 1 there are 4 places: 0 is m_keyOrder[0], 1 the tail, and 2 and 3 are
    // m_keyOrder[1] and [2].
    const int places = recordCount() + (m_steps.tailIsKey ? 0 : 1);
    const int index = uniformIndex(places);
    if (!m_steps.tailIsKey && index == m_tailPlace) {
        units.insert(units.end(), tail, tail + tailLength);
        return TailStep;
    }
    const int record =
            m_keyOrder[size_t(!m_steps.tailIsKey && index > m_tailPlace ? index - 1 : index)];
    const quint32 *key = ids + m_steps.keyPositions[size_t(record)];
    units.insert(units.end(), key, key + m_n);
    return m_steps.firstSteps[size_t(record)];
}

bool WordRuns::continueWalk(Walk &walk, std::vector<quint32> &units, size_t length)
{
    if (!walk.started) {
        walk.started = true;
        walk.current = m_words.unitCount() > m_n ? m_steps.firstSteps.front() : TailStep;
        units.insert(units.end(), m_words.ids.begin(),
                     m_words.ids.begin() + qMin(m_words.unitCount(), m_n));
    }
    // Set only when more units are needed at the tail: a walk that arrives there just as length is
    // reached returns false, and the next call that needs more reports it.
    bool metTail = false;
    int current = walk.current;
    while (units.size() < length) {
        if (current != TailStep) {
            units.push_back(takeStep(current));
            continue;
        }
        metTail = true;
        // Only a text without units restarts to nothing: it never grows.
        if (m_words.ids.empty())
            break;
        // The space counts towards length, but the key follows it unchecked: with n 3, length 10
        // and 9 units so far, the result has 13.
        if (m_spaceAtRestart)
            units.push_back(RestartSpace);
        current = restart(units);
    }
    walk.current = current;
    Q_ASSERT(walkHolds(walk, units));
    return metTail;
}

bool WordRuns::keyOrderHolds() const
{
    if (m_keyOrder.empty())
        return m_tailPlace == 0;
    const quint32 *ids = m_words.ids.data();
    const auto keyOf = [&](int record) {
        return ids + m_steps.keyPositions[size_t(record)];
    };
    const int tailLength = qMin(m_words.unitCount(), m_n);
    const quint32 *tail = ids + m_words.unitCount() - tailLength;
    std::vector<bool> met(size_t(recordCount()), false);
    int below = 0;
    for (size_t at = 0; at < m_keyOrder.size(); ++at) {
        const int record = m_keyOrder[at];
        // No record met twice, together with the size check at the end, means that each is there
        // exactly once.
        if (record < 0 || record >= recordCount() || met[size_t(record)])
            return false;
        met[size_t(record)] = true;
        const quint32 *key = keyOf(record);
        if (at > 0) {
            const quint32 *before = keyOf(m_keyOrder[at - 1]);
            if (!std::lexicographical_compare(before, before + m_n, key, key + m_n))
                return false;
        }
        below += std::lexicographical_compare(key, key + m_n, tail, tail + tailLength) ? 1 : 0;
    }
    return int(m_keyOrder.size()) == recordCount() && below == m_tailPlace;
}

bool WordRuns::walkHolds(const Walk &walk, const std::vector<quint32> &units) const
{
    if (!walk.started || m_words.unitCount() <= m_n || units.size() < size_t(m_n))
        return true;
    const quint32 *last = units.data() + units.size() - m_n;
    const quint32 *ids = m_words.ids.data();
    if (walk.current == TailStep)
        return !m_steps.tailIsKey && std::equal(last, last + m_n, ids + m_words.unitCount() - m_n);
    // Records' steps lie in their order: the record whose first step it is.
    const auto after =
            std::upper_bound(m_steps.firstSteps.begin(), m_steps.firstSteps.end(), walk.current);
    if (after == m_steps.firstSteps.begin() || after[-1] != walk.current)
        return false;
    const auto record = size_t(after - m_steps.firstSteps.begin() - 1);
    return std::equal(last, last + m_n, ids + m_steps.keyPositions[record]);
}

WordRuns::Walk WordRuns::walkAt(int position) const
{
    Q_ASSERT(position >= 0 && position + m_n <= m_words.unitCount());
    Walk walk;
    walk.started = true;
    // With exactly n units the only position is 0, which is the tail, so there is no step to look
    // up.
    walk.current = m_words.unitCount() > m_n ? m_steps.firstStepAt(position) : TailStep;
    return walk;
}

int WordRuns::findKey(const quint32 *key) const
{
    const quint32 *ids = m_words.ids.data();
    for (int position = 0; position + m_n <= m_words.unitCount(); ++position) {
        if (std::equal(key, key + m_n, ids + position))
            return position;
    }
    return -1;
}

void appendSpellings(QString &text, const WordText &words, const quint32 *units, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // Tested before the lookup, because RestartSpace is no id of a spelling.
        if (units[i] == WordRuns::RestartSpace)
            text += QLatin1Char(' ');
        else
            appendView(text, words.spelling(units[i]));
    }
}
