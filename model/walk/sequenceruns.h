// SPDX-License-Identifier: MIT
#ifndef SEQUENCERUNS_H
#define SEQUENCERUNS_H

#include "build/runcounting.h"
#include "build/steplayout.h"
#include "table/sequencetable.h"
#include "walk/sequencewalk.h"

#include <QString>

// The distinct runs of n + 1 code units of a text (a sequence and one
// follower), counted once each and laid out as walk steps: what a Go run
// fills the SequenceTable from, and what both the window and the command
// line walk, using flat arrays only. It owns the text, the steps and the
// records; runcounting.h counts, steplayout.h lays out, sequencewalk.h
// walks.
//
// Why a walk needs no lookups: a choice appends the follower of a run, so
// the new last n units are the sequence that starts one position after
// that run in the text. That sequence is a key, unless it is the text's
// final n units (the tail) and the tail never occurs earlier with a
// follower. Each run therefore leads to one record, found once while
// counting. The tail (the whole text when it is no longer than n) is the
// only sequence a walk can meet that is not a key, so a walk inserts at
// most one record: the tail's empty one, the only dead end there is.
//
// Invariants:
// 1. m_steps holds one step per run and keeps the invariants of
//    steplayout.h for m_recordCount records.
// 2. Exactly one of m_keyOrder and m_textOrder holds the records, as
//    m_keysOrdered says; the other is empty. Built in key order, or once
//    the keys are ordered, it is m_keyOrder.
// 3. m_keyOrder's tail is a key exactly when m_steps.tailIsKey.
class SequenceRuns : private KeyOrderSource
{
public:
    using HashFinish = RollingHash::Finish;
    static constexpr HashFinish finishHash = RollingHash::finish;

    // Where the records' steps lie. Key order is the table's, so that
    // filling a table reads the steps in turn. Text order lays the records
    // out as the text goes (see layOutInTextOrder()): a walk mostly follows
    // the text, or the likeliest way on, and then reads the next place in
    // memory. Counting for text order finds each run's record as it goes
    // and sorts nothing; the key order that restarts pick from is sorted
    // out the first time a restart needs it.
    enum class StepOrder { Key, Text };

    SequenceRuns(QString text, int n, HashFinish finish = finishHash);
    SequenceRuns(QString text, int n, StepOrder order, HashFinish finish = finishHash);

    // The records the table gets, and their followers summed over all of
    // them: one for each distinct run.
    int recordCount() const { return m_recordCount; }
    int runCount() const { return int(m_steps.steps.size()); }
    // The records that have a single follower.
    int singleFollowerRecordCount() const { return m_steps.singleFollowerRecords; }
    // The runs first met in the first block that counting on the workers
    // numbers: see ThreadedCountingNeed::resident().
    qint64 firstBlockRunCount() const { return m_firstBlockRunCount; }

    // Fills an empty table with one record per key, in key order.
    void fillTable(SequenceTable &table);

    using Walk = ::Walk;
    // The walk both front ends make: see ::continueWalk().
    bool continueWalk(Walk &walk, QString &chunk, int length)
    {
        return ::continueWalk(walk, chunk, length, m_text, m_n, m_steps, *this);
    }

    // Walks of a start of their own, from the keys at positions in the
    // text; and one choice of a walk, false at the dead end. See
    // ::walksAtKeys().
    std::vector<Walk> walksAt(const std::vector<int> &positions) const
    {
        return m_keysOrdered ? walksAtKeys(positions, m_text, m_n, m_keyOrder.keyPositions,
                                           m_keyOrder.firstSteps)
                             : walksAtKeys(positions, m_text, m_n, m_textOrder.keyPositions,
                                           m_textOrder.firstSteps);
    }
    Walk walkAt(int position) const { return walksAt({position}).front(); }
    bool stepWalk(Walk &walk, QChar &unit) const { return ::stepWalk(walk, unit, m_steps); }

    // Moves the text and the steps onto huge pages, where room is ample:
    // a long walk reads them anywhere, and misses the address cache far
    // less on them. A copy of the two, worth it before millions of steps.
    void moveToHugePages();

    // Walks from the text's first n units until the result holds at least
    // targetLength code units; inserts the tail's empty record into table,
    // which fillTable() filled, once a walk has met it.
    QString generateText(SequenceTable &table, int targetLength);

    // generateText() in two halves. The walk reads no table, so it may run
    // on another thread while fillTable() runs; metTail says whether the
    // walk met the tail, whose record insertTail() then inserts.
    QString walkText(int targetLength, bool &metTail);
    void insertTail(SequenceTable &table);

private:
    const KeyOrderedRecords &keysInOrder() override;
    bool invariantsHold() const;

    QString m_text;
    int m_n;
    int m_recordCount = 0;
    qint64 m_firstBlockRunCount = 0;
    LaidOutSteps m_steps;
    KeyOrderedRecords m_keyOrder;
    TextOrderedRecords m_textOrder;
    bool m_keysOrdered = false;
    bool m_tailInserted = false;
};

// One record for every run of n code units of text that has a follower;
// the table alone, for when no walk follows.
SequenceTable buildSequenceTable(const QString &text, int n);

#endif // SEQUENCERUNS_H
