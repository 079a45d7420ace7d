// SPDX-License-Identifier: MIT
#ifndef COUNTEDRUNS_H
#define COUNTEDRUNS_H

#include <QString>

#include <algorithm>
#include <cstring>
#include <vector>

// The distinct runs of n + 1 code units of a text (a sequence and one
// follower), each counted once, as counting (runcounting.h) leaves them
// for the sort (runsort.h) and the layout (steplayout.h).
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
    // Whether the two runs packed the same units.
    bool samePacked(const CountedRun &other) const
    {
        return high == other.high && low == other.low;
    }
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

// Whether length units at a and b agree. Short runs are compared inline:
// a library call costs more than the comparison there.
inline bool sameUnits(const QChar *a, const QChar *b, int length)
{
    if (length <= 8)
        return std::equal(a, a + length, b);
    return std::memcmp(a, b, size_t(length) * sizeof(QChar)) == 0;
}

#endif // COUNTEDRUNS_H
