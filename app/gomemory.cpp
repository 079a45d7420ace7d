// SPDX-License-Identifier: MIT
#include "gomemory.h"

#include "memoryneed.h"
#include "sequenceruns.h"

namespace {

// The output pane holds its own copy of the output in its document, with
// the blocks and fragments around it, and lays out the paragraphs it
// shows: glyphs, advances and line breaks for every unit of a paragraph.
// From the benchmark's peaks for 500,000 units of output: about
// PaneBytesPerUnit for prose, whose short paragraphs are laid out only
// where visible (the sample story and English, less the output string),
// and LaidOutBytesPerUnit more for each unit of a paragraph that runs
// through the whole output (DNA, abracadabra).
constexpr qint64 PaneBytesPerUnit = 7;
constexpr qint64 LaidOutBytesPerUnit = 38;

// The longest paragraph the pane will lay out: the output's paragraphs are
// about as long as the input's, and one whole paragraph when the input
// has no line break.
qint64 longestOutputParagraph(const QString &text, int targetLength)
{
    qint64 longest = 0;
    int start = 0;
    while (true) {
        const int end = int(text.indexOf(QLatin1Char('\n'), start));
        if (end < 0)
            break;
        longest = qMax(longest, qint64(end - start));
        start = end + 1;
    }
    if (start == 0)
        return targetLength;
    return qMin(qMax(longest, qint64(text.size() - start)), qint64(targetLength));
}

// The string the walk writes, reserved for a restart past the target.
qint64 outputString(int n, int targetLength)
{
    return 2 * (qint64(targetLength) + n);
}

qint64 outputPane(const QString &text, int targetLength)
{
    return PaneBytesPerUnit * targetLength
            + LaidOutBytesPerUnit * longestOutputParagraph(text, targetLength);
}

} // namespace

namespace GoMemory {

MemoryFigures beforeFilling(const SequenceRuns &runs, const QString &text, int n, int targetLength)
{
    const qint64 bytes = MemoryNeed::table(runs, n) + outputString(n, targetLength)
            + outputPane(text, targetLength);
    return {bytes, bytes};
}

qint64 peak(const SequenceRuns &runs, const QString &text, int n, int targetLength)
{
    const qint64 input = 2 * qint64(text.size());
    const qint64 counting = MemoryNeed::countingPeak(runs.runCount(), runs.recordCount());
    const qint64 kept = MemoryNeed::table(runs, n) + outputString(n, targetLength);
    const qint64 walked = MemoryNeed::walkArrays(runs.runCount(), runs.recordCount()) + kept;
    const qint64 shown = kept + outputPane(text, targetLength);
    // The copy is freed before the output is shown, but a copy below glibc's
    // mmap threshold (32 MB once large blocks have been freed) stays in the
    // heap: count it throughout.
    return input + qMax(qMax(counting, walked), shown);
}

} // namespace GoMemory
