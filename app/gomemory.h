// SPDX-License-Identifier: MIT
#ifndef GOMEMORY_H
#define GOMEMORY_H

#include "estimates/memoryneed.h"
#include "memory/memorybudget.h"

#include <QObject>

class QPlainTextEdit;

// What a Go run in the window needs besides the model's counting: the
// table, the output and the output pane's copy and layout of it.
namespace GoMemory {

// For paragraphsWithoutLayout: every paragraph of the input pane.
constexpr int AllParagraphs = -1;

// Counts the input pane's paragraphs that have no layout object yet. The
// pane gives each paragraph one the first time its width changes after
// the paragraph came in, not as it comes in (272 bytes a paragraph);
// once made, a change of width lays out only what is shown again.
// Invariants:
//   1. 0 <= the count <= the pane's paragraphs.
//   2. Right after the pane's width changes, the count is 0.
//   3. A paragraph that came in since then is counted (the blocks a
//      change touched are all counted, removed ones too, up to the
//      pane's paragraphs: never fewer than lack a layout).
class PaneLayouts : public QObject
{
    Q_OBJECT

public:
    // Watches pane from now on; its paragraphs so far count as without.
    explicit PaneLayouts(QPlainTextEdit *pane);
    int paragraphsWithoutLayout() const;
    // The count of the watch made for pane, or all its paragraphs where
    // there is none.
    static int paragraphsWithoutLayout(const QPlainTextEdit *pane);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void added(int position, int charsAdded);

    QPlainTextEdit *m_pane;
    int m_withoutLayout;
};

// Once the runs of a text of textLength units in that many paragraphs are
// counted, what the rest of the Go takes beyond what it holds then: the
// table filled from them and the output of targetLength units written
// beside the input's copy and the walk's arrays, or the output shown and
// the input pane's paragraphs laid out again once those are freed, with
// a layout object for each of paragraphsWithoutLayout (AllParagraphs for
// every one), should the pane change width.
MemoryFigures beforeFilling(const MemoryNeed::RunCounts &counts, qint64 textLength, int paragraphs,
                            int n, int targetLength, int paragraphsWithoutLayout = AllParagraphs);

// The growth of resident memory over a whole Go run, from an empty table:
// the copy of the input, and the larger of what counting holds and what
// the walk's arrays, the table and the output hold once it is shown, or
// what the input pane's layouts take beside the table and the output.
MemoryFigures peak(const MemoryNeed::RunCounts &counts, qint64 textLength, int paragraphs, int n,
                   int targetLength, int paragraphsWithoutLayout = AllParagraphs);

// The peak before counting, from the forecast of the text's runs.
MemoryFigures forecast(const QString &text, int paragraphs, int n, int targetLength,
                       int paragraphsWithoutLayout = AllParagraphs);

// Before the input pane's text of textLength units is copied out, the Go's
// first large block: the short-of-memory line where the copy would not fit
// in the room now, with the slack the checks keep and once the heap's free
// pages are handed back, else an empty string. The line names the least a
// Go on that text takes, a text of no runs.
QString copyShortage(qint64 textLength, int paragraphs, int n, int targetLength,
                     int paragraphsWithoutLayout = AllParagraphs);

} // namespace GoMemory

#endif // GOMEMORY_H
