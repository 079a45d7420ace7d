// SPDX-License-Identifier: MIT
#include "gomemory.h"

#include "estimates/memoryneed.h"
#include "memory/memorywatch.h"
#include "memory/processroom.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextDocument>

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
// The first time the input pane changes width after a paragraph came in,
// the pane gives it a layout object of its own: measured 267 to 277 bytes
// a paragraph of English, German and Chinese alike on Qt 5, 335 to 336 on
// Qt 6. The line under the panes wraps, so a Go does not change the
// pane's width, but a window resized while the Go takes its turns does:
// each Go counts them for the paragraphs that have none yet. Once they
// are made a change of width lays out only what is shown again.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
constexpr qint64 ParagraphLayoutBytes = 336;
#else
constexpr qint64 ParagraphLayoutBytes = 272;
#endif
// Laying a paragraph out again, as a change of the pane's width does for
// the paragraphs it shows, builds its lines, glyphs and advances anew and
// paints them: measured 36.7 bytes a unit on one paragraph of 5, 10 and 20
// M letters, at every change of width. Painting alone, should the line
// under the panes move them, itemizes it from a copy of its text, 6.7 to
// 6.9 bytes a unit, within that. Only paragraphs of hundreds of thousands
// of units make it count.
constexpr qint64 RelaidBytesPerUnit = 37;

// The longest paragraph the pane will lay out: one that runs through the
// whole output when the input has no line break; otherwise about as long
// as the input's, whose average stands for the longest.
qint64 laidOutParagraph(qint64 textLength, int paragraphs, int targetLength)
{
    if (paragraphs <= 1)
        return targetLength;
    return qMin(textLength / paragraphs, qint64(targetLength));
}

// The block the copy of the input pane's text takes in address space.
// The pane's text grows by doubling and its copy keeps that capacity: 5 M
// units come in a block of 16 MB, of which 10 MB are touched (measured on
// Qt 5 and Qt 6 for texts set and pasted). A small copy is left to the
// slack, as the watch leaves small blocks.
qint64 copyMapped(qint64 textLength)
{
    if (2 * textLength < MemoryWatch::SmallBlockBytes)
        return 2 * textLength;
    const qint64 bytes = 2 * textLength + 32; // with the string's header
    qint64 block = MemoryWatch::SmallBlockBytes;
    while (block < bytes)
        block *= 2;
    return block;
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

// The input pane laid out again, should its width change: a layout object
// for each paragraph without one, and its longest paragraph, whose average
// stands for it, laid out anew (all of a text of one paragraph, which has
// its layout object already).
qint64 inputPaneAgain(qint64 textLength, int paragraphs, int withoutLayout)
{
    if (paragraphs <= 1)
        return RelaidBytesPerUnit * textLength;
    const int unlaid = withoutLayout == GoMemory::AllParagraphs
            ? paragraphs
            : qBound(0, withoutLayout, paragraphs);
    return ParagraphLayoutBytes * unlaid + RelaidBytesPerUnit * (textLength / paragraphs);
}

} // namespace

namespace GoMemory {

PaneLayouts::PaneLayouts(QPlainTextEdit *pane)
    : QObject(pane)
    , m_pane(pane)
    , m_withoutLayout(pane->blockCount())
{
    connect(pane->document(), &QTextDocument::contentsChange, this,
            [this](int position, int /*charsRemoved*/, int charsAdded) {
                added(position, charsAdded);
            });
    pane->viewport()->installEventFilter(this);
}

int PaneLayouts::paragraphsWithoutLayout() const
{
    Q_ASSERT(m_withoutLayout >= 0 && m_withoutLayout <= m_pane->blockCount());
    return m_withoutLayout;
}

int PaneLayouts::paragraphsWithoutLayout(const QPlainTextEdit *pane)
{
    const auto *const watch =
            pane->findChild<const PaneLayouts *>(QString(), Qt::FindDirectChildrenOnly);
    return watch != nullptr ? watch->paragraphsWithoutLayout() : pane->blockCount();
}

bool PaneLayouts::eventFilter(QObject *watched, QEvent *event)
{
    // A new width lays every paragraph out again, and makes the layout
    // objects of those that had none.
    if (event->type() == QEvent::Resize) {
        const auto *const resize = static_cast<const QResizeEvent *>(event);
        if (resize->oldSize().width() != resize->size().width())
            m_withoutLayout = 0;
    }
    return QObject::eventFilter(watched, event);
}

void PaneLayouts::added(int position, int charsAdded)
{
    // The blocks the change reaches are new or changed: all counted, so
    // that a paragraph replaced in place is not missed.
    const QTextDocument *document = m_pane->document();
    const int lastPosition = document->characterCount() - 1;
    const QTextBlock first = document->findBlock(qBound(0, position, lastPosition));
    const QTextBlock last = document->findBlock(qBound(0, position + charsAdded, lastPosition));
    const int touched = first.isValid() && last.isValid()
            ? last.blockNumber() - first.blockNumber() + 1
            : document->blockCount();
    m_withoutLayout = qMin(document->blockCount(), m_withoutLayout + touched);
    Q_ASSERT(m_withoutLayout >= 0);
}

MemoryFigures beforeFilling(const MemoryNeed::RunCounts &counts, qint64 textLength, int paragraphs,
                            int n, int targetLength, int paragraphsWithoutLayout)
{
    // The table and the walk's string come beside the input's copy and the
    // walk's arrays; the panes lay out once those are gone, each mapped on
    // its own and handed back whole.
    const qint64 filled = MemoryNeed::table(counts, n) + outputString(n, targetLength);
    const qint64 freed = 2 * textLength + MemoryNeed::walkArrays(counts.runs, counts.records);
    const qint64 laidOutAgain = shownOutput(counts, textLength, paragraphs, n, targetLength)
            + inputPaneAgain(textLength, paragraphs, paragraphsWithoutLayout);
    const qint64 bytes = qMax(filled, laidOutAgain - freed);
    return {bytes, bytes};
}

MemoryFigures peak(const MemoryNeed::RunCounts &counts, qint64 textLength, int paragraphs, int n,
                   int targetLength, int paragraphsWithoutLayout)
{
    // The pane gives its text out as one copy, which the run keeps.
    const qint64 input = 2 * textLength;
    const qint64 positions = qMax<qint64>(0, textLength - n);
    const qint64 counting = MemoryNeed::countingPeak(counts, positions, false);
    // The table fills and the walk writes its string beside the input's
    // copy and the walk's arrays, which are gone by the time the output
    // pane takes the string and the panes are painted.
    const qint64 filled = MemoryNeed::table(counts, n) + outputString(n, targetLength);
    const qint64 shown = MemoryNeed::walkArrays(counts.runs, counts.records) + filled;
    const qint64 laidOutAgain = shownOutput(counts, textLength, paragraphs, n, targetLength)
            + inputPaneAgain(textLength, paragraphs, paragraphsWithoutLayout);
    // The copy and the walk's arrays are freed before the output is shown,
    // but blocks below glibc's mmap threshold (up to 32 MB once large blocks
    // have been freed) stay in the heap: count them to the end.
    const qint64 countingMapped =
            qMax(counting, MemoryNeed::countingAddressSpace(counts, positions, false));
    return {qMax(input + qMax(counting, shown), laidOutAgain),
            qMax(copyMapped(textLength) + qMax(countingMapped, shown), laidOutAgain)};
}

MemoryFigures forecast(const QString &text, int paragraphs, int n, int targetLength,
                       int paragraphsWithoutLayout)
{
    return peak(MemoryNeed::forecast(text, n), text.size(), paragraphs, n, targetLength,
                paragraphsWithoutLayout);
}

QString copyShortage(qint64 textLength, int paragraphs, int n, int targetLength,
                     int paragraphsWithoutLayout)
{
    // A small copy is left to the slack, as the watch leaves small blocks.
    const qint64 copy = 2 * textLength;
    if (copy < MemoryWatch::SmallBlockBytes)
        return {};
    const qint64 wanted = copy + MemoryWatch::slackFor(copy);
    const qint64 mapped = copyMapped(textLength) + MemoryWatch::slackFor(copy);
    // Claimed with the room it was checked against, for the processes
    // that share a group's limit.
    const ProcessRoom::ClaimsLock claims;
    MemoryFigures room = MemoryBudget::room();
    if (MemoryBudget::handsBackFreedHeap({wanted, mapped}, room))
        room = MemoryBudget::room();
    if (MemoryBudget::fits({wanted, mapped}, room)) {
        MemoryBudget::claimBeside(wanted);
        return {};
    }
    const MemoryFigures least = peak(MemoryNeed::RunCounts(), textLength, paragraphs, n,
                                     targetLength, paragraphsWithoutLayout);
    return MemoryBudget::shortOfMemoryLine(
            n, {qMax(least.resident, wanted), qMax(least.addressSpace, mapped)}, room);
}

} // namespace GoMemory
