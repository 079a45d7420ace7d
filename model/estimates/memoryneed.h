// SPDX-License-Identifier: MIT
#ifndef MEMORYNEED_H
#define MEMORYNEED_H

#include "memory/memorybudget.h"
#include "walk/sequenceruns.h"

struct WordText;

// What building from a text takes, in bytes, from the sizes of the
// structures involved and the way glibc's malloc rounds them up. The
// benchmark prints these beside the peaks it measures.
namespace MemoryNeed {

// What the memory of a build follows from: its distinct runs, its records
// and those of them with a single follower.
struct RunCounts
{
    qint64 runs = 0;
    qint64 records = 0;
    qint64 singleFollowerRecords = 0;
    // Of the runs, those first met in the workers' first block; -1 where
    // not known, taken as all of them.
    qint64 firstBlockRuns = -1;
};

// Steps in text order, once counted: what sorting the keys into the order
// that restarts pick from takes, the first time one needs it.
qint64 keyOrdering(qint64 records);

// The resident peak of counting runs distinct runs at positions positions
// and sorting them into records, and what the walk's arrays keep once they
// are done. Counting on worker threads takes its extra arrays and stacks;
// counting with records (for text order) keeps them as it goes.
qint64 countingPeak(const RunCounts &counts, qint64 positions, bool withRecords);
qint64 walkArrays(qint64 runs, qint64 records);

// The address space counting maps at its peak: each array at the
// capacity its doubling reached, and the one doubling last beside its
// former self. Counting with records (for text order) keeps each run's
// record, the keys and their hash table too.
qint64 countingAddressSpace(const RunCounts &counts, qint64 positions, bool withRecords);

// The counts of runs counted, as they are.
RunCounts countsOf(const SequenceRuns &runs);

// The most a text of textLength units can hold at n: a new run and a new
// key at every position, none sharing a counts map. What no text passes.
RunCounts worstCase(qint64 textLength, int n);

// The counts before counting, as RunForecast estimates them: the records
// with a single follower from the share of a sample of the keys, and no
// fewer than the runs allow.
RunCounts forecast(const QString &text, int n);

// The resident peak of natterly-cli's build and walk on a text of
// textLength units: the text, the counting with records in text order and
// the order of the keys the walk sorts out.
MemoryFigures commandLine(const RunCounts &counts, qint64 textLength, int n);

// A SequenceTable filled from runs: a node and a key for each record, and
// a counts map of its own for each record with more than one follower.
qint64 table(const RunCounts &counts, int n);
qint64 table(const SequenceRuns &runs, int n);

// The word-level model's counts: the text's length in code units and that
// of the text as written, its word units, their distinct spellings and
// the code units these hold, the pieces the text is split in and the
// distinct spellings of each added up (-1 where not known: each piece
// holding all the spellings it can), and the model's records and runs.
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
// to the next, and their distinct spellings, those of each piece, the
// records and the runs estimated from the smallest hashes of theirs
// (within a few percent, where they are many).
WordCounts wordSample(const QString &text, int n);

// The counts once a text of textLength code units is split (the written
// text's length for -1): its units, spellings and pieces as they are,
// each piece's spellings counted over the units it about holds, and its
// records and runs, the distinct keys followed and the distinct keys with
// their follower, estimated from a sample of their hashes (within about
// 3 %) where they are many.
WordCounts wordCountsOf(const WordText &words, int n, qint64 textLength = -1);

// The resident peak of natterly-cli's word-level build and walk, the
// largest of: splitting the text in pieces and joining them (the text,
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
// split weighs this instead, and the split's own blocks are checked as
// they are made.
MemoryFigures wordLeastNeed(const WordCounts &forecast);

} // namespace MemoryNeed

#endif // MEMORYNEED_H
