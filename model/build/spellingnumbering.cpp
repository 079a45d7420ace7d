// SPDX-License-Identifier: MIT
#include "build/spellingnumbering.h"

#include "build/spellingtable.h"
#include "memory/memorywatch.h"
#include "threads/parallel.h"

#include <algorithm>

namespace {

// A share of the text's distinct spellings, each by the first unit spelled
// so in the joined text, and their order.
// Invariants:
// 1. units holds one entry per spelling, a unit of words; spelling id is
//    that unit's.
// 2. The spellings are distinct.
// 3. After sort(), order holds every id once, in the spellings' order.
struct Shard
{
    const WordText *words = nullptr;
    SpellingTable table;
    std::vector<int> units;
    // Each spelling's first four code units packed so that the number's
    // order is theirs, and its id, in the spellings' order.
    std::vector<std::pair<quint64, int>> order;

    int count() const { return int(units.size()); }
    QStringView spelling(int id) const { return words->unit(units[size_t(id)]); }
    int add(uint hash, int unit)
    {
        Q_ASSERT(unit >= 0 && size_t(unit) + 1 < words->starts.size());
        const QStringView spelled = words->unit(unit);
        const int id =
                table.find(hash, count(), [&](int other) { return spelling(other) == spelled; });
        if (id == count()) {
            MemoryWatch::roomForOne(units);
            units.push_back(unit);
        }
        Q_ASSERT(id < count() && spelling(id) == spelled);
        return id;
    }
    // QString's order is that of the code units' values.
    static bool less(QStringView a, QStringView b)
    {
        return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(),
                                            b.utf16() + b.size());
    }
    bool before(size_t place, const Shard &other, size_t otherPlace) const
    {
        const auto &mine = order[place];
        const auto &theirs = other.order[otherPlace];
        if (mine.first != theirs.first)
            return mine.first < theirs.first;
        return less(spelling(mine.second), other.spelling(theirs.second));
    }
    void sort()
    {
        MemoryWatch::allow(qint64(count()) * qint64(sizeof(order.front())));
        order.resize(size_t(count()));
        for (int id = 0; id < count(); ++id) {
            const QStringView unit = spelling(id);
            quint64 head = 0;
            for (int i = 0; i < 4; ++i)
                head = head << 16 | (i < int(unit.size()) ? unit[i].unicode() : 0U);
            order[size_t(id)] = {head, id};
        }
        const auto inOrder = [&](const auto &a, const auto &b) {
            return a.first != b.first ? a.first < b.first
                                      : less(spelling(a.second), spelling(b.second));
        };
        std::sort(order.begin(), order.end(), inOrder);
        Q_ASSERT(std::adjacent_find(order.begin(), order.end(),
                                    [&](const auto &a, const auto &b) { return !inOrder(a, b); })
                 == order.end());
    }
};

// The pieces' spellings shared out among shards: each shard's spellings,
// the shard id of each piece's spellings, and once merged each shard
// spelling's id in the whole.
struct Sharding
{
    Sharding(int count, const std::vector<Piece> &pieces, const WordText &words)
        : shardCount(count)
        , shards(size_t(count))
        , shardIds(pieces.size())
        , bases(size_t(count) + 1, 0)
    {
        for (Shard &shard : shards)
            shard.words = &words;
        for (size_t at = 0; at < pieces.size(); ++at) {
            MemoryWatch::allow(qint64(pieces[at].firstUnits.size()) * qint64(sizeof(int)));
            shardIds[at].resize(pieces[at].firstUnits.size());
        }
    }
    int count() const { return shardCount; }
    // qHash() of a short string leaves its high bits mostly zero: mixed
    // first, or the first shard takes a fifth of English's spellings.
    int shardOf(uint hash) const
    {
        const quint32 mixed = quint32(hash) * 0x9e3779b1U;
        return int((quint64(mixed ^ (mixed >> 15)) * quint64(count())) >> 32);
    }
    // The whole's id of a piece's spelling.
    quint32 idOf(const Piece &piece, size_t at, size_t local) const
    {
        const int shard = shardOf(piece.hashes[local]);
        return renumbered[size_t(bases[size_t(shard)]) + size_t(shardIds[at][local])];
    }

    const int shardCount;
    std::vector<Shard> shards; // emptied once merged
    std::vector<std::vector<int>> shardIds;
    std::vector<int> bases; // each shard's first place in renumbered
    std::vector<quint32> renumbered;
};

// Each shard numbers the spellings of every piece that hash to it, on a
// worker of its own, and sorts them.
void numberShards(Sharding &sharding, const std::vector<Piece> &pieces,
                  const std::vector<int> &pieceUnits)
{
    const auto numberShard = [&](int shardAt) {
        Shard &shard = sharding.shards[size_t(shardAt)];
        for (size_t at = 0; at < pieces.size(); ++at) {
            const Piece &piece = pieces[at];
            for (size_t local = 0; local < piece.firstUnits.size(); ++local) {
                const uint hash = piece.hashes[local];
                if (sharding.shardOf(hash) == shardAt)
                    sharding.shardIds[at][local] =
                            shard.add(hash, pieceUnits[at] + piece.firstUnits[local]);
            }
        }
        shard.sort();
    };
    if (sharding.count() == 1)
        numberShard(0);
    else
        Parallel::forEach(sharding.count(), numberShard);
}

// The shards' orders merged into the whole's spellings, each shard
// spelling's place noted in renumbered; the shards are gone after.
void mergeShards(Sharding &sharding, WordText &words)
{
    std::vector<Shard> &shards = sharding.shards;
    int spellingLength = 0;
    for (size_t shard = 0; shard < shards.size(); ++shard) {
        sharding.bases[shard + 1] = sharding.bases[shard] + shards[shard].count();
        for (int id = 0; id < shards[shard].count(); ++id)
            spellingLength += int(shards[shard].spelling(id).size());
    }
    const int spellings = sharding.bases.back();
    MemoryWatch::allow(qint64(spellings) * qint64(sizeof(quint32)));
    sharding.renumbered.resize(size_t(spellings));
    MemoryWatch::reserve(words.spellingStarts, size_t(spellings) + 1);
    MemoryWatch::allow(qint64(spellingLength) * qint64(sizeof(QChar)));
    words.spellings.reserve(spellingLength);
    // Each shard's next spelling in its order, in a heap with the least on
    // top.
    using Next = std::pair<int, size_t>;
    std::vector<Next> nextOfShards;
    const auto comesAfter = [&](const Next &a, const Next &b) {
        return shards[size_t(b.first)].before(b.second, shards[size_t(a.first)], a.second);
    };
    for (int shard = 0; shard < sharding.count(); ++shard) {
        if (shards[size_t(shard)].count() > 0)
            nextOfShards.emplace_back(shard, 0);
    }
    std::make_heap(nextOfShards.begin(), nextOfShards.end(), comesAfter);
    while (!nextOfShards.empty()) {
        std::pop_heap(nextOfShards.begin(), nextOfShards.end(), comesAfter);
        Next &next = nextOfShards.back();
        const Shard &shard = shards[size_t(next.first)];
        const int id = shard.order[next.second].second;
        sharding.renumbered[size_t(sharding.bases[size_t(next.first)]) + size_t(id)] =
                quint32(words.spellingStarts.size());
        words.spellingStarts.push_back(int(words.spellings.size()));
        appendView(words.spellings, shard.spelling(id));
        if (++next.second < shard.order.size())
            std::push_heap(nextOfShards.begin(), nextOfShards.end(), comesAfter);
        else
            nextOfShards.pop_back();
    }
    words.spellingStarts.push_back(int(words.spellings.size()));
    std::vector<Shard>().swap(shards);
}

// Each unit's id in the whole, from its piece's id, a piece a worker.
void renumberIds(const Sharding &sharding, const std::vector<Piece> &pieces,
                 const std::vector<int> &pieceUnits, WordText &words)
{
    const int units = int(words.starts.size()) - 1;
    MemoryWatch::allow(qint64(units) * qint64(sizeof(quint32)));
    words.ids.resize(size_t(units));
    const auto renumber = [&](int part) {
        const auto at = size_t(part);
        const Piece &piece = pieces[at];
        const std::vector<quint32> &local = piece.words.ids;
        MemoryWatch::allow(qint64(piece.firstUnits.size()) * qint64(sizeof(quint32)));
        std::vector<quint32> whole(piece.firstUnits.size());
        for (size_t id = 0; id < whole.size(); ++id)
            whole[id] = sharding.idOf(piece, at, id);
        quint32 *out = words.ids.data() + pieceUnits[at];
        for (size_t i = 0; i < local.size(); ++i)
            out[i] = whole[local[i]];
    };
    if (pieces.size() == 1)
        renumber(0);
    else
        Parallel::forEach(int(pieces.size()), renumber);
}

} // namespace

void numberSpellings(const std::vector<Piece> &pieces, const std::vector<int> &pieceUnits,
                     WordText &words)
{
    Sharding sharding(pieces.size() == 1 ? 1 : Parallel::threads(), pieces, words);
    numberShards(sharding, pieces, pieceUnits);
    mergeShards(sharding, words);
    renumberIds(sharding, pieces, pieceUnits, words);
}
