// SPDX-License-Identifier: MIT
#include "mainwindow.h"
#include "memory/heapsettings.h"
#include "paintthreads.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Comes before QApplication, whose construction already allocates from the heap these settings
    // are for.
    HeapSettings::forFrontEnd();
    QApplication application(argc, argv);
    PaintThreads::startAll();
    MainWindow window;
    window.show();
    return application.exec();
}
