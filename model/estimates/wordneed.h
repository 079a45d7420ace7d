// SPDX-License-Identifier: MIT
#ifndef WORDNEED_H
#define WORDNEED_H

#include "memory/memorybudget.h"

#include <QString>

#include <vector>

struct WordText;

// What the word level takes, in bytes, from the sizes of the structures
// its split, count and walk hold (memoryneed.h has the character level's).
namespace MemoryNeed {

// The word-level model's counts: the text's length in code units and that
// of the text as written, its word units, their distinct spellings and
// the code units these hold, the pieces the text is split in and the
// distinct spellings of each added up (-1 where not known: each piece
// holding all the spellings it can), and the model's records and runs.
// Invariants, of counts as the functions below give them:
// 1. spellings <= units, spellingLength <= textLength, and pieceSpellings
//    is -1 or from spellings to units.
// 2. records <= runs, both at most the positions, units - n.
struct WordCounts
{
    qint64 textLength = 0;
    qint64 writtenLength = 0;
    qint64 units = 0;
    qint64 spellings = 0;
    qint64 spellingLength = 0;
    qint64 pieces = 1;
    qint64 pieceSpellings = -1;
    qint64 records = 0;
    qint64 runs = 0;
};

// The counts before splitting, at least those after: a unit for each
// letter or digit after anything but a letter or digit of a script with
// spaces between words, a spelling for each unit and all of the text in
// them, and a record and a run for each position.
WordCounts wordForecast(const QString &text, int n);

// The counts before splitting as a sample of the units finds them: the
// units as wordForecast() has them, each taken as the text from its start
// to the next, in the pieces the split cuts (pieceCuts()), and their
// distinct spellings, those of each piece, the records and the runs
// estimated from the smallest hashes of theirs. Where they are many, the
// sketches come within a few percent of the units so taken; these are
// not quite the split's: on Chinese and on English without line breaks
// the spellings come out about 15 % high, and on Chinese the spellings'
// length up to twice theirs.
WordCounts wordSample(const QString &text, int n);

// The counts once a text of textLength code units is split (the written
// text's length for -1): its units and spellings as they are, each
// piece's spellings counted over its units, those from each of
// pieceUnits (splitWords() gives them) to the next, else over pieces cut
// about evenly, pieceCount() of them, and its records and runs, the
// distinct keys followed and the distinct keys with their follower,
// estimated from a sample of their hashes (within about 3 %) where they
// are many.
WordCounts wordCountsOf(const WordText &words, int n, qint64 textLength = -1,
                        const std::vector<int> *pieceUnits = nullptr);

// What natterly-cli's word-level build and walk take at their peak, the
// pages they touch (resident) and the blocks they map (address space):
// the largest of splitting the text in pieces and joining them (the text,
// the pieces' written texts, starts, ids and spellings, the boundary
// finder's blocks, the whole's written text and starts), numbering the
// spellings (the pieces' spellings and the shards' tables, spellings,
// starts and orders, then the merged ones and the ids in the whole), and,
// the split's freed blocks handed back, counting the runs (each
// position's record, the keys' table, the pairs, the steps) and the walk
// (the keys' order).
MemoryFigures wordCommandLine(const WordCounts &counts);

// The order of the keys that a word-level walk's restarts pick from, taken
// on the first: a record's number each.
qint64 wordKeyOrder(qint64 records);

// What a word-level run takes whatever its words: the written text and
// each unit's start and id. The forecast holds every unit distinct, far
// above what a text of repeating words takes, so a refusal before the
// split weighs the larger of this and what wordSample()'s counts take,
// and the split's own blocks are checked as they are made.
MemoryFigures wordLeastNeed(const WordCounts &forecast);

} // namespace MemoryNeed

#endif // WORDNEED_H
