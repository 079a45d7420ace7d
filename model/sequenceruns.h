// SPDX-License-Identifier: MIT
#ifndef SEQUENCERUNS_H
#define SEQUENCERUNS_H

#include "sequencetable.h"

#include <QString>

#include <vector>

// The distinct runs of n + 1 code units of a text (a sequence and one
// follower), counted once each and kept in table order: what a Go run
// fills the SequenceTable from and walks it with, using flat arrays only.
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

    SequenceRuns(QString text, int n, HashFinish finish = finishHash);

    // The records the table gets, and their followers summed over all of
    // them: one for each distinct run.
    int recordCount() const { return int(m_recordKeyPositions.size()); }
    int runCount() const { return int(m_steps.size()); }
    // The records that have a single follower.
    int singleFollowerRecordCount() const { return m_singleFollowerRecords; }

    // Fills an empty table with one record per key, in key order.
    void fillTable(SequenceTable &table) const;

    // Walks table, which fillTable() filled, from the text's first n units
    // until the result holds at least targetLength code units; inserts the
    // tail's empty record into table when the walk first meets it.
    QString generateText(SequenceTable &table, int targetLength);

private:
    // Stands for the tail where a record, or the first run of one, is
    // expected, while the tail is not a key of the build.
    static constexpr int Tail = -1;

    struct Counted;
    void countRuns(Counted &counted, HashFinish finish) const;
    int compareWithTail(int record) const;
    void findTail();
    QString keyOf(int record) const;
    void appendKey(QString &output, int record) const;
    bool invariantsHold() const;

    QString m_text;
    int m_n;

    // Per record, by its place in key order: where its key starts in the
    // text, and the first of its runs. m_recordFirstRuns has one more entry,
    // the number of runs, so record r owns runs m_recordFirstRuns[r] up to
    // m_recordFirstRuns[r + 1], at least one.
    std::vector<int> m_recordKeyPositions;
    std::vector<int> m_recordFirstRuns;

    // One run of a record, laid out as a walk's step reads it, so that a
    // step touches one place in memory: the sum of its record's counts up to
    // and including its own (rising strictly within a record), the first run
    // of the record that appending its follower leads to (or Tail), the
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
    // Per run, in table order: by key, then follower.
    std::vector<Step> m_steps;

    int m_singleFollowerRecords = 0;
    int m_firstStep = Tail; // the first run of the record of the text's first n units
    // Where the tail's key goes in key order while it is not a key: the
    // number of keys before it. Then a restart index above it means the
    // record one lower.
    int m_tailPlace = 0;
    int m_tailRecord = Tail; // the tail's record when it is a key
    bool m_tailInserted = false;
};

#endif // SEQUENCERUNS_H
