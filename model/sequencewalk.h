// SPDX-License-Identifier: MIT
#ifndef SEQUENCEWALK_H
#define SEQUENCEWALK_H

#include "steplayout.h"

#include <QString>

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

#endif // SEQUENCEWALK_H
