// SPDX-License-Identifier: MIT
#ifndef UNBREAKABLEWEIGHT_H
#define UNBREAKABLEWEIGHT_H

#include <QString>

// Stretches shorter than this fit a line or two and cost default wrapping
// nothing worth counting.
constexpr int shortestWeighedStretch = 256;

// Above this weight a paragraph wraps noticeably slower at word boundaries
// than anywhere: it is the weight of one stretch of 4096 code units, which
// takes Qt a few milliseconds to lay out at word boundaries.
constexpr qint64 unbreakableWeightLimit = qint64(4096) * 4096;

// Qt's default wrapping looks ahead to the next line-break opportunity on
// every line, so a stretch of S code units without one costs about S * S.
// The weight is the sum of S * S over the paragraph's stretches of at least
// shortestWeighedStretch code units, found in one pass.
qint64 unbreakableWeight(const QChar *paragraph, int length);
inline qint64 unbreakableWeight(const QString &paragraph)
{
    return unbreakableWeight(paragraph.constData(), int(paragraph.size()));
}

// The weight never exceeds the square of the length: a paragraph no longer
// than this needs no pass.
constexpr bool mayWrapBetterAnywhere(int length)
{
    return qint64(length) * length > unbreakableWeightLimit;
}

// Whether the paragraph should be wrapped anywhere rather than at word
// boundaries. Its long stretches are broken anywhere in either mode.
bool wrapsBetterAnywhere(const QChar *paragraph, int length);
inline bool wrapsBetterAnywhere(const QString &paragraph)
{
    return wrapsBetterAnywhere(paragraph.constData(), int(paragraph.size()));
}

#endif // UNBREAKABLEWEIGHT_H
