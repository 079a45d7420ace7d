// SPDX-License-Identifier: MIT
#include "gomemory.h"

#include "memoryneed.h"

#include <algorithm>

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
// The first time the input pane changes width (a long line under the
// panes widens the window), the pane gives every paragraph a layout object
// of its own: measured 271 bytes a paragraph of English and German, 199 of
// Chinese. Whether the window will widen is not known beforehand, so each
// Go counts them once its output is shown.
constexpr qint64 ParagraphLayoutBytes = 272;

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

// The table, the output string and the pane's copy of it.
qint64 shownOutput(const MemoryNeed::RunCounts &counts, qint64 textLength, int paragraphs, int n,
                   int targetLength)
{
    return MemoryNeed::table(counts, n) + outputString(n, targetLength)
            + outputPane(textLength, paragraphs, targetLength);
}

// The input pane's layout objects, should it change width; a text of one
// paragraph has its layout already.
qint64 inputParagraphLayouts(int paragraphs)
{
    return paragraphs > 1 ? ParagraphLayoutBytes * paragraphs : 0;
}

} // namespace

namespace GoMemory {

MemoryFigures beforeFilling(const MemoryNeed::RunCounts &counts, qint64 textLength, int paragraphs,
                            int n, int targetLength)
{
    const qint64 bytes = shownOutput(counts, textLength, paragraphs, n, targetLength)
            + inputParagraphLayouts(paragraphs);
    return {bytes, bytes};
}

MemoryFigures peak(const MemoryNeed::RunCounts &counts, qint64 textLength, int paragraphs, int n,
                   int targetLength)
{
    // The pane's text comes out through copies of its own: three times the
    // copy the run keeps, while it is read (measured on English and
    // Chinese, 6 to 7 bytes a unit). The window keeps its size through a
    // Go, so the input pane is not laid out again, however long its
    // paragraphs.
    const qint64 input = 2 * textLength;
    const qint64 positions = qMax<qint64>(0, textLength - n);
    const qint64 counting = MemoryNeed::countingPeak(counts.runs, counts.records, positions);
    const qint64 output = shownOutput(counts, textLength, paragraphs, n, targetLength);
    const qint64 shown = MemoryNeed::walkArrays(counts.runs, counts.records) + output;
    // The input's copy and the walk's arrays are gone by the time the
    // input pane lays out its paragraphs again.
    const qint64 laidOutAgain = output + inputParagraphLayouts(paragraphs);
    // The copy and the walk's arrays are freed before the output is shown,
    // but blocks below glibc's mmap threshold (up to 32 MB once large blocks
    // have been freed) stay in the heap: count them to the end.
    const qint64 countingMapped =
            qMax(counting,
                 MemoryNeed::countingAddressSpace(counts.runs, counts.records, positions, false));
    return {std::max({ReadingCopies * input, input + qMax(counting, shown), laidOutAgain}),
            std::max({ReadingCopies * input, input + qMax(countingMapped, shown), laidOutAgain})};
}

MemoryFigures forecast(const QString &text, int paragraphs, int n, int targetLength)
{
    return peak(MemoryNeed::forecast(text, n), text.size(), paragraphs, n, targetLength);
}

} // namespace GoMemory
