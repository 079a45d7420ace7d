// SPDX-License-Identifier: MIT
#include "build/runsort.h"

#include "threads/buildprogress.h"
#include "threads/parallel.h"

#include <algorithm>

void sortRuns(std::vector<CountedRun>::iterator begin, std::vector<CountedRun>::iterator end,
              int offset, const QChar *units, int runLength)
{
    std::sort(begin, end);
    const int nextOffset = offset + 8;
    if (nextOffset >= runLength)
        return;
    for (auto first = begin; first != end;) {
        auto last = first + 1;
        while (last != end && last->samePacked(*first))
            ++last;
        if (last - first > 1) {
            for (auto key = first; key != last; ++key)
                key->pack(units + key->firstPosition + nextOffset, runLength - nextOffset);
            sortRuns(first, last, nextOffset, units, runLength);
        }
        first = last;
    }
}

namespace {

int smallInputRuns = int(Parallel::SerialBelow);

using Iterator = std::vector<CountedRun>::iterator;

// Sample runs a range taken: enough that the ranges come out within a few
// per cent of one size.
constexpr qint64 SamplePerRange = 64;

// A part of the runs still to be cut: [begin, end), holding the runs
// whose first units lie in ranges low to high. Range r holds what sorts
// after splitter r - 1 and not after splitter r.
struct Cut
{
    qint64 begin;
    qint64 end;
    int low;
    int high;
};

// [begin, end) of the runs.
struct Stretch
{
    qint64 begin;
    qint64 end;
};

// A cut's stretch, partitioned on its own: its first left runs sort not
// after the cut's pivot.
struct Piece
{
    int cut;
    Stretch runs;
    qint64 left;
};

// What one cut must swap once its pieces are partitioned: the runs of
// the right side standing left of where the sides meet, the runs of the
// left side standing right of it, as many of each.
struct Misplaced
{
    std::vector<Stretch> rightRuns;
    std::vector<Stretch> leftRuns;
    qint64 count = 0;
};

// The index-th run of stretches laid end to end, from the stretch at
// *stretch, index counted from *before; moves both on.
qint64 runAt(const std::vector<Stretch> &stretches, size_t *stretch, qint64 *before, qint64 index)
{
    while (index - *before >= stretches[*stretch].end - stretches[*stretch].begin) {
        *before += stretches[*stretch].end - stretches[*stretch].begin;
        ++*stretch;
    }
    return stretches[*stretch].begin + (index - *before);
}

// Splitters from evenly spaced runs, ascending and distinct. Runs are
// numbered as first met, so these are spread over the whole text.
std::vector<CountedRun> splitters(Iterator begin, qint64 count, int ranges)
{
    const qint64 sampleSize = qMin(count, SamplePerRange * ranges);
    std::vector<CountedRun> sample(static_cast<size_t>(sampleSize));
    for (qint64 i = 0; i < sampleSize; ++i)
        sample[size_t(i)] = begin[count / sampleSize * i];
    std::sort(sample.begin(), sample.end());
    std::vector<CountedRun> chosen;
    for (int r = 1; r < ranges; ++r) {
        const CountedRun &splitter = sample[size_t(sampleSize * r / ranges)];
        if (chosen.empty() || chosen.back() < splitter)
            chosen.push_back(splitter);
    }
    return chosen;
}

// Each cut's stretch in pieces of about stretchRuns runs.
std::vector<Piece> piecesOf(const std::vector<Cut> &cuts, qint64 stretchRuns)
{
    std::vector<Piece> pieces;
    for (size_t c = 0; c < cuts.size(); ++c) {
        const qint64 size = cuts[c].end - cuts[c].begin;
        const int parts = int((size + stretchRuns - 1) / stretchRuns);
        for (int part = 0; part < parts; ++part) {
            pieces.push_back({int(c),
                              {cuts[c].begin + Parallel::stretchBegin(part, parts, size),
                               cuts[c].begin + Parallel::stretchBegin(part + 1, parts, size)},
                              0});
        }
    }
    return pieces;
}

// The splitter a cut is partitioned around: its middle one.
const CountedRun &pivotOf(const Cut &cut, const std::vector<CountedRun> &splitter)
{
    return splitter[size_t(cut.low + cut.high) / 2];
}

// Where each cut's sides meet once its pieces are partitioned.
std::vector<qint64> meetingPoints(const std::vector<Cut> &cuts, const std::vector<Piece> &pieces)
{
    std::vector<qint64> meet(cuts.size());
    for (size_t c = 0; c < cuts.size(); ++c)
        meet[c] = cuts[c].begin;
    for (const Piece &piece : pieces)
        meet[size_t(piece.cut)] += piece.left;
    return meet;
}

// Swaps, on the workers, the runs of each cut that stand on the wrong side
// of where its sides meet, in stretches of about stretchRuns swaps.
void swapMisplaced(Iterator begin, const std::vector<Cut> &cuts, const std::vector<Piece> &pieces,
                   const std::vector<qint64> &meet, qint64 stretchRuns)
{
    std::vector<Misplaced> misplaced(cuts.size());
    for (const Piece &piece : pieces) {
        const qint64 at = meet[size_t(piece.cut)];
        const qint64 split = piece.runs.begin + piece.left;
        Misplaced &wrong = misplaced[size_t(piece.cut)];
        if (split < at && piece.runs.end > split)
            wrong.rightRuns.push_back({split, qMin(piece.runs.end, at)});
        if (split > at && split > piece.runs.begin)
            wrong.leftRuns.push_back({qMax(piece.runs.begin, at), split});
    }
    std::vector<Piece> swaps;
    for (size_t c = 0; c < cuts.size(); ++c) {
        Misplaced &wrong = misplaced[c];
        for (const Stretch &stretch : wrong.rightRuns)
            wrong.count += stretch.end - stretch.begin;
        const int parts = int((wrong.count + stretchRuns - 1) / stretchRuns);
        for (int part = 0; part < parts; ++part) {
            swaps.push_back({int(c),
                             {Parallel::stretchBegin(part, parts, wrong.count),
                              Parallel::stretchBegin(part + 1, parts, wrong.count)},
                             0});
        }
    }
    Parallel::forEach(int(swaps.size()), [&](int s) {
        const Piece &swap = swaps[size_t(s)];
        const Misplaced &wrong = misplaced[size_t(swap.cut)];
        size_t right = 0;
        size_t left = 0;
        qint64 beforeRight = 0;
        qint64 beforeLeft = 0;
        for (qint64 index = swap.runs.begin; index < swap.runs.end; ++index) {
            std::iter_swap(begin + runAt(wrong.rightRuns, &right, &beforeRight, index),
                           begin + runAt(wrong.leftRuns, &left, &beforeLeft, index));
        }
    });
}

// The cuts of the next level: each side of each cut that still spans
// more than one range; the sides that span one go to ranges.
std::vector<Cut> nextCuts(const std::vector<Cut> &cuts, const std::vector<qint64> &meet,
                          std::vector<Stretch> &ranges)
{
    std::vector<Cut> next;
    for (size_t c = 0; c < cuts.size(); ++c) {
        const Cut &cut = cuts[c];
        const int middle = (cut.low + cut.high) / 2;
        for (const Cut &side : {Cut{cut.begin, meet[c], cut.low, middle},
                                Cut{meet[c], cut.end, middle + 1, cut.high}}) {
            if (side.end == side.begin)
                continue;
            if (side.low == side.high)
                ranges.push_back({side.begin, side.end});
            else
                next.push_back(side);
        }
    }
    return next;
}

// Cuts the runs in place into ranges, each holding every run whose first
// eight units lie between two splitters: level by level each cut is
// partitioned around its middle splitter, the stretches of all cuts of a
// level on the workers at once, then the runs on the wrong side swapped,
// also on the workers.
std::vector<Stretch> cutIntoRanges(Iterator begin, qint64 count, int workers)
{
    const std::vector<CountedRun> splitter = splitters(begin, count, 2 * workers);
    if (splitter.empty())
        return {{0, count}};
    // Stretches of about a quarter of a worker's share.
    const qint64 stretchRuns = qMax<qint64>(1, count / (qint64(4) * workers));
    std::vector<Stretch> ranges;
    std::vector<Cut> cuts{{0, count, 0, int(splitter.size())}};
    while (!cuts.empty()) {
        std::vector<Piece> pieces = piecesOf(cuts, stretchRuns);
        Parallel::forEach(int(pieces.size()), [&](int p) {
            Piece &piece = pieces[size_t(p)];
            const CountedRun &by = pivotOf(cuts[size_t(piece.cut)], splitter);
            piece.left = std::partition(begin + piece.runs.begin, begin + piece.runs.end,
                                        [&](const CountedRun &run) { return !(by < run); })
                    - (begin + piece.runs.begin);
        });
        const std::vector<qint64> meet = meetingPoints(cuts, pieces);
        swapMisplaced(begin, cuts, pieces, meet, stretchRuns);
        cuts = nextCuts(cuts, meet, ranges);
    }
    return ranges;
}

} // namespace

namespace ParallelSort {

bool goesToWorkers(qint64 count)
{
    return Parallel::threads() > 1 && count >= smallInputRuns;
}

SmallInput::SmallInput(int runs)
    : m_outer(smallInputRuns)
{
    smallInputRuns = runs;
}

SmallInput::~SmallInput()
{
    smallInputRuns = m_outer;
}

void sortRuns(Iterator begin, Iterator end, const QChar *units, int runLength)
{
    const qint64 count = end - begin;
    if (!goesToWorkers(count) || count < 2) {
        ::sortRuns(begin, end, 0, units, runLength);
        BuildProgress::advance(count);
        return;
    }
    std::vector<Stretch> ranges = cutIntoRanges(begin, count, Parallel::threads());
    // The largest first, so that no worker is left with a large one at the end.
    std::sort(ranges.begin(), ranges.end(),
              [](const Stretch &a, const Stretch &b) { return a.end - a.begin > b.end - b.begin; });
    Parallel::forEach(int(ranges.size()), [&](int r) {
        const Stretch &range = ranges[size_t(r)];
        ::sortRuns(begin + range.begin, begin + range.end, 0, units, runLength);
        BuildProgress::advance(range.end - range.begin);
    });
}

} // namespace ParallelSort
