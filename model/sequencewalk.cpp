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

// One draw picks among the keys and the tail, which sorts in at tailPlace
// as a key of its own: it is one from the moment it is first met.
Restart restart(const QString &text, int n, const KeyOrderedRecords &keys)
{
    const int textLength = int(text.size());
    const int index = randomIndex(keys.size() + 1);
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
            const Step *record = steps + current;
            const int choice = chooseByRunningSums(
                    record->recordRuns(), [record](int i) { return record[i].runningSum; });
            Q_ASSERT(choice != NoChoice);
            *out++ = record[choice].follower;
            current = record[choice].next;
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
