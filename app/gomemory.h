// SPDX-License-Identifier: MIT
#ifndef GOMEMORY_H
#define GOMEMORY_H

#include "estimates/memoryneed.h"
#include "memory/memorybudget.h"

// What a Go run in the window needs besides the model's counting: the
// table, the output and the output pane's copy and layout of it.
namespace GoMemory {

// Once the runs of a text of textLength units in that many paragraphs are
// counted, what the rest of the Go takes beyond what it holds then: the
// table filled from them and the output of targetLength units written
// beside the input's copy and the walk's arrays, or the output shown and
// the input pane's paragraphs laid out again once those are freed.
MemoryFigures beforeFilling(const MemoryNeed::RunCounts &counts, qint64 textLength, int paragraphs,
                            int n, int targetLength);

// The growth of resident memory over a whole Go run, from an empty table:
// the copy of the input, and the larger of what counting holds and what
// the walk's arrays, the table and the output hold once it is shown, or
// what the input pane's layouts take beside the table and the output.
MemoryFigures peak(const MemoryNeed::RunCounts &counts, qint64 textLength, int paragraphs, int n,
                   int targetLength);

// The peak before counting, from the forecast of the text's runs.
MemoryFigures forecast(const QString &text, int paragraphs, int n, int targetLength);

// Before the input pane's text of textLength units is copied out, the Go's
// first large block: the short-of-memory line where the copy would not fit
// in the room now, with the slack the checks keep and once the heap's free
// pages are handed back, else an empty string. The line names the least a
// Go on that text takes, a text of no runs.
QString copyShortage(qint64 textLength, int paragraphs, int n, int targetLength);

} // namespace GoMemory

#endif // GOMEMORY_H
