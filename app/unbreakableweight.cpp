// SPDX-License-Identifier: MIT
#include "unbreakableweight.h"

#include <QTextBoundaryFinder>

qint64 unbreakableWeight(const QChar *paragraph, int length)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph, length);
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

bool wrapsBetterAnywhere(const QChar *paragraph, int length)
{
    return mayWrapBetterAnywhere(length)
            && unbreakableWeight(paragraph, length) > unbreakableWeightLimit;
}
