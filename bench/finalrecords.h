// SPDX-License-Identifier: MIT
#ifndef FINALRECORDS_H
#define FINALRECORDS_H

#include "table/sequencetable.h"

#include <QPair>
#include <QString>
#include <QVector>

QT_BEGIN_NAMESPACE
class QIODevice;
QT_END_NAMESPACE

// The final records of a run, held apart from any table: what the cheapest
// possible fill of a SequenceTable starts from, the floor a Go is held
// against.
//
// Invariants:
// 1. A record's counts are shared (sharedCounts indexes singles) or its own
//    (followerCount > 0 entries of followers from firstFollower), never both.
// 2. Records are in key order, as the table they came from.
struct FinalRecords
{
    struct Record
    {
        int keyPosition = 0;   // where the key starts in the text
        int sharedCounts = -1; // index into singles, or -1 for counts of its own
        int firstFollower = 0; // range in followers, when its counts are its own
        int followerCount = 0;
        int total = 0;
    };

    FinalRecords() = default;
    FinalRecords(const SequenceTable &table, const QString &text, int n);

    // Fills table, which must be empty, in key order with end hints.
    void fill(SequenceTable &table, const QString &text, int n) const;

    // As a flat file, so that a process of its own can fill a table from
    // them without having built one on its heap first. read() is false on
    // a short or foreign file.
    void write(QIODevice &device) const;
    bool read(QIODevice &device);

    bool invariantsHold() const;

    QVector<Record> records;
    QVector<QPair<QChar, int>> singles;
    QVector<QPair<QChar, int>> followers;
};

#endif // FINALRECORDS_H
