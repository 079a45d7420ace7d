// SPDX-License-Identifier: MIT
#include "heapsettings.h"
#include "mainwindow.h"

#include <QApplication>

// Applies the heap settings before any Qt object is built, then runs the window's event loop until
// it quits.
int main(int argc, char *argv[])
{
    HeapSettings::forFrontEnd();
    QApplication application(argc, argv);
    MainWindow window;
    window.show();
    return application.exec();
}
