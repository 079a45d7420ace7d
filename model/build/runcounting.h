// SPDX-License-Identifier: MIT
#ifndef RUNCOUNTING_H
#define RUNCOUNTING_H

#include "build/rollinghash.h"

#include <QString>

#include <vector>

// The distinct runs of n + 1 code units of a text (a sequence and one
// follower), each counted once, found through a rolling hash of the run
// at each position.
//
// Invariants of CountedRuns, as counting leaves them:
// 1. runs[i].run == i: the runs are numbered in the order first met, and
//    runs[i].firstPosition rises strictly with i, from 0.
// 2. runs[i].count >= 1, and the counts sum to the positions, length - n.
// 3. runs[i].nextRun is the run at runs[i].firstPosition + 1, or NoRun for
//    the run first met at the last position only.
// 4. Counted with records: recordOfRun parallels runs and names the
//    record of each run's first n units (its key); keyPositions[r] is
//    where record r's key first occurs, rising strictly with r, from 0;
//    tailRecord is the record of the text's last n units, or NoRecord
//    when they are no key. Counted without: both arrays empty, tailRecord
//    NoRecord.
// Sorting the runs for key order (sortRuns) breaks 1 and 3's use of the
// index as a run's number: the key order layout does it, and reads the
// numbers from CountedRun::run.

// A run's number where none is: the run after the one at the last position.
constexpr int NoRun = -1;
// A record's number where none is: the tail's, while it is no key.
constexpr int NoRecord = -1;

// One distinct run while it is counted and sorted: up to eight of its code
// units, packed first unit highest and padded with zeros, so that integer
// order is QString order among runs of one length; its number; how often
// it occurs; where it is first met; and the number of the run met one
// position after that.
struct CountedRun
{
    quint64 high = 0;
    quint64 low = 0;
    int run = 0;
    int count = 0;
    int firstPosition = 0;
    int nextRun = NoRun;

    void pack(const QChar *units, int length)
    {
        high = 0;
        low = 0;
        for (int i = 0; i < 8; ++i) {
            quint64 &word = i < 4 ? high : low;
            word = (word << 16) | (i < length ? units[i].unicode() : 0u);
        }
    }
    bool sameUnits(const CountedRun &other) const { return high == other.high && low == other.low; }
    bool operator<(const CountedRun &other) const
    {
        return high != other.high ? high < other.high : low < other.low;
    }
};
// The memory estimates count a counted run, and a record named per run
// while counting with records, at these sizes.
constexpr qint64 CountedRunBytes = 32;
constexpr qint64 RecordOfRunBytes = qint64(sizeof(int));
static_assert(sizeof(CountedRun) == CountedRunBytes, "a counted run takes 32 bytes");

struct CountedRuns
{
    std::vector<CountedRun> runs;
    std::vector<int> recordOfRun;
    std::vector<int> keyPositions;
    int tailRecord = NoRecord;

    bool invariantsHold(const QString &text, int n) const;
};

// Counting runs on worker threads, when Parallel::threads() > 1, from this
// many positions on: below, starting the workers costs more than it saves.
// Either way counting gives the same CountedRuns.
namespace ThreadedCounting {

constexpr qint64 DefaultThreshold = qint64(1) << 16;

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

// The resident peak of counting on worker threads, where applies(): the
// counted runs; a hash, then a number, and a shard's ordinal at each
// position of a block, and a first position, count and number for each
// string met; the shards' tables; in text order (withRecords) each run's
// record and the keys, numbered over the runs in turn; what the workers
// touch of their stacks. records: the distinct keys. firstBlockRuns: the
// runs met in the first blockLength() positions, which tell how long the
// later blocks grow; -1 where not known, taken as all of them.
qint64 countingBytes(qint64 positions, qint64 runs, qint64 records, qint64 firstBlockRuns,
                     bool withRecords);
// The same in address space: the arrays that double at the capacity they
// reached, the last doubling's old block beside the new, the stacks whole.
qint64 countingAddressSpace(qint64 positions, qint64 runs, qint64 records, qint64 firstBlockRuns,
                            bool withRecords);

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

// Sorts runs of runLength units, packed from their offset-th unit on,
// into string order, eight units at a time: only groups that tie are
// packed again, with the next eight.
void sortRuns(std::vector<CountedRun>::iterator begin, std::vector<CountedRun>::iterator end,
              int offset, const QChar *units, int runLength);

#endif // RUNCOUNTING_H
