// SPDX-License-Identifier: MIT
#include "sequencewalk.h"

#include "randomindex.h"
#include "weightedchoice.h"

#include <algorithm>

namespace {

// Where a restart goes on from: the key it appends and its record's first
// step, or TailStep for the tail.
struct Restart
{
    const QChar *key;
    int keyLength;
    int firstStep;
};

// The places, among the keys and the tail sorted in with them, before the
// first that begins with a unit at or above unit.
int placesBelow(const QString &text, int n, const KeyOrderedRecords &keys, char16_t unit)
{
    const QChar *units = text.constData();
    const int records =
            int(std::partition_point(keys.keyPositions.begin(), keys.keyPositions.end(),
                                     [&](int position) { return units[position].unicode() < unit; })
                - keys.keyPositions.begin());
    const int tailLength = qMin(int(text.size()), n);
    const bool tailBelow = tailLength == 0 || units[text.size() - tailLength].unicode() < unit;
    return records + (tailBelow ? 1 : 0);
}

// One draw picks among the keys and the tail, which sorts in at tailPlace
// as a key of its own: it is one from the moment it is first met. A mend:
// those that begin with a low surrogate are left out, so that a restart
// never appends half a character; a text without characters beyond U+FFFF
// has none, and keeps every draw. With nothing else to pick, all count.
Restart restart(const QString &text, int n, const KeyOrderedRecords &keys)
{
    const int textLength = int(text.size());
    const int places = keys.size() + 1;
    const int lowBegin = placesBelow(text, n, keys, 0xdc00);
    const int lowCount = placesBelow(text, n, keys, 0xe000) - lowBegin;
    const bool skipLow = lowCount > 0 && lowCount < places;
    int index = randomIndex(skipLow ? places - lowCount : places);
    if (skipLow && index >= lowBegin)
        index += lowCount;
    if (index == keys.tailPlace) {
        const int tailLength = qMin(textLength, n);
        return {text.constData() + textLength - tailLength, tailLength, TailStep};
    }
    const int record = index < keys.tailPlace ? index : index - 1;
    return {text.constData() + keys.keyPositions[size_t(record)], n,
            keys.firstSteps[size_t(record)]};
}

} // namespace

bool continueWalk(Walk &walk, QString &chunk, int length, const QString &text, int n,
                  const LaidOutSteps &laidOut, KeyOrderSource &keys)
{
    if (!walk.m_started) {
        walk.m_started = true;
        walk.m_current = laidOut.firstStep;
        chunk.append(text.constData(), qMin(int(text.size()), n));
    }
    const int begin = int(chunk.size());
    if (begin >= length)
        return false;
    // A step appends one unit, a restart at most n: room for a last step
    // that starts one short of length. The units are written in place.
    chunk.resize(length - 1 + n);
    QChar *const units = chunk.data();
    QChar *out = units + begin;
    QChar *const end = units + length;
    const Step *const steps = laidOut.steps.data();
    int current = walk.m_current;
    bool metTail = false;
    while (out < end) {
        if (current != TailStep) {
            *out++ = takeStep(steps, current);
            continue;
        }
        Q_ASSERT(!laidOut.tailIsKey);
        metTail = true;
        const Restart from = restart(text, n, keys.keysInOrder());
        current = from.firstStep;
        // Only the empty text has an empty tail: the chunk can never grow.
        if (from.keyLength == 0)
            break;
        out = std::copy(from.key, from.key + from.keyLength, out);
    }
    chunk.resize(int(out - units));
    walk.m_current = current;
    return metTail;
}

std::vector<Walk> walksAlongText(const std::vector<int> &positions, const QString &text, int n,
                                 const LaidOutSteps &laidOut)
{
    std::vector<Walk> walks(positions.size());
    const QChar *units = text.constData();
    const Step *const steps = laidOut.steps.data();
    int current = laidOut.firstStep;
    int position = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        Q_ASSERT(positions[i] >= position && positions[i] <= qMax(0, int(text.size()) - n));
        // From the key at position to the next: the run there is a step of
        // the key's record, its follower the unit after the key.
        for (; position < positions[i]; ++position) {
            const Step *record = steps + current;
            const QChar follower = units[position + n];
            const Step *run = std::lower_bound(
                    record, record + record->recordRuns(), follower,
                    [](const Step &step, QChar unit) { return step.follower < unit; });
            Q_ASSERT(run->follower == follower);
            current = run->next;
        }
        walks[i].m_started = true;
        walks[i].m_current = int(text.size()) <= n ? TailStep : current;
    }
    return walks;
}
