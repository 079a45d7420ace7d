// SPDX-License-Identifier: MIT
#ifndef TESTTEXTS_H
#define TESTTEXTS_H

#include "mainwindowform.h"
#include "randomtexts.h"

#include <QFile>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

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

// piece over and over, cut at length units.
inline QString repeated(const QString &piece, int length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    text.truncate(length);
    return text;
}

// Word salad: the kind of text a pasted book gives, with the usual mix of
// short and long records at every N, cheap to make. Past two million units
// the first two million repeat.
inline QString wordSalad(int length)
{
    const QStringList words{"the",    "bear",  "porridge", "chair", "and",      "she",  "was",
                            "too",    "hot",   "cold",     "just",  "right",    "said", "little",
                            "wee",    "great", "big",      "bed",   "somebody", "has",  "been",
                            "eating", "my",    "sleeping", "in",    "of"};
    const int blockLength = qMin(length, 2000000);
    const QString block = RandomText(1).words(blockLength, words, QStringLiteral(".\n\n"), 16);
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += block.left(length - text.size());
    return text;
}

// Lines of words and characters beyond U+FFFF, and after the final line
// break one that occurs nowhere else: the walk's dead end, where restarts
// begin.
inline QString emojiText()
{
    const QStringList pieces{QStringLiteral("fun "), QStringLiteral("party "),
                             QString::fromUtf8("😀"), QString::fromUtf8("🎉 "),
                             QString::fromUtf8("🐍"), QStringLiteral("\n")};
    return RandomText(7).pieces(600, pieces) + QStringLiteral("\n") + QString::fromUtf8("🦄");
}

#endif // TESTTEXTS_H
