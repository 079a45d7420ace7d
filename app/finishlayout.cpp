// SPDX-License-Identifier: MIT
#include "finishlayout.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QLayout>

void finishLayout(QAbstractScrollArea *area)
{
    // Upwards: a layout redone gives the layout of its widget's parent a new
    // size hint to honour.
    for (QWidget *widget = area; widget;
         widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        if (QLayout *layout = widget->layout())
            layout->activate();
    }
    // Last, as the size is final: the scroll bars for the range it gives.
    QCoreApplication::sendPostedEvents(area, QEvent::MetaCall);
}
