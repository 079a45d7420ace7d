// SPDX-License-Identifier: MIT
#include "finalrecords.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>

namespace {

constexpr quint32 FileMark = 0x4e465231; // "NFR1"

// The element count goes through the stream's own encoding, but the elements follow as raw memory,
// so the file fits only a build with the same element layout and byte order.
template<typename T>
void writeArray(QDataStream &stream, const QVector<T> &array)
{
    stream << qint64(array.size());
    stream.writeRawData(reinterpret_cast<const char *>(array.constData()),
                        int(array.size() * qint64(sizeof(T))));
}

template<typename T>
bool readArray(QDataStream &stream, QVector<T> &array)
{
    qint64 size = -1;
    stream >> size;
    if (size < 0 || size > (qint64(1) << 31) / qint64(sizeof(T)))
        return false;
    array.resize(int(size));
    const int bytes = int(size * qint64(sizeof(T)));
    // A file that ends partway through the elements yields fewer bytes than asked for and is
    // refused.
    return stream.readRawData(reinterpret_cast<char *>(array.data()), bytes) == bytes;
}

} // namespace

FinalRecords::FinalRecords(const SequenceTable &table, const QString &text, int n)
{
    // Every key occurs in the text; find one place of each.
    QHash<QString, int> positions;
    positions.reserve(table.size());
    // Stops while a unit still follows the key. A later occurrence replaces an earlier one: for
    // "abab" and n = 1, i runs from 0 to 2, leaving "a" at 2 and "b" at 1.
    for (int i = 0; i + n < text.size(); ++i)
        positions.insert(text.mid(i, n), i);
    QHash<quint64, int> singleIndex;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        Record record;
        record.keyPosition = positions.value(it.key());
        record.total = it->total;
        // Keys with one follower share an entry when follower and total both match. The follower's
        // code unit sits above the 32 bits of the total, so 'b' (0x62) with total 3 packs to
        // 0x6200000003.
        if (it->counts.size() == 1) {
            const quint64 single =
                    (quint64(it->counts.firstKey().unicode()) << 32) | quint32(it->total);
            const auto found = singleIndex.constFind(single);
            if (found == singleIndex.cend()) {
                record.sharedCounts = singles.size();
                singleIndex.insert(single, singles.size());
                singles.append({it->counts.firstKey(), it->total});
            } else {
                record.sharedCounts = found.value();
            }
        } else {
            record.firstFollower = followers.size();
            record.followerCount = it->counts.size();
            for (auto count = it->counts.cbegin(); count != it->counts.cend(); ++count)
                followers.append({count.key(), count.value()});
        }
        records.append(record);
    }
    Q_ASSERT(invariantsHold());
}

void FinalRecords::fill(SequenceTable &table, const QString &text, int n) const
{
    Q_ASSERT(table.isEmpty());
    // One map for each distinct single. QMap is implicitly shared, so the records that take a copy
    // below need no map data of their own.
    QVector<QMap<QChar, int>> singleCounts;
    singleCounts.reserve(singles.size());
    for (const auto &single : singles) {
        QMap<QChar, int> counts;
        counts.insert(single.first, single.second);
        singleCounts.append(counts);
    }
    const QChar *units = text.constData();
    for (const Record &record : records) {
        SequenceOptions options;
        if (record.sharedCounts >= 0) {
            options.counts = singleCounts.at(record.sharedCounts);
        } else {
            for (int i = 0; i < record.followerCount; ++i) {
                const auto &follower = followers.at(record.firstFollower + i);
                // The followers were stored in the map's ascending order, so the end is the right
                // hint for each insert.
                options.counts.insert(options.counts.cend(), follower.first, follower.second);
            }
        }
        options.total = record.total;
        // Needs the same text and n the records were made from, since a key is kept only as a
        // position.
        table.insert(table.cend(), QString(units + record.keyPosition, n), options);
    }
}

void FinalRecords::write(QIODevice &device) const
{
    // The device stays open just past the last array, so a caller can append data of its own, as
    // prepare() does with the output.
    QDataStream stream(&device);
    stream << FileMark;
    writeArray(stream, records);
    writeArray(stream, singles);
    writeArray(stream, followers);
}

bool FinalRecords::read(QIODevice &device)
{
    QDataStream stream(&device);
    quint32 mark = 0;
    stream >> mark;
    return mark == FileMark && readArray(stream, records) && readArray(stream, singles)
            && readArray(stream, followers) && invariantsHold();
}

bool FinalRecords::invariantsHold() const
{
    for (const Record &record : records) {
        const bool shared = record.sharedCounts >= 0;
        // Refuses both kinds of counts at once and also neither: -1 with followerCount 0 compares
        // false with false.
        if (shared == (record.followerCount > 0))
            return false;
        if (shared ? record.sharedCounts >= singles.size()
                   : record.firstFollower + record.followerCount > followers.size())
            return false;
    }
    return true;
}
