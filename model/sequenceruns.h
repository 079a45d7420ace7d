// SPDX-License-Identifier: MIT
#ifndef SEQUENCERUNS_H
#define SEQUENCERUNS_H

#include "sequencetable.h"

#include <QString>

#include <vector>

// The distinct runs of n + 1 code units of a text (a sequence and one
// follower), counted once each and laid out as walk steps: what a Go run
// fills the SequenceTable from, and what both the window and the command
// line walk, using flat arrays only.
//
// Why a walk needs no lookups: a choice appends the follower of a run, so
// the new last n units are the sequence that starts one position after
// that run in the text. That sequence is a key, unless it is the text's
// final n units (the tail) and the tail never occurs earlier with a
// follower. Each run therefore leads to one record, found once while
// counting. The tail (the whole text when it is no longer than n) is the
// only sequence a walk can meet that is not a key, so a walk inserts at
// most one record: the tail's empty one, the only dead end there is.
class SequenceRuns
{
public:
    // Turns a rolling hash of a run into the hash table's hash; tests pass
    // their own to make different runs collide.
    using HashFinish = quint32 (*)(quint64 rollingHash);
    static quint32 finishHash(quint64 rollingHash);

    // Where the records' steps lie. Key order is the table's, so that
    // filling a table reads the steps in turn. Text order lays the records
    // out as the text goes: in chains, each record followed by the one its
    // most frequent follower leads to, each chain started from the record
    // whose key occurs first in the text of those not laid out yet. A walk
    // mostly follows the text, or the likeliest way on, and then reads the
    // next place in memory. Counting for text order finds each run's record
    // as it goes and sorts nothing; the key order that restarts pick from is
    // sorted out the first time a restart needs it.
    enum class StepOrder { Key, Text };

    SequenceRuns(QString text, int n, HashFinish finish = finishHash);
    SequenceRuns(QString text, int n, StepOrder order, HashFinish finish = finishHash);

    // The records the table gets, and their followers summed over all of
    // them: one for each distinct run.
    int recordCount() const { return m_recordCount; }
    int runCount() const { return int(m_steps.size()); }
    // The records that have a single follower.
    int singleFollowerRecordCount() const { return m_singleFollowerRecords; }

    // Fills an empty table with one record per key, in key order.
    void fillTable(SequenceTable &table);

    // A walk under way: where it stands between calls of continueWalk().
    class Walk
    {
        friend class SequenceRuns;
        bool m_started = false;
        int m_current = 0; // the first step of the current record, or Tail
    };

    // The walk both front ends make. Its first call appends the text's
    // first n units (all of it when shorter); then each step appends a
    // follower, or at a dead end a whole key picked at random. Appends to
    // chunk until it holds at least length code units: a restart can pass
    // that by up to n - 1. The empty text appends nothing, ever: its walk
    // takes one draw a call and returns. Returns whether a step met the
    // tail in this call.
    bool continueWalk(Walk &walk, QString &chunk, int length);

    // Walks from the text's first n units until the result holds at least
    // targetLength code units; inserts the tail's empty record into table,
    // which fillTable() filled, once a walk has met it.
    QString generateText(SequenceTable &table, int targetLength);

private:
    // Stands for the tail where a record, or the first step of one, is
    // expected, while the tail is not a key of the build.
    static constexpr int Tail = -1;

    struct Counted;
    template<bool FindRecords>
    void countRuns(Counted &counted, HashFinish finish) const;
    void layOutInKeyOrder(Counted &counted);
    void layOutInTextOrder(Counted &counted);
    void orderKeys();
    int compareWithTail(int record) const;
    int findTail();
    bool invariantsHold() const;

    QString m_text;
    int m_n;
    int m_recordCount = 0;

    // Per record, by its place in key order: where its key starts in the
    // text, and its first step. Filled by the key-order build, or in text
    // order by orderKeys() when first needed; m_keysOrdered tells which.
    std::vector<int> m_keyPositions;
    std::vector<int> m_keyFirstSteps;
    bool m_keysOrdered = false;
    // Text order, until the keys are ordered: per record, numbered as
    // their keys are first met, where its key first occurs and its first
    // step.
    std::vector<int> m_textKeyPositions;
    std::vector<int> m_textFirstSteps;

    // One run of a record, laid out as a walk's step reads it, so that a
    // step touches one place in memory: the sum of its record's counts up to
    // and including its own (rising strictly within a record), the first
    // step of the record that appending its follower leads to (or Tail), the
    // follower, and how many runs its record has. A record has at most one
    // run for each of the 65,536 code units, so that number less one fits
    // in 16 bits, and a step in 12 bytes.
    struct Step
    {
        int runningSum;
        int next;
        QChar follower;
        quint16 recordRunsLessOne;

        int recordRuns() const { return int(recordRunsLessOne) + 1; }
    };
    // Per run: each record's runs side by side, followers ascending; the
    // records in key or text order.
    std::vector<Step> m_steps;

    int m_singleFollowerRecords = 0;
    int m_firstStep = Tail; // the first step of the record of the text's first n units
    bool m_tailIsKey = false;
    // Once the keys are ordered: where the tail's key goes in key order
    // while it is not a key, the number of keys before it. Then a restart
    // index above it means the record one lower.
    int m_tailPlace = 0;
    bool m_tailInserted = false;
};

#endif // SEQUENCERUNS_H
