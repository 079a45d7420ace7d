// SPDX-License-Identifier: MIT
#include "walk/wordwalk.h"

#include "walk/itemwalk.h"

#include <algorithm>
#include <utility>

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
        Q_ASSERT(int(m_keyOrder.size()) == recordCount());
    }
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
        if (m_spaceAtRestart)
            units.push_back(RestartSpace);
        current = restart(units);
    }
    walk.current = current;
    return metTail;
}

WordRuns::Walk WordRuns::walkAt(int position) const
{
    Q_ASSERT(position >= 0 && position + m_n <= m_words.unitCount());
    Walk walk;
    walk.started = true;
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
        if (units[i] == WordRuns::RestartSpace)
            text += QLatin1Char(' ');
        else
            appendView(text, words.spelling(units[i]));
    }
}
