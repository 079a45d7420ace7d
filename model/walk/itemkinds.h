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

// The text sentences are found in and walked over: books and mail wrap
// their lines by hand, and the finder takes every line break for the end
// of a paragraph. Lines without a letter or a digit (blank lines, rules,
// scene breaks, the "%" between fortunes) end a paragraph and are left
// out; the others are trimmed of white space at both ends and joined, with one
// space, or with nothing between two East Asian wide characters (Chinese
// and Japanese put no space between words). The paragraphs follow each
// other with one line break between them, which thus ends a paragraph,
// and none before the first or after the last. Never longer than text.
QString joinedParagraphs(QString text);

// The first sentence boundary that QTextBoundaryFinder finds in the units
// after their start, at most length.
int firstSentenceBoundary(const QChar *units, int length);

// Whether the units, white space at their end aside, end in terminal
// punctuation, with closing quotes or brackets after it: a sentence that
// reads as ended. The East Asian full stops and marks (。．！？) and … end
// any sentence; . ! ? ‼ one whose last letter is not Chinese or Japanese.
bool endsAfterTerminal(const QChar *units, int length);

// The length of item without the white space at its end.
int solidLength(const QString &item);

// Whether the units read as words, not as a table or a picture drawn in
// characters: they hold a letter (ideographs are letters too) and no box
// drawing or block element (U+2500 to U+259F), letters and digits make at
// least half of their characters that are not white space, brackets close in the order they opened,
// and straight double quotes and typographic ones (“ ” „ « ») each come in an even number; single
// quotes are also apostrophes, and not counted.
bool readsWhole(const QChar *units, int length);

// Calls visit(start, length) for each line or sentence of the text, a
// sentence from its first unit that is not white space, without the white
// space at its end.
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
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
    int start = 0;
    for (int end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        while (start < end && text.at(start).isSpace())
            ++start;
        int solid = end;
        while (solid > start && text.at(solid - 1).isSpace())
            --solid;
        visit(start, solid - start);
        start = end;
    }
}

#endif // ITEMKINDS_H
