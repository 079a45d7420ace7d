// SPDX-License-Identifier: MIT
#include "walk/sequencewalk.h"

#include "build/rollinghash.h"
#include "build/runhashtable.h"
#include "table/randomindex.h"
#include "table/weightedchoice.h"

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

std::vector<Walk> walksAtKeys(const std::vector<int> &positions, const QString &text, int n,
                              const std::vector<int> &keyPositions,
                              const std::vector<int> &firstSteps)
{
    const QChar *units = text.constData();
    const auto hashOf = [&](int position) {
        return RollingHash::finish(RollingHash::polynomialOf(units + position, n));
    };
    // The positions' distinct keys, each naming its first place in
    // positions; the places of one key are chained through sameKey.
    RunHashTable keys;
    std::vector<int> sameKey(positions.size(), -1);
    for (size_t i = 0; i < positions.size(); ++i) {
        const QChar *key = units + positions[i];
        const quint32 hash = hashOf(positions[i]);
        const int first = keys.find(hash, [&](int place) {
            return std::equal(key, key + n, units + positions[size_t(place)]);
        });
        if (first == RunHashTable::NotFound) {
            keys.insert(hash, int(i));
        } else {
            sameKey[i] = sameKey[size_t(first)];
            sameKey[size_t(first)] = int(i);
        }
    }

    // Every walk stands on the tail until its key is found among the
    // records: only the tail, while it is no key, is not.
    std::vector<Walk> walks(positions.size());
    for (Walk &walk : walks) {
        walk.m_started = true;
        walk.m_current = TailStep;
    }
    for (size_t record = 0; record < keyPositions.size(); ++record) {
        const QChar *key = units + keyPositions[record];
        const int first = keys.find(hashOf(keyPositions[record]), [&](int place) {
            return std::equal(key, key + n, units + positions[size_t(place)]);
        });
        for (int place = first; place >= 0; place = sameKey[size_t(place)])
            walks[size_t(place)].m_current = firstSteps[record];
    }
    return walks;
}
