// SPDX-License-Identifier: MIT
#include "gomemory.h"

#include "memoryneed.h"

namespace {

// The output pane holds its own copy of the output in its document, with
// the blocks and fragments around it, and lays out the paragraphs it
// shows: glyphs, advances and line breaks for every unit of a paragraph.
// From the benchmark's peaks for 500,000 units of output: about
// PaneBytesPerUnit for prose, whose short paragraphs are laid out only
// where visible (the sample story and English, less the output string;
// a first Go lays them out twice, before and after the scroll bar shows),
// and LaidOutBytesPerUnit more for each unit of a paragraph that runs
// through the whole output (DNA, abracadabra).
constexpr qint64 PaneBytesPerUnit = 9;
constexpr qint64 LaidOutBytesPerUnit = 38;
constexpr qint64 ReadingCopies = 3;

// The longest paragraph the pane will lay out: one that runs through the
// whole output when the input has no line break; otherwise about as long
// as the input's, whose average stands for the longest.
qint64 laidOutParagraph(qint64 textLength, int paragraphs, int targetLength)
{
    if (paragraphs <= 1)
        return targetLength;
    return qMin(textLength / paragraphs, qint64(targetLength));
}

// The string the walk writes, reserved for a restart past the target.
qint64 outputString(int n, int targetLength)
{
    return 2 * (qint64(targetLength) + n);
}

qint64 outputPane(qint64 textLength, int paragraphs, int targetLength)
{
    return PaneBytesPerUnit * targetLength
            + LaidOutBytesPerUnit * laidOutParagraph(textLength, paragraphs, targetLength);
}

} // namespace

namespace GoMemory {

MemoryFigures beforeFilling(const MemoryNeed::RunCounts &counts, qint64 textLength, int paragraphs,
                            int n, int targetLength)
{
    const qint64 bytes = MemoryNeed::table(counts, n) + outputString(n, targetLength)
            + outputPane(textLength, paragraphs, targetLength);
    return {bytes, bytes};
}

MemoryFigures peak(const MemoryNeed::RunCounts &counts, qint64 textLength, int paragraphs, int n,
                   int targetLength)
{
    // The pane's text comes out through copies of its own: three times the
    // copy the run keeps, while it is read (measured on English and
    // Chinese, 6 to 7 bytes a unit). A paragraph of the input longer than
    // the pane lays out at once is laid out again as the run changes the
    // window around it.
    const qint64 input = 2 * textLength;
    const qint64 relayout = paragraphs <= 1 ? LaidOutBytesPerUnit * textLength : 0;
    const qint64 positions = qMax<qint64>(0, textLength - n);
    const qint64 counting = MemoryNeed::countingPeak(counts.runs, counts.records, positions);
    const qint64 shown = MemoryNeed::walkArrays(counts.runs, counts.records)
            + beforeFilling(counts, textLength, paragraphs, n, targetLength).resident;
    // The copy and the walk's arrays are freed before the output is shown,
    // but blocks below glibc's mmap threshold (up to 32 MB once large blocks
    // have been freed) stay in the heap: count them to the end.
    const qint64 countingMapped =
            qMax(counting,
                 MemoryNeed::countingAddressSpace(counts.runs, counts.records, positions, false));
    return {relayout + qMax(ReadingCopies * input, input + qMax(counting, shown)),
            relayout + qMax(ReadingCopies * input, input + qMax(countingMapped, shown))};
}

MemoryFigures forecast(const QString &text, int paragraphs, int n, int targetLength)
{
    return peak(MemoryNeed::forecast(text, n), text.size(), paragraphs, n, targetLength);
}

} // namespace GoMemory
