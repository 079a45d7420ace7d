// SPDX-License-Identifier: MIT
#ifndef WORDRUNS_H
#define WORDRUNS_H

#include "build/steplayout.h"

#include <QtGlobal>

#include <vector>

// The distinct runs of n + 1 word units (a sequence of n and a follower)
// of a text given as unit ids, counted and laid out as walk steps: the
// word-level model. As for characters, appending a follower makes the
// sequence that starts one position after its run a key, so each step
// knows the record it leads to; the text's last n units, the tail, are
// the one sequence a walk meets that may be no key.
//
// Records are numbered as their keys are first met in the text; each
// one's steps lie together, followers ascending by id, which is the
// units' string order.
//
// Invariants of WordSteps, for positions = units - n > 0:
// 1. keyPositions and firstSteps have one entry per record: the first
//    position of its key, ascending from 0, and its first step.
// 2. A record's steps lie from its first step on, followers ascending
//    strictly, runningSum rising strictly from at least 1, each step's
//    recordRuns their number; the last running sums add up to positions.
// 3. recordAt has positions + 1 entries: the record of the key at each
//    position, the tail's NoRecord when it is no key (tailIsKey false).
// 4. Every step's next is a record's first step, or TailStep, which only
//    stands for the tail while it is no key.
struct WordStep
{
    int runningSum;
    int next;
    quint32 follower;
    int recordRuns;
};

struct WordSteps
{
    static constexpr int NoRecord = -1;
    std::vector<WordStep> steps;
    std::vector<int> keyPositions;
    std::vector<int> firstSteps;
    std::vector<int> recordAt;
    bool tailIsKey = false;
    int singleFollowerRecords = 0;

    int recordCount() const { return int(keyPositions.size()); }
    int firstStepAt(int position) const
    {
        const int record = recordAt[size_t(position)];
        return record == NoRecord ? TailStep : firstSteps[size_t(record)];
    }
    bool invariantsHold(const std::vector<quint32> &ids, int n) const;
};

// Counts the runs of ids at n; nothing for ids no longer than n. Checks
// each large block with MemoryWatch::allow() before it is taken.
WordSteps countWordRuns(const std::vector<quint32> &ids, int n);

// The records' numbers in the order of their keys, compared unit by unit.
std::vector<int> wordKeyOrder(const std::vector<quint32> &ids, int n, const WordSteps &steps);

#endif // WORDRUNS_H
