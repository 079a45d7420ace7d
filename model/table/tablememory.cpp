// SPDX-License-Identifier: MIT
#include "table/tablememory.h"

#include "table/sequencetable.h"

#include <QMap>
#include <QString>

#include <map>
#include <utility>

namespace {

// glibc's malloc gives a request 8 bytes of header, rounded up to 16, and
// never less than 32.
constexpr qint64 chunk(qint64 request)
{
    return request + 8 <= 32 ? 32 : (request + 8 + 15) / 16 * 16;
}

// A map node: Qt 5's QMap keeps three links (the colour folded into one);
// Qt 6's is a std::map, whose nodes hold three links and a colour.
template<typename Key, typename Value>
constexpr qint64 mapNode()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return chunk(4 * qint64(sizeof(void *)) + qint64(sizeof(std::pair<const Key, Value>)));
#else
    return chunk(qint64(sizeof(QMapNode<Key, Value>)));
#endif
}

// A map's shared data: its reference count, size and header node.
constexpr qint64 mapData()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return chunk(8 + qint64(sizeof(std::map<QChar, int>)));
#else
    return chunk(qint64(sizeof(QMapData<QChar, int>)));
#endif
}

// A key's string data: a header, then n units and a terminating zero.
constexpr qint64 keyData(int n)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    constexpr qint64 header = 16;
#else
    constexpr auto header = qint64(sizeof(QArrayData));
#endif
    return chunk(header + 2 * (qint64(n) + 1));
}

} // namespace

namespace TableMemory {

qint64 bytes(qint64 records, qint64 singleFollowerRecords, qint64 followers, int n)
{
    const qint64 manyFollowerRecords = records - singleFollowerRecords;
    const qint64 followersOfThose = followers - singleFollowerRecords;
    return records * (mapNode<QString, SequenceOptions>() + keyData(n))
            + manyFollowerRecords * mapData() + followersOfThose * mapNode<QChar, int>();
}

} // namespace TableMemory
