// SPDX-License-Identifier: MIT
#ifndef TESTTEXTS_H
#define TESTTEXTS_H

#include "mainwindowform.h"

#include <QFile>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QString>

// The input pane's sample story, as a new window shows it.
inline QString sampleText()
{
    QMainWindow window;
    MainWindowForm form;
    form.setupUi(&window);
    return form.m_inTextEdit->toPlainText();
}

// Up to maximumUnits of one of Debian's fortune files; null when the file
// is not installed.
inline QString fortuneText(const QString &file, int maximumUnits)
{
    QFile source(QStringLiteral("/usr/share/games/fortunes/") + file);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(source.readAll()).left(maximumUnits);
}

#endif // TESTTEXTS_H
