// SPDX-License-Identifier: MIT
#ifndef WORDRULE_H
#define WORDRULE_H

#include "build/wordtext.h"

#include <QStringView>

// What a word unit is, for the word-level model: a word as
// QTextBoundaryFinder::Word finds it (a piece that holds a letter, a digit
// or an ideograph; each Chinese or Japanese ideograph is one), with all
// that follows it up to the next word: punctuation, symbols and white
// space. Opening quotes and brackets go with the word after them instead:
// after white space, all that stands between it and the next word; with
// no white space between, the opening quotes and brackets (Unicode's
// "open" and "initial quote" punctuation) at the end. Whatever comes
// before the text's first word goes with that word.
//
// White space is written the way it reads: a run of it without a line
// break as one space, with one line break as a line break, with more as
// two (a blank line between paragraphs). Nothing else is changed and
// nothing put in, so the units written one after another give the text
// back with its own spacing and punctuation: no space before a comma,
// the one after a full stop kept, none between Chinese characters. A text
// without a word is one unit, its white space written so.

// What QTextBoundaryFinder takes for each code unit it reads, outside the
// memory checks: an attribute byte it keeps, and the scripts and their
// items it finds them from; with Qt 5.15, 2.6 B at its peak.
constexpr qint64 FinderBytesPerUnit = 3;

// The units of all, written so into words' written text with their
// starts (no ids yet), on the calling thread; whether all has a word.
// The written text and the finder's blocks are checked first, unless the
// caller checked them (checked) for workers that split at once: each
// worker's own check would count its neighbours' blocks again once they
// are taken.
bool splitUnits(QStringView all, WordText &words, bool checked = false);

#endif // WORDRULE_H
