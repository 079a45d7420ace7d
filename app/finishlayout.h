// SPDX-License-Identifier: MIT
#ifndef FINISHLAYOUT_H
#define FINISHLAYOUT_H

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QAbstractScrollArea;
QT_END_NAMESPACE

// Does now the layout work that a change of area's contents leaves to the
// event loop, so that only painting remains for it there: the layouts from
// area up to its window, which may give area another size (a longer
// statistics line can widen the window), then area's scroll bars, which it
// shows or hides for the new range through a queued call to itself. Either
// can change the width of a text edit's viewport and so lay out its text
// again, which on a long paragraph takes as long as the first layout.
// Of the queued events it delivers only the calls to area: no input is
// handled meanwhile.
void finishLayout(QAbstractScrollArea *area);

#endif // FINISHLAYOUT_H
