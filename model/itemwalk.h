// SPDX-License-Identifier: MIT
#ifndef ITEMWALK_H
#define ITEMWALK_H

#include "memorybudget.h"
#include "sequenceruns.h"

#include <QString>

#include <vector>

#include "sequenceruns.h"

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

// Where items of the text start: a line start (position 0, or just after a
// line break) whose line holds at least n units, or a sentence's first
// unit that is not white space, its sentence as QTextBoundaryFinder finds
// them, whose sentence holds as many from there; ascending. Their
// items do not overlap, so there are at most mostItemStarts(), which is
// what the array is given before it is filled, and what the memory is
// weighed with.
qint64 mostItemStarts(const QString &text, int n);
std::vector<int> itemStarts(const QString &text, int n, ItemSettings::Kind kind);

// Whether an item occurs in the text the way settings count a copy: a
// line as a whole line of the text, a sentence as any stretch of it, and
// with an overlap limit any item with a long enough stretch in the text.
// The indexes are built once, of their size as need() tells.
class CopyCheck
{
public:
    static MemoryFigures need(const QString &text, const ItemSettings &settings);

    CopyCheck(QString text, int n, const ItemSettings &settings);

    bool isCopy(const QChar *item, int length) const;

private:
    bool isWholeLine(const QChar *item, int length) const;
    bool occurs(const QChar *stretch, int length) const;
    struct Range;
    bool occursWithGrams(const QChar *stretch, int length, const Range *grams) const;

    QString m_text;
    int m_gramLength;
    ItemSettings::Kind m_kind;
    bool m_newOnly;
    double m_maximumOverlap;

    // Every line of the text by its hash, then where it starts: sorted.
    struct Line
    {
        quint64 hash;
        int start;
        int length;
        bool operator<(const Line &other) const
        {
            return hash != other.hash ? hash < other.hash : start < other.start;
        }
    };
    std::vector<Line> m_lines;

    // Every run of m_gramLength units (a gram) of the text, as its hash
    // (high 32 bits) and its position, ascending; and where each bucket of
    // hashes, by their high bits, begins.
    static constexpr int BucketBits = 16;
    static constexpr int Buckets = 1 << BucketBits;
    static size_t bucketOf(quint32 hash) { return hash >> (32 - BucketBits); }
    std::vector<quint64> m_gramEntries;
    std::vector<int> m_bucketStarts;
    // The entries of one gram's hash.
    struct Range
    {
        int begin;
        int end;
        int size() const { return end - begin; }
    };
    Range occurrences(const QChar *gram) const;
    template<typename Visit>
    void forEachGramHash(const QChar *units, int positions, Visit visit) const;
};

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
