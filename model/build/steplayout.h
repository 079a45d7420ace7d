// SPDX-License-Identifier: MIT
#ifndef STEPLAYOUT_H
#define STEPLAYOUT_H

#include "build/countedruns.h"

#include <QString>

#include <vector>

// The counted runs laid out as walk steps, and the records, each a key and
// the steps of its runs, in key order (the table's, which restarts pick
// from) or in text order (the command line's, as the text goes). Key
// order is laid out in keyorderlayout.cpp, text order in
// textorderlayout.cpp, with the loops they share in layoutloops.h.
//
// Invariants of LaidOutSteps:
// 1. Each record's steps lie side by side, followers ascending, and
//    runningSum rises strictly over them from at least 1; each of them has
//    recordRuns() equal to their number.
// 2. The records' last running sums add up to the positions, length - n.
// 3. Every step's next is the first step of a record, or TailStep, which
//    only stands for the tail while it is no key.
// 4. firstStep is the first step of the record of the text's first n units.
// Invariants of KeyOrderedRecords and TextOrderedRecords:
// 5. keyPositions and firstSteps are parallel, one entry per record: where
//    its key occurs in the text and its first step.
// 6. Key order: the keys ascend in string order; so do the first steps
//    when stepsInKeyOrder, that is when the steps were laid out in key
//    order; tailPlace is the number of keys before the text's last n
//    units.
// 7. Text order: records are numbered as their keys are first met, so the
//    key positions ascend, the first at 0 (where firstStep's record is).

// A step's next where the tail is, while the tail is no key; likewise a
// walk standing on the tail.
constexpr int TailStep = -1;

// One run of a record, laid out as a walk's step reads it, so that a step
// touches one place in memory: the sum of its record's counts up to and
// including its own, the first step of the record that appending its
// follower leads to, the follower, and how many runs its record has. A
// record has at most one run for each of the 65,536 code units, so that
// number less one fits in 16 bits, and a step in 12 bytes.
struct Step
{
    int runningSum;
    int next;
    QChar follower;
    quint16 recordRunsLessOne;

    int recordRuns() const { return int(recordRunsLessOne) + 1; }
};
constexpr qint64 StepBytes = 12;
static_assert(sizeof(Step) == StepBytes, "the memory estimates count 12 bytes a step");

struct LaidOutSteps
{
    std::vector<Step> steps;
    int firstStep = TailStep;
    bool tailIsKey = false;
    int singleFollowerRecords = 0;

    // Which steps are the first of their record, read from the steps'
    // record sizes.
    std::vector<bool> firstStepFlags() const;
    bool invariantsHold(int records, int positions) const;
};

// Two ints a record, in either order; the memory estimates count these.
constexpr qint64 RecordBytes = 2 * qint64(sizeof(int));

struct KeyOrderedRecords
{
    std::vector<int> keyPositions;
    std::vector<int> firstSteps;
    int tailPlace = 0;
    bool stepsInKeyOrder = false;

    int size() const { return int(keyPositions.size()); }
    // Places the tail among the keys; returns its record, or NoRecord.
    int placeTail(const QString &text, int n);
    bool invariantsHold(const QString &text, int n, const std::vector<bool> &isFirstStep) const;
};

struct TextOrderedRecords
{
    std::vector<int> keyPositions;
    std::vector<int> firstSteps;

    bool invariantsHold(const std::vector<bool> &isFirstStep) const;
};

// These run their long loops on the worker threads where
// ParallelSort::goesToWorkers() says so, giving what the serial loops give,
// and report their phases (Ordering, LayingOut) to BuildProgress.

// Sorts the runs and lays their steps out in key order.
LaidOutSteps layOutInKeyOrder(const QString &text, int n, CountedRuns &counted,
                              KeyOrderedRecords &records);
// Lays the steps out in text order: in chains, each record followed by the
// one its most frequent follower leads to, each chain started from the
// record whose key occurs first in the text of those not laid out yet.
LaidOutSteps layOutInTextOrder(const QString &text, int n, CountedRuns &counted,
                               TextOrderedRecords &records);
// The records of steps in text order, put into key order.
KeyOrderedRecords orderKeys(const QString &text, int n, const TextOrderedRecords &records);

#endif // STEPLAYOUT_H
