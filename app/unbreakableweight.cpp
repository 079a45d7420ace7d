// SPDX-License-Identifier: MIT
#include "unbreakableweight.h"

#include <QTextBoundaryFinder>

qint64 unbreakableWeight(const QString &paragraph)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph);
    qint64 weight = 0;
    qint64 stretchStart = 0;
    // The end of the text counts as a boundary, so the last stretch is seen.
    for (qint64 boundary = finder.toNextBoundary(); boundary != -1;
         boundary = finder.toNextBoundary()) {
        const qint64 stretch = boundary - stretchStart;
        if (stretch >= shortestWeighedStretch)
            weight += stretch * stretch;
        stretchStart = boundary;
    }
    return weight;
}

bool wrapsBetterAnywhere(const QString &paragraph)
{
    // The weight never exceeds the square of the length: short paragraphs
    // need no pass.
    const qint64 length = paragraph.size();
    if (length * length <= unbreakableWeightLimit)
        return false;
    return unbreakableWeight(paragraph) > unbreakableWeightLimit;
}
