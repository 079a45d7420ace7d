// SPDX-License-Identifier: MIT
#ifndef RUNCOUNTING_H
#define RUNCOUNTING_H

#include "build/countedruns.h"
#include "build/rollinghash.h"

#include <QString>

#include <vector>

// Counting the distinct runs of n + 1 code units of a text (a sequence
// and one follower), each once, through a rolling hash of the run at each
// position: see countedruns.h for what it leaves.

// Counting runs on worker threads, when Parallel::threads() > 1, from
// Parallel::SerialBelow positions on (the threshold, unless a Threshold
// sets it). Either way counting gives the same CountedRuns.
namespace ThreadedCounting {

// The workers number a text's positions in blocks, one after the other,
// so that what they keep a position takes a small part of the text's own
// memory: the shortest a Blocks-th of the positions, and no shorter than
// the threshold; later ones longer where many runs are met.
constexpr qint64 Blocks = 64;
qint64 blockLength(qint64 positions);

// Whether a text of positions positions is counted on worker threads now:
// only where MemoryWatch::allowsExtra() its arrays, longestBlockBytes().
bool applies(qint64 positions);
// A block's arrays at their longest, the whole text: a hash, then a
// number, at each position.
qint64 longestBlockBytes(qint64 positions);

// The runs of counted first met in the first blockLength(positions)
// positions.
qint64 firstBlockRuns(const CountedRuns &counted, qint64 positions);

// Sets the threshold while it lives: tests run the threaded counting on
// small texts.
class Threshold
{
public:
    explicit Threshold(qint64 positions);
    ~Threshold();
    Threshold(const Threshold &) = delete;
    Threshold &operator=(const Threshold &) = delete;

private:
    qint64 m_outer;
};

} // namespace ThreadedCounting

// Counts the runs of text at n, which must be shorter than text, each
// packed for sorting into key order.
CountedRuns countRuns(const QString &text, int n, RollingHash::Finish finish);
// Counts the runs of text at n, numbering the records as their keys are
// first met instead of packing; for the steps in text order.
CountedRuns countRunsWithRecords(const QString &text, int n, RollingHash::Finish finish);

#endif // RUNCOUNTING_H
