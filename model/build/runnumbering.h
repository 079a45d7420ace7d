// SPDX-License-Identifier: MIT
#ifndef RUNNUMBERING_H
#define RUNNUMBERING_H

#include "build/countedruns.h"
#include "build/countingmemory.h"
#include "build/rollinghash.h"
#include "build/runhashtable.h"
#include "threads/parallel.h"

#include <QChar>

#include <memory>
#include <vector>

// Numbers the distinct strings of length units that begin at positions
// [0, positions) of units in the order first met, on the workers, a block
// of positions at a time, and gives the number of the string at each
// position of the block. Given at, the strings begin at at[0], at[1], ...
// instead, rising; the numbers are given for their indices, which the
// steps below call positions. Only a block's positions have arrays of
// their own: the strings' arrays grow with the strings met. The threaded
// count (runcounting.h) numbers the runs with it, then the keys.
//
// For each block, in turn:
// 1. Hashes its positions, in stretches that each seed their own
//    polynomial, and counts each stretch's positions of each shard (the
//    shard: the hash's top bits).
// 2. Each stretch lists its positions in their shards' lists, so that a
//    shard's list holds the block's positions of it in order.
// 3. Each shard's worker goes through its list and numbers its own strings
//    with a hash table of its own, kept from block to block, comparing the
//    units where hashes agree, as the serial count does; it notes each new
//    string's first position, counts each string, and writes the shard's
//    ordinal over each position in the list.
// 4. A string's number is how many strings are first met before it: each
//    stretch starts from the strings met before the block and those its
//    shards met before the stretch, found by binary search, then numbers
//    what it first meets.
// 5. Each stretch writes the numbers of its positions over their hashes.
// Once every block is numbered, countAll() gives the counts of the strings
// first met before the last block: those first met in it are final then,
// and come with their first positions.
//
// Invariants, between blocks:
// 1. The blocks numbered so far are [0, m_blockEnd), one after the other.
// 2. m_stringCount is the strings of all shards together, and each
//    shard's strings are in the order first met, their first positions
//    rising.
//
// Sink: allocate(strings) whenever more strings are met, then
// first(number, firstPosition, count) once for each new number, on the
// workers, for different numbers at once, count 0 before the last block;
// in countAll(), count(number, count) once for each of the others, alike.
// RunSink and KeySink below are the two the count uses.

// An array that only grows, reused from block to block: its elements are
// left as they were, and ensure() keeps them only while it does not grow.
template<typename T>
class ScratchArray
{
public:
    void ensure(qint64 length, const CountingMemory &memory)
    {
        if (length <= m_length)
            return;
        m_elements.reset(); // the old goes before the new is asked for
        m_elements = memory.block<T>(length);
        m_length = length;
    }
    T *data() const { return m_elements.get(); }

private:
    std::unique_ptr<T[]> m_elements;
    qint64 m_length = 0;
};

class ParallelNumbering
{
public:
    // shortestBlock: the length of the first block, and the least of the
    // others (ThreadedCounting::blockLength()). reports: whether the
    // numbering adds its positions to BuildProgress. memory: the count's,
    // which outlives the numbering.
    ParallelNumbering(const QChar *units, int length, int positions, int shortestBlock,
                      RollingHash::Finish finish, bool reports, const CountingMemory &memory,
                      const int *at = nullptr);

    // Where the block that begins at begin ends: twice as long as the
    // strings met so far, since the strings' own arrays grow with them, so
    // that the block's arrays stay a part of theirs. Where half the
    // positions began a new string, the rest goes in one block.
    int blockEnd(int begin) const
    {
        if (begin > 0 && 2 * qint64(m_stringCount) >= begin)
            return m_positions;
        return begin + qMin(m_positions - begin, qMax(m_shortestBlock, 2 * m_stringCount));
    }

    // Numbers the block of positions [begin, end), begun where the last
    // block ended, and returns the numbers of its strings, valid until the
    // next block: that of position begin + i at i.
    template<typename Sink>
    const quint32 *numberBlock(int begin, int end, Sink &sink);

    template<typename Sink>
    void countAll(Sink &sink);

    // A power of two, so that the shards' tables together have the slots
    // one table would; several a worker, so that the tables alive at once
    // take a fraction of that, and a worker done early takes another.
    static int shardsFor(int threads)
    {
        int shards = 1;
        while (shards < 4 * threads)
            shards *= 2;
        return shards;
    }

private:
    struct ShardString
    {
        int firstPosition;
        int count;
        int number; // once numbered
    };
    // What a shard's worker writes as it goes, on cache lines of its own:
    // a neighbour's growing list beside its table's slots would make each
    // worker's writes evict what the others read at every position.
    struct alignas(64) Shard
    {
        RunHashTable table;               // its strings' ordinals by hash
        std::vector<ShardString> strings; // in the order first met
        // The block's positions in the shard, in order, then their ordinals:
        // the shard's part of m_lists.
        int *list = nullptr;
        int length = 0; // the block's positions in the shard
    };
    // Each shard's list begins on a cache line of its own within m_lists.
    static constexpr int ListAlignment = 64 / int(sizeof(int));

    int stretchBegin(int stretch) const
    {
        return m_blockBegin
                + int(Parallel::stretchBegin(stretch, m_stretches, m_blockEnd - m_blockBegin));
    }
    size_t cell(int stretch, int shard) const
    {
        return size_t(stretch) * size_t(m_shards) + size_t(shard);
    }
    // The top bits, which the shard's hash table does not index by.
    int shardOf(quint32 hash) const { return int((quint64(hash) * quint64(m_shards)) >> 32); }

    bool inLastBlock() const { return m_blockEnd == m_positions; }
    // Where the string at position begins in units.
    int unitOf(int position) const { return m_at ? m_at[position] : position; }
    // The hash, then the number, of the string at a position of the block.
    quint32 &numberAt(int position) { return m_numbers.data()[position - m_blockBegin]; }
    quint32 numberAt(int position) const { return m_numbers.data()[position - m_blockBegin]; }

    // The steps of numberBlock(), each for one stretch or shard.
    void hash(int stretch);
    void listInShards();
    void sortIntoShards(int stretch);
    void fetchAhead(const Shard &state, int index) const;
    void numberShard(int shard);
    void numberStretches();
    template<typename Sink>
    void renumber(int stretch, Sink &sink);
    void writeNumbers(int stretch);
    // Walks a stretch's positions with each shard's list of ordinals,
    // calling visit(position, shard, ordinal) for each.
    template<typename Visit>
    void walk(int stretch, Visit visit) const;
    bool invariantsHold() const;

    const QChar *m_units;
    const int *m_at;
    int m_length;
    int m_positions;
    RollingHash::Finish m_finish;
    bool m_reports;
    // Where room is ample, a shard's table grows ahead and its strings go
    // on huge pages: see numberShard(). Short of room, the estimates count
    // the tables doubling and the strings' pages as written.
    const CountingMemory &m_memory;
    int m_shards;
    int m_shortestBlock;
    int m_blockBegin = 0;
    int m_blockEnd = 0;
    int m_stretches = 0;             // the block's
    int m_stringCount = 0;           // met in the blocks so far
    ScratchArray<quint32> m_numbers; // the block's hashes, then numbers
    // The shards' lists one after the other, in one block: a block of its
    // own for each would ask the one heap for dozens of blocks at once.
    ScratchArray<int> m_lists;
    std::vector<int> m_shardCounts; // [stretch][shard]: the stretch's positions in the shard
    std::vector<Shard> m_perShard;
    std::vector<int> m_ordinalStart;       // [stretch][shard]: where the stretch's begin
    std::vector<int> m_stringStart;        // [stretch][shard]: the strings first met before it
    std::vector<int> m_numberStart;        // [stretch]: the strings first met before it
    std::vector<int> m_stringsBeforeBlock; // [shard]: its strings first met before the block
};

// The runs: numbered, counted and met first as the serial count has them.
struct RunSink
{
    std::vector<CountedRun> &runs;
    const CountingMemory &memory;
    void allocate(int count);
    void first(int number, int position, int count)
    {
        CountedRun &run = runs[size_t(number)];
        run.run = number;
        run.firstPosition = position;
        run.count = count;
    }
    void count(int number, int count) { runs[size_t(number)].count = count; }
};

// The keys: only where each is first met.
struct KeySink
{
    std::vector<int> &keyPositions;
    const CountingMemory &memory;
    void allocate(int count);
    void first(int number, int position, int) { keyPositions[size_t(number)] = position; }
    void count(int, int) { }
};

#endif // RUNNUMBERING_H
