// SPDX-License-Identifier: MIT
#ifndef ITEMWALK_H
#define ITEMWALK_H

#include "walk/copycheck.h"
#include "walk/itemkinds.h"
#include "walk/sequenceruns.h"

#include <QString>

#include <vector>

// Where items of the text start: a line start (position 0, or just after a
// line break) whose line holds at least n units, or a sentence's first
// unit that is not white space, its sentence as QTextBoundaryFinder finds
// them, whose sentence holds as many from there; ascending. Their
// items do not overlap, so there are at most mostItemStarts(), which is
// what the array is given before it is filled, and what the memory is
// weighed with.
qint64 mostItemStarts(const QString &text, int n);
std::vector<int> itemStarts(const QString &text, int n, ItemSettings::Kind kind);

// What a walk of items did.
struct ItemCounts
{
    qint64 written = 0;
    qint64 copies = 0;
    qint64 tooLong = 0;
    qint64 tries = 0;
};

// The walk of items both front ends could make: each item starts at a
// start drawn uniformly (one draw) from its first n units, or with the
// given start text, and walks until it ends: a line at a line break, a
// sentence at the first sentence boundary inside what it has written once
// a letter follows that boundary, or at a line break; either at the text's
// end, the only dead end. A line goes without its break, a sentence
// without the white space at its end. One that grows past maximumLength
// is dropped, so is a copy with newOnly, and the next try starts.
class ItemWalk
{
public:
    // What each start takes: its position and a walk standing on it.
    static qint64 bytesPerStart();

    // startKey: where the start text's last n units occur in the text,
    // when one is given; starts: the item starts otherwise.
    ItemWalk(SequenceRuns &runs, QString text, int n, const ItemSettings &settings,
             std::vector<int> starts, QString start = QString(), int startKey = -1,
             const CopyCheck *copies = nullptr);

    // Walks until the next item is kept, into item; false when the tries
    // are spent first.
    bool next(QString &item);
    const ItemCounts &counts() const { return m_counts; }

private:
    enum class End { Kept, TooLong };
    End walkOne(QString &item);

    SequenceRuns &m_runs;
    QString m_text;
    int m_n;
    ItemSettings m_settings;
    std::vector<int> m_starts;
    std::vector<SequenceRuns::Walk> m_walks; // parallel to m_starts
    QString m_start;
    int m_startKey;
    SequenceRuns::Walk m_startWalk;
    const CopyCheck *m_copies;
    ItemCounts m_counts;
};

#endif // ITEMWALK_H
