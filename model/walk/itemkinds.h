// SPDX-License-Identifier: MIT
#ifndef ITEMKINDS_H
#define ITEMKINDS_H

#include <QString>
#include <QTextBoundaryFinder>

// What a walk of whole items asks for: K lines or K sentences, each no
// longer than maximumLength units, and with newOnly none that the text
// holds already.
struct ItemSettings
{
    enum class Kind { None, Lines, Sentences };
    static constexpr int DefaultMaximumLength = 10000;
    // Tries for each item asked for, when no number is given: enough for
    // a text where one walked item in a hundred is new and short enough.
    static constexpr qint64 TriesPerItem = 100;

    Kind kind = Kind::None;
    qint64 count = 0;
    int maximumLength = DefaultMaximumLength;
    bool newOnly = false;
    // Below 0: no overlap test. Else an item is a copy when a stretch of it
    // longer than maximumOverlap times its length occurs in the text.
    double maximumOverlap = -1;
    qint64 tries = 0; // 0: TriesPerItem for each item

    qint64 triesAllowed() const { return tries > 0 ? tries : TriesPerItem * count; }
};

constexpr QChar LineBreak(u'\n');

// Calls visit(start, length) for each line or sentence of the text.
template<typename Visit>
void forEachItemOfText(const QString &text, ItemSettings::Kind kind, Visit visit)
{
    const int length = int(text.size());
    if (kind == ItemSettings::Kind::Lines) {
        for (int start = 0; start <= length;) {
            int end = int(text.indexOf(LineBreak, start));
            if (end < 0)
                end = length;
            visit(start, end - start);
            start = end + 1;
        }
        return;
    }
    // A sentence starts at its first unit that is not white space.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
    int start = 0;
    for (int end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        while (start < end && text.at(start).isSpace())
            ++start;
        visit(start, end - start);
        start = end;
    }
}

#endif // ITEMKINDS_H
