// SPDX-License-Identifier: MIT
#ifndef ITEMWALK_H
#define ITEMWALK_H

#include "memory/memorywatch.h"
#include "walk/copycheck.h"
#include "walk/itemkinds.h"
#include "walk/sequenceruns.h"

#include <QSet>
#include <QString>

#include <vector>

// Where items of the text start: a line start (position 0, or just after a
// line break) whose line holds at least n units, or a sentence's first
// unit that is not white space, its sentence as QTextBoundaryFinder finds
// them, whose sentence holds as many from there without the white space at
// its end; ascending. Sentences are found in the text as
// joinedParagraphs() gives it, which is the caller's to pass. Their items
// do not overlap, so there are at most mostItemStarts(), which is what the
// array is given before it is filled, and what the memory is weighed with.
qint64 mostItemStarts(const QString &text, int n);
std::vector<int> itemStarts(const QString &text, int n, ItemSettings::Kind kind);

// An index from 0 to count - 1 for count >= 1, every one as likely as the
// others: as many draws as 15 bits each need to reach count, the first the
// highest, make a number that maps to index number / (span / count), where
// span is the largest multiple of count they reach; a number at or above
// it is drawn again, all its draws anew.
int uniformIndex(int count);

// How a try at an item ended.
enum class ItemEnd { Kept, TooLong, NotSentence };

// A sentence walked to end: item cut there and before the white space at
// its end; whether it reads as a sentence, ended after terminal
// punctuation and whole.
bool endSentence(QString &item, int end);

// What a walk of items did.
struct ItemCounts
{
    qint64 written = 0;
    qint64 copies = 0;
    qint64 tooLong = 0;
    qint64 notSentences = 0; // walked to no end after terminal punctuation, or unbalanced
    qint64 tries = 0;
    // With newOnly, what the set of the items written takes, as
    // writtenItemBytes() has it.
    qint64 writtenBytes = 0;
};

// What an item takes in a set of the items written: its node (32 bytes),
// its share of the buckets (8 bytes, twice while they double), the
// string's header and its units with the terminating one.
inline qint64 writtenItemBytes(const QString &item)
{
    return 32 + 16 + 24 + 2 * (qint64(item.size()) + 1);
}

// Before item goes into written: the set grows in blocks too small for
// the watch, so its growth is checked a megabyte at a time, and the
// doubling of its buckets as a block of its own where that is large.
inline void allowWritten(ItemCounts &counts, const QSet<QString> &written, const QString &item)
{
    const qint64 bytes = writtenItemBytes(item);
    const qint64 step = MemoryWatch::SmallBlockBytes;
    if ((counts.writtenBytes + bytes) / step > counts.writtenBytes / step)
        MemoryWatch::allow(step);
    if (written.size() >= written.capacity()) {
        const qint64 buckets = qint64(qMax(1, int(written.capacity()))) * 16;
        if (buckets >= step)
            MemoryWatch::allow(buckets);
    }
    counts.writtenBytes += bytes;
}

// The walk of items both front ends could make: each item starts at a
// start drawn with uniformIndex() from its first n units, or with the given
// start text, and walks until it ends: a line at a line break, or the
// text's end, the only dead end.
//
// A sentence walks over the joined paragraphs, where a line break is a
// paragraph's end, and ends at the first sentence boundary inside what it
// has written once a letter follows that boundary, or at the first one in
// all of it at a paragraph's end or the text's. Only a sentence that ends
// after terminal punctuation, holds n units or more, and reads whole (see
// readsWhole()) is an item: any other walk is dropped as no sentence. A
// line goes without its break, a sentence without the white space at its
// end. One that grows past maximumLength is dropped, so is a copy with
// newOnly, or with it one written already; and the next try starts.
//
// Invariants:
// 1. m_walks holds the walk at each of m_starts, which ascend.
// 2. Without a start text (m_startKey < 0) there is a start to draw.
// 3. With newOnly, m_written holds every item next() gave; else it is
//    empty.
// The tries both item walks make: walkOne() into item until one is
// kept that isCopy() does not drop, counted in counts; with newOnly,
// written holds the items given. False when the tries are spent.
template<typename WalkOne, typename IsCopy>
bool nextItem(const ItemSettings &settings, ItemCounts &counts, QSet<QString> &written,
              QString &item, const WalkOne &walkOne, const IsCopy &isCopy)
{
    const qint64 allowed = settings.triesAllowed();
    while (counts.tries < allowed) {
        ++counts.tries;
        const ItemEnd end = walkOne(item);
        if (end == ItemEnd::TooLong) {
            ++counts.tooLong;
            continue;
        }
        if (end == ItemEnd::NotSentence) {
            ++counts.notSentences;
            continue;
        }
        if (settings.newOnly && (written.contains(item) || isCopy(item))) {
            ++counts.copies;
            continue;
        }
        if (settings.newOnly) {
            allowWritten(counts, written, item);
            written.insert(item);
        }
        ++counts.written;
        Q_ASSERT(settings.newOnly || written.isEmpty());
        return true;
    }
    return false;
}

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
    using End = ItemEnd;
    End walkOne(QString &item);
    End walkSentence(SequenceRuns::Walk &walk, QString &item);
    bool invariantsHold() const;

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
    QSet<QString> m_written;
    ItemCounts m_counts;
};

#endif // ITEMWALK_H
