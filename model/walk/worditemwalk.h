// SPDX-License-Identifier: MIT
#ifndef WORDITEMWALK_H
#define WORDITEMWALK_H

#include "walk/copycheck.h"
#include "walk/itemwalk.h"
#include "walk/wordwalk.h"

#include <QSet>
#include <QString>

#include <vector>

// Where items start at word level: the units that begin a line (the first,
// and each after one that holds a line break) whose line has n units or
// more, or that begin a sentence of the written text, as
// forEachItemOfText() finds them there, with n units or more; ascending.
std::vector<int> wordItemStarts(const WordText &words, int n, ItemSettings::Kind kind);

// With an overlap limit at word level, whether a stretch of an item's
// units occurs in the text: all positions sorted by their first
// MostOverlapUnits units, searched by halves.
class WordOverlap
{
public:
    // A stretch longer than this drops an item, whatever its ratio.
    static constexpr int MostOverlapUnits = 15;
    static qint64 bytes(qint64 units) { return units * qint64(sizeof(int)); }

    explicit WordOverlap(const std::vector<quint32> &ids);
    // Whether some count units of item, count at most MostOverlapUnits + 1,
    // one after another, are units of the text one after another.
    bool occurs(const quint32 *item, int length, int count) const;

private:
    const std::vector<quint32> &m_ids;
    std::vector<int> m_positions;
};

// The walk of items over words, as ItemWalk's over characters: each item
// starts with the n units at a start drawn with uniformIndex(), or with
// the start text, whose last n units are at startKey, and walks unit by
// unit. A line ends before the line break of a unit; a sentence where the
// finder ends it once a word follows punctuation, or at a paragraph's end
// or the text's. Kept, dropped as too long (in characters), as no
// sentence, or as a copy, as there. With an overlap limit R, an item of w
// units is a copy when it shares a stretch of more than R times w units
// with the text, or of more than MostOverlapUnits.
//
// Invariants:
// 1. m_walks holds the walk at each of m_starts, which ascend.
// 2. Without a start text there is a start to draw.
// 3. With newOnly, m_written holds every item next() gave; else it is
//    empty.
class WordItemWalk
{
public:
    static qint64 bytesPerStart() { return qint64(sizeof(int)) + qint64(sizeof(WordRuns::Walk)); }

    // startUnits: the start text's units as ids, -1 (as quint32) for one the
    // text does not have; startKey the position of its last n.
    WordItemWalk(WordRuns &runs, const ItemSettings &settings, std::vector<int> starts,
                 QString start = QString(), std::vector<quint32> startUnits = {}, int startKey = -1,
                 const CopyCheck *copies = nullptr, const WordOverlap *overlap = nullptr);

    bool next(QString &item);
    const ItemCounts &counts() const { return m_counts; }

private:
    using End = ItemEnd;
    End walkOne(QString &item);
    End walkSentence(WordRuns::Walk &walk, QString &item);
    bool overlaps() const;
    bool invariantsHold() const;

    WordRuns &m_runs;
    int m_n;
    ItemSettings m_settings;
    std::vector<int> m_starts;
    std::vector<WordRuns::Walk> m_walks;
    QString m_start;
    std::vector<quint32> m_startUnits;
    int m_startKey;
    const CopyCheck *m_copies;
    const WordOverlap *m_overlap;
    // The units of the item under way, and where each begins in it.
    std::vector<quint32> m_units;
    std::vector<int> m_unitStarts;
    QSet<QString> m_written;
    ItemCounts m_counts;
};

#endif // WORDITEMWALK_H
