// SPDX-License-Identifier: MIT
#include "build/runnumbering.h"

#include "build/countedruns.h"
#include "threads/buildprogress.h"
#include "threads/parallel.h"
#include "threads/prefetch.h"

#include <algorithm>
#include <cstdint>

namespace {

// Where the strings begin at given places in the text, their units are
// fetched this many strings ahead of the hashing.
constexpr int UnitsAhead = 8;
// The positions of a shard's list from which the rate of new strings is
// taken as its rate in the rest of the list.
constexpr int RateSample = 1024;

} // namespace

ParallelNumbering::ParallelNumbering(const QChar *units, int length, int positions,
                                     int shortestBlock, RollingHash::Finish finish, bool reports,
                                     const CountingMemory &memory, const int *at)
    : m_units(units)
    , m_at(at)
    , m_length(length)
    , m_positions(positions)
    , m_finish(finish)
    , m_reports(reports)
    , m_memory(memory)
    , m_shards(shardsFor(Parallel::threads()))
    , m_shortestBlock(shortestBlock)
    , m_perShard(size_t(m_shards))
{
}

template<typename Sink>
const quint32 *ParallelNumbering::numberBlock(int begin, int end, Sink &sink)
{
    Q_ASSERT(begin == m_blockEnd && end > begin && end <= m_positions);
    m_blockBegin = begin;
    m_blockEnd = end;
    m_numbers.ensure(end - begin, m_memory);
    m_stretches = qMin(4 * Parallel::threads(), end - begin);
    m_shardCounts.assign(size_t(m_stretches) * size_t(m_shards), 0);
    Parallel::forEach(m_stretches, [this](int stretch) { hash(stretch); });

    listInShards();
    Parallel::forEach(m_stretches, [this](int stretch) { sortIntoShards(stretch); });
    m_stringsBeforeBlock.resize(size_t(m_shards));
    for (int shard = 0; shard < m_shards; ++shard)
        m_stringsBeforeBlock[size_t(shard)] = int(m_perShard[size_t(shard)].strings.size());
    Parallel::forEach(m_shards, [this](int shard) { numberShard(shard); });

    numberStretches();
    sink.allocate(m_stringCount);
    Parallel::forEach(m_stretches, [&](int stretch) { renumber(stretch, sink); });
    Parallel::forEach(m_stretches, [this](int stretch) { writeNumbers(stretch); });
    Q_ASSERT(invariantsHold());
    return m_numbers.data();
}

template<typename Sink>
void ParallelNumbering::countAll(Sink &sink)
{
    Q_ASSERT(inLastBlock());
    Parallel::forEach(m_shards, [&](int shard) {
        const std::vector<ShardString> &strings = m_perShard[size_t(shard)].strings;
        const auto lastBlocks = strings.cbegin() + m_stringsBeforeBlock[size_t(shard)];
        for (auto string = strings.cbegin(); string != lastBlocks; ++string)
            sink.count(string->number, string->count);
    });
}

void ParallelNumbering::hash(int stretch)
{
    const int begin = stretchBegin(stretch);
    const int end = stretchBegin(stretch + 1);
    // Counted here, not in m_shardCounts, whose cells for neighbouring
    // stretches share cache lines with this one's.
    std::vector<int> counts(size_t(m_shards), 0);
    if (m_at) {
        for (int position = begin; position < end; ++position) {
            if (position + UnitsAhead < end)
                prefetch(m_units + m_at[position + UnitsAhead]);
            const quint32 hash =
                    m_finish(RollingHash::polynomialOf(m_units + m_at[position], m_length));
            numberAt(position) = hash;
            ++counts[size_t(shardOf(hash))];
        }
    } else {
        RollingHash::Polynomial polynomial(m_units, m_length, begin);
        for (int position = begin;;) {
            const quint32 hash = m_finish(polynomial.value());
            numberAt(position) = hash;
            ++counts[size_t(shardOf(hash))];
            if (++position == end)
                break;
            polynomial.next();
        }
    }
    std::copy(counts.cbegin(), counts.cend(),
              m_shardCounts.begin() + std::ptrdiff_t(cell(stretch, 0)));
}

// Where each stretch starts in each shard's list, and where each shard's
// list starts in m_lists.
void ParallelNumbering::listInShards()
{
    const size_t cells = m_shardCounts.size();
    m_ordinalStart.assign(cells, 0);
    std::vector<qint64> listStart(m_perShard.size());
    qint64 listsLength = 0;
    for (int shard = 0; shard < m_shards; ++shard) {
        int ordinal = 0;
        for (int stretch = 0; stretch < m_stretches; ++stretch) {
            const size_t cell = this->cell(stretch, shard);
            m_ordinalStart[cell] = ordinal;
            ordinal += m_shardCounts[cell];
        }
        m_perShard[size_t(shard)].length = ordinal;
        listStart[size_t(shard)] = listsLength;
        listsLength += qint64(ordinal + ListAlignment - 1) / ListAlignment * ListAlignment;
    }
    m_lists.ensure(listsLength + ListAlignment, m_memory);
    // The lines are counted from the block's first whole one.
    int *const first = m_lists.data()
            + (ListAlignment - std::uintptr_t(m_lists.data()) / sizeof(int) % ListAlignment)
                    % ListAlignment;
    for (int shard = 0; shard < m_shards; ++shard)
        m_perShard[size_t(shard)].list = first + listStart[size_t(shard)];
}

// Lists each position of the stretch in its shard's list, in order.
void ParallelNumbering::sortIntoShards(int stretch)
{
    std::vector<int *> next(m_perShard.size());
    for (int shard = 0; shard < m_shards; ++shard)
        next[size_t(shard)] = m_perShard[size_t(shard)].list + m_ordinalStart[cell(stretch, shard)];
    const int end = stretchBegin(stretch + 1);
    for (int position = stretchBegin(stretch); position < end; ++position)
        *next[size_t(shardOf(numberAt(position)))]++ = position;
}

// The positions RunHashTable::Lookahead ahead of index in the shard's list
// are fetched in stages as the serial count's are: the slot, the string it
// names, its units. Those ahead are still positions: only the current one
// is overwritten. Inlined, since numberShard() calls it at every position.
Q_ALWAYS_INLINE void ParallelNumbering::fetchAhead(const Shard &state, int index) const
{
    const int *const list = state.list;
    const auto candidateAt = [&](int ahead) {
        return ahead >= state.length
                ? RunHashTable::NotFound
                : state.table.find(numberAt(list[ahead]), [](int) { return true; });
    };
    // The list's positions rise, the block's hashes at them far apart:
    // each one's line is fetched before its slot is.
    if (index + 4 * RunHashTable::Lookahead < state.length) {
        const int later = list[index + 4 * RunHashTable::Lookahead];
        prefetch(m_numbers.data() + (later - m_blockBegin));
        if (m_at)
            prefetch(m_at + later);
    }
    // The units at the list's own positions, which the lookup compares.
    if (index + RunHashTable::Lookahead / 2 < state.length)
        prefetch(m_units + unitOf(list[index + RunHashTable::Lookahead / 2]));
    if (index + RunHashTable::Lookahead < state.length)
        state.table.prefetch(numberAt(list[index + RunHashTable::Lookahead]));
    const int string = candidateAt(index + RunHashTable::Lookahead / 2);
    if (string != RunHashTable::NotFound)
        prefetch(state.strings.data() + string);
    const int units = candidateAt(index + RunHashTable::Lookahead / 4);
    if (units != RunHashTable::NotFound)
        prefetch(m_units + unitOf(state.strings[size_t(units)].firstPosition));
}

// Goes through the shard's list of the block's positions, writing each
// one's ordinal over it.
void ParallelNumbering::numberShard(int shard)
{
    Shard &state = m_perShard[size_t(shard)];
    const int own = state.length;
    int *const list = state.list;
    std::vector<ShardString> &strings = state.strings;
    const auto stringsBefore = qint64(strings.size());
    RunHashTable &table = state.table;
    const auto isStringAt = [&](int ordinal, int position) {
        return sameUnits(m_units + unitOf(strings[size_t(ordinal)].firstPosition),
                         m_units + unitOf(position), m_length);
    };
    for (int index = 0; index < own; ++index) {
        const int position = list[index];
        if (table.isLarge())
            fetchAhead(state, index);
        const quint32 hash = numberAt(position);
        int ordinal =
                table.find(hash, [&](int candidate) { return isStringAt(candidate, position); });
        if (ordinal == RunHashTable::NotFound) {
            ordinal = int(strings.size());
            // Where room is ample, a full table grows at once to what
            // the rest of the list is expected to bring at the rate
            // met so far in it, rather than doubling its way there.
            if (m_memory.roomIsAmple() && index >= RateSample && table.isFull()) {
                const qint64 metInBlock = qint64(strings.size()) - stringsBefore;
                table.reserve(qint64(strings.size()) + 1
                              + qint64(own - index) * metInBlock / index);
            }
            table.insert(hash, ordinal);
            m_memory.roomForOneWritten(strings);
            strings.push_back({position, 0, NoRun});
        }
        ++strings[size_t(ordinal)].count;
        list[index] = ordinal;
        if (((index + 1) & (BuildProgress::StepUnits - 1)) == 0 && m_reports)
            BuildProgress::advance(BuildProgress::StepUnits);
    }
    if (m_reports)
        BuildProgress::advance(own & (BuildProgress::StepUnits - 1));
    // After the last block only the strings are asked for: the table
    // goes now, while the other shards still grow theirs.
    if (inLastBlock())
        table = RunHashTable();
}

// The strings each stretch meets first in each shard.
void ParallelNumbering::numberStretches()
{
    m_stringStart.assign(m_shardCounts.size(), 0);
    m_numberStart.assign(size_t(m_stretches), m_stringCount);
    for (int shard = 0; shard < m_shards; ++shard) {
        const std::vector<ShardString> &shardStrings = m_perShard[size_t(shard)].strings;
        const auto newStrings = shardStrings.cbegin() + m_stringsBeforeBlock[size_t(shard)];
        for (int stretch = 0; stretch < m_stretches; ++stretch) {
            const size_t cell = this->cell(stretch, shard);
            const auto before =
                    std::lower_bound(newStrings, shardStrings.cend(), stretchBegin(stretch),
                                     [](const ShardString &string, int position) {
                                         return string.firstPosition < position;
                                     });
            m_stringStart[cell] = int(before - shardStrings.cbegin());
            m_numberStart[size_t(stretch)] += int(before - newStrings);
        }
        m_stringCount += int(shardStrings.size()) - m_stringsBeforeBlock[size_t(shard)];
    }
}

template<typename Visit>
void ParallelNumbering::walk(int stretch, Visit visit) const
{
    // The walk's own pointers to each shard's next ordinal: a load
    // fewer a position than through the shards' state.
    std::vector<const int *> next(m_perShard.size());
    for (int shard = 0; shard < m_shards; ++shard)
        next[size_t(shard)] = m_perShard[size_t(shard)].list + m_ordinalStart[cell(stretch, shard)];
    const int end = stretchBegin(stretch + 1);
    for (int position = stretchBegin(stretch); position < end; ++position) {
        const int shard = shardOf(numberAt(position));
        visit(position, shard, *next[size_t(shard)]++);
    }
}

// A shard's strings are in the order first met, so the string at a
// position is first met there when it is the shard's next new one.
template<typename Sink>
void ParallelNumbering::renumber(int stretch, Sink &sink)
{
    std::vector<int> nextNew(m_stringStart.cbegin() + std::ptrdiff_t(cell(stretch, 0)),
                             m_stringStart.cbegin() + std::ptrdiff_t(cell(stretch + 1, 0)));
    int number = m_numberStart[size_t(stretch)];
    const bool countsFinal = inLastBlock();
    walk(stretch, [&](int position, int shard, int ordinal) {
        if (ordinal != nextNew[size_t(shard)])
            return;
        ++nextNew[size_t(shard)];
        ShardString &string = m_perShard[size_t(shard)].strings[size_t(ordinal)];
        string.number = number;
        sink.first(number++, unitOf(position), countsFinal ? string.count : 0);
    });
}

void ParallelNumbering::writeNumbers(int stretch)
{
    // As walk()'s: the shards' strings through pointers of its own.
    std::vector<const ShardString *> stringsOf(m_perShard.size());
    for (int shard = 0; shard < m_shards; ++shard)
        stringsOf[size_t(shard)] = m_perShard[size_t(shard)].strings.data();
    walk(stretch, [&](int position, int shard, int ordinal) {
        numberAt(position) = quint32(stringsOf[size_t(shard)][ordinal].number);
    });
}

bool ParallelNumbering::invariantsHold() const
{
    int strings = 0;
    for (const Shard &shard : m_perShard) {
        strings += int(shard.strings.size());
        for (size_t i = 1; i < shard.strings.size(); ++i) {
            if (shard.strings[i].firstPosition <= shard.strings[i - 1].firstPosition)
                return false;
        }
    }
    return strings == m_stringCount && m_blockBegin < m_blockEnd && m_blockEnd <= m_positions;
}

void RunSink::allocate(int count)
{
    memory.resize(runs, size_t(count));
}

void KeySink::allocate(int count)
{
    memory.resize(keyPositions, size_t(count));
}

// The two sinks the count numbers into.
template const quint32 *ParallelNumbering::numberBlock(int, int, RunSink &);
template const quint32 *ParallelNumbering::numberBlock(int, int, KeySink &);
template void ParallelNumbering::countAll(RunSink &);
template void ParallelNumbering::countAll(KeySink &);
