// SPDX-License-Identifier: MIT
#ifndef SEQUENCEWALK_H
#define SEQUENCEWALK_H

#include "build/steplayout.h"
#include "table/weightedchoice.h"

#include <QString>

#include <vector>

// The walk both front ends make over laid-out steps. A step appends a
// follower drawn by weight and goes on to the record it leads to; the
// tail, the only dead end, restarts the walk from a key drawn at random
// among all of them, the tail's own included.
//
// Invariants of Walk:
// 1. Once started, current is the first step of the record of the last n
//    units the walk appended, or TailStep when those are the tail while it
//    is no key.

// Where a walk gets the records in key order from, the first time it
// meets the tail: steps laid out in text order have their keys ordered
// then, and only then.
class KeyOrderSource
{
public:
    virtual const KeyOrderedRecords &keysInOrder() = 0;

protected:
    ~KeyOrderSource() = default;
};

// A walk under way: where it stands between calls of continueWalk().
class Walk
{
    friend bool continueWalk(Walk &walk, QString &chunk, int length, const QString &text, int n,
                             const LaidOutSteps &laidOut, KeyOrderSource &keys);
    friend std::vector<Walk> walksAtKeys(const std::vector<int> &positions, const QString &text,
                                         int n, const std::vector<int> &keyPositions,
                                         const std::vector<int> &firstSteps);
    friend bool stepWalk(Walk &walk, QChar &unit, const LaidOutSteps &laidOut);
    bool m_started = false;
    int m_current = TailStep;
};

// The walk over text's steps at n. Its first call appends the text's first
// n units (all of it when shorter); then each step appends a follower, or
// at the tail a whole key picked at random. Appends to chunk until it
// holds at least length code units: a restart can pass that by up to
// n - 1. The empty text appends nothing, ever: its walk takes one draw a
// call and returns. Returns whether a step met the tail in this call.
bool continueWalk(Walk &walk, QString &chunk, int length, const QString &text, int n,
                  const LaidOutSteps &laidOut, KeyOrderSource &keys);

// Walks started at the keys that text holds at positions (each a record's
// key, or the tail), for walks of their own start: the first n units are
// the caller's to write, and continueWalk() or stepWalk() goes on from
// there. keyPositions and firstSteps: the records, in either order. The
// positions' keys go into a hash table and every record's key is looked
// up there, so no key order is needed, and the records are read in their
// order, which is the text's for steps in text order.
std::vector<Walk> walksAtKeys(const std::vector<int> &positions, const QString &text, int n,
                              const std::vector<int> &keyPositions,
                              const std::vector<int> &firstSteps);

// The one weighted choice at the record whose first step is current:
// returns its follower and moves current on to the record it leads to.
inline QChar takeStep(const Step *steps, int &current)
{
    const Step *record = steps + current;
    const int choice = chooseByRunningSums(record->recordRuns(),
                                           [record](int i) { return record[i].runningSum; });
    Q_ASSERT(choice != NoChoice);
    current = record[choice].next;
    return record[choice].follower;
}

// One choice of a started walk: sets unit to the follower drawn and
// returns true; at the tail, a dead end, draws nothing and returns false.
inline bool stepWalk(Walk &walk, QChar &unit, const LaidOutSteps &laidOut)
{
    Q_ASSERT(walk.m_started);
    if (walk.m_current == TailStep)
        return false;
    unit = takeStep(laidOut.steps.data(), walk.m_current);
    return true;
}

#endif // SEQUENCEWALK_H
