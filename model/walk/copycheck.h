// SPDX-License-Identifier: MIT
#ifndef COPYCHECK_H
#define COPYCHECK_H

#include "memory/memorybudget.h"
#include "walk/itemkinds.h"

#include <QString>

#include <vector>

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

#endif // COPYCHECK_H
