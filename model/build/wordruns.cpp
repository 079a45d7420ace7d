// SPDX-License-Identifier: MIT
#include "build/wordruns.h"

#include "memory/memorywatch.h"
#include "threads/parallel.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace {

// Counts, for each run of n ids, which id follows it and how often, laid out as steps that a walk
// can follow from one key to the next. countWordRuns drives it in a fixed order: numberKeys gives
// each distinct key a record, groupedPairs gathers each record's followers, sortGroups brings
// equal followers together and counts the runs, and layOutSteps turns runs into steps. Each stage
// reads what the one before left in the shared WordSteps or in the pairs and group starts.
// wordKeyOrder then sorts the finished records by their keys' ids.
quint64 keyHash(const quint32 *key, int n)
{
    quint64 hash = 0;
    for (int i = 0; i < n; ++i)
        hash = (hash + key[i]) * 0x9e3779b97f4a7c15ULL;
    // Multiplication carries upwards only: the high bits fold into the low.
    hash ^= hash >> 31;
    hash *= 0xbf58476d1ce4e5b9ULL;
    return hash ^ (hash >> 29);
}

// Takes a count of elements, not bytes, and is called before the array it stands for is allocated.
template<typename T>
void allowArray(size_t count)
{
    MemoryWatch::allow(qint64(count) * qint64(sizeof(T)));
}

// Numbers the keys as they are first met and notes each position's.
void numberKeys(const std::vector<quint32> &ids, int n, WordSteps &laidOut)
{
    // Positions with a follower; the key at index positions itself is the text's last n ids, the
    // tail, with nothing after it. Four ids with n = 1 give 3 positions and the tail at 3.
    const int positions = int(ids.size()) - n;
    // A power of two, so that a mask can stand in for a modulo, and at least twice the keys, so
    // that a probe always reaches a free slot: 10 positions and the tail ask for 22 and get 32.
    size_t slotCount = 16;
    while (slotCount < size_t(positions + 1) * 2)
        slotCount *= 2;
    allowArray<int>(slotCount);
    std::vector<int> table(slotCount, WordSteps::NoRecord);
    allowArray<int>(size_t(positions) + 1);
    laidOut.recordAt.resize(size_t(positions) + 1);
    const quint32 *units = ids.data();
    // The slots a few positions ahead are fetched while this one is looked
    // up: the table is far larger than the caches.
    constexpr int Ahead = 8;
    // A ring indexed by position % Ahead: position 3 reads entry 3, then leaves the slot of
    // position 11 there. The read has to come before the overwrite.
    std::array<size_t, Ahead> aheadSlots{};
    for (int position = 0; position < Ahead && position <= positions; ++position)
        aheadSlots[size_t(position)] = size_t(keyHash(units + position, n)) & (slotCount - 1);
    for (int position = 0; position <= positions; ++position) {
        const quint32 *key = units + position;
        size_t slot = aheadSlots[size_t(position % Ahead)];
        if (position + Ahead <= positions) {
            const size_t slotAhead = size_t(keyHash(key + Ahead, n)) & (slotCount - 1);
            aheadSlots[size_t(position % Ahead)] = slotAhead;
            __builtin_prefetch(table.data() + slotAhead);
        }
        // Linear probing, wrapping at the table's end. It stops at an equal key or at a free slot,
        // and equal hashes alone never merge two keys, since the ids are compared.
        for (; table[slot] != WordSteps::NoRecord; slot = (slot + 1) & (slotCount - 1)) {
            const quint32 *other = units + laidOut.keyPositions[size_t(table[slot])];
            if (std::equal(key, key + n, other))
                break;
        }
        // The tail is looked up but never added, as a record without a follower would have an
        // empty group. With ids 1 2 1 3 and n = 1, recordAt becomes 0, 1, 0, NoRecord.
        if (table[slot] == WordSteps::NoRecord && position < positions) {
            const size_t capacity = MemoryWatch::checkedCapacityForOne(laidOut.keyPositions);
            if (capacity != 0)
                laidOut.keyPositions.reserve(capacity);
            table[slot] = int(laidOut.keyPositions.size());
            laidOut.keyPositions.push_back(position);
        }
        laidOut.recordAt[size_t(position)] = table[slot];
    }
    laidOut.tailIsKey = laidOut.recordAt.back() != WordSteps::NoRecord;
    laidOut.keyPositions.shrink_to_fit();
}

} // namespace

namespace {

// Each position's follower and the record it leads to, packed as a pair,
// grouped by record with a counting sort; groupStarts gets where each
// record's group begins, and one more entry.
std::vector<quint64> groupedPairs(const std::vector<quint32> &ids, int n, const WordSteps &laidOut,
                                  std::vector<int> &groupStarts)
{
    const int positions = int(ids.size()) - n;
    const int records = laidOut.recordCount();
    allowArray<int>(size_t(records) * 2 + 2);
    // Counts go one entry further on than their record, so the running sum leaves begins, not
    // ends: counts 2 and 1 are held as 0, 2, 1 and become 0, 2, 3.
    groupStarts.assign(size_t(records) + 1, 0);
    for (int position = 0; position < positions; ++position)
        ++groupStarts[size_t(laidOut.recordAt[size_t(position)]) + 1];
    std::partial_sum(groupStarts.begin(), groupStarts.end(), groupStarts.begin());
    std::vector<int> cursor(groupStarts.begin(), groupStarts.end() - 1);
    allowArray<quint64>(size_t(positions));
    std::vector<quint64> pairs(static_cast<size_t>(positions));
    for (int position = 0; position < positions; ++position) {
        const int record = laidOut.recordAt[size_t(position)];
        // The follower takes the high half, so sorting the pairs orders them by follower. The cast
        // to quint32 keeps a negative record number from spreading into that half.
        pairs[size_t(cursor[size_t(record)]++)] = (quint64(ids[size_t(position) + size_t(n)]) << 32)
                | quint32(laidOut.recordAt[size_t(position) + 1]);
    }
    return pairs;
}

// Each record's pairs sorted, the records shared out among the workers;
// the number of distinct runs.
int sortGroups(std::vector<quint64> &pairs, const std::vector<int> &groupStarts)
{
    const int records = int(groupStarts.size()) - 1;
    const int parts = int(pairs.size()) < Parallel::SerialBelow ? 1 : Parallel::threads() * 4;
    std::vector<int> partRuns(size_t(parts), 0);
    // Parts share no records, so workers sort separate stretches of pairs and write separate
    // entries of partRuns, without a lock.
    const auto sortPart = [&](int part) {
        const int last = int(Parallel::stretchBegin(part + 1, parts, records));
        int found = 0;
        for (int record = int(Parallel::stretchBegin(part, parts, records)); record < last;
             ++record) {
            const auto begin = pairs.begin() + groupStarts[size_t(record)];
            const auto end = pairs.begin() + groupStarts[size_t(record) + 1];
            std::sort(begin, end);
            // A run is counted at its last pair. Comparing followers is enough: the same key with
            // the same follower leads to the same next key, so the low halves agree too.
            for (auto pair = begin; pair != end; ++pair)
                found += pair + 1 == end || (pair[1] >> 32) != (*pair >> 32) ? 1 : 0;
        }
        partRuns[size_t(part)] = found;
    };
    if (parts == 1)
        sortPart(0);
    else
        Parallel::forEach(parts, sortPart);
    return std::accumulate(partRuns.begin(), partRuns.end(), 0);
}

// A step for each distinct pair, each record's together, then each
// step's next record turned into that record's first step.
void layOutSteps(const std::vector<quint64> &pairs, const std::vector<int> &groupStarts, int runs,
                 WordSteps &laidOut)
{
    const int records = laidOut.recordCount();
    allowArray<WordStep>(size_t(runs));
    laidOut.steps.reserve(size_t(runs));
    allowArray<int>(size_t(records));
    laidOut.firstSteps.resize(size_t(records));
    for (int record = 0; record < records; ++record) {
        const int begin = groupStarts[size_t(record)];
        const int end = groupStarts[size_t(record) + 1];
        const int first = int(laidOut.steps.size());
        laidOut.firstSteps[size_t(record)] = first;
        int sum = 0;
        for (int i = begin; i < end; ++i) {
            // The sum runs on across a record's followers, so its last step holds how often the
            // key was followed: followers 2, 2, 3 give sums 2 and 3.
            ++sum;
            const quint64 pair = pairs[size_t(i)];
            if (i + 1 < end && pairs[size_t(i) + 1] >> 32 == pair >> 32)
                continue;
            laidOut.steps.push_back({sum, int(quint32(pair)), quint32(pair >> 32), 0});
        }
        const int recordRuns = int(laidOut.steps.size()) - first;
        for (int step = first; step < int(laidOut.steps.size()); ++step)
            laidOut.steps[size_t(step)].recordRuns = recordRuns;
        laidOut.singleFollowerRecords += recordRuns == 1 ? 1 : 0;
    }
    // A second pass, because a step may lead to a record laid out after its own, whose first step
    // wasn't known yet.
    for (WordStep &step : laidOut.steps) {
        step.next =
                step.next == WordSteps::NoRecord ? TailStep : laidOut.firstSteps[size_t(step.next)];
    }
}

} // namespace

WordSteps countWordRuns(const std::vector<quint32> &ids, int n)
{
    Q_ASSERT(n >= 1);
    WordSteps laidOut;
    // With no more than n ids no key has a follower, so the result stays empty.
    if (int(ids.size()) <= n)
        return laidOut;
    numberKeys(ids, n, laidOut);
    std::vector<int> groupStarts;
    std::vector<quint64> pairs = groupedPairs(ids, n, laidOut, groupStarts);
    const int runs = sortGroups(pairs, groupStarts);
    layOutSteps(pairs, groupStarts, runs, laidOut);
    Q_ASSERT(laidOut.invariantsHold(ids, n));
    return laidOut;
}

bool WordSteps::invariantsHold(const std::vector<quint32> &ids, int n) const
{
    const int positions = int(ids.size()) - n;
    if (positions <= 0)
        return steps.empty() && keyPositions.empty();
    if (firstSteps.size() != keyPositions.size() || recordAt.size() != size_t(positions) + 1
        || keyPositions.front() != 0 || !std::is_sorted(keyPositions.begin(), keyPositions.end())
        || tailIsKey != (recordAt.back() != NoRecord))
        return false;
    std::vector<bool> isFirst(steps.size(), false);
    qint64 sums = 0;
    for (const int first : firstSteps) {
        const int runs = steps[size_t(first)].recordRuns;
        isFirst[size_t(first)] = true;
        for (int i = 0; i < runs; ++i) {
            const WordStep &step = steps[size_t(first) + size_t(i)];
            if (step.recordRuns != runs || step.runningSum < i + 1
                || (i > 0
                    && (step.follower <= steps[size_t(first) + size_t(i) - 1].follower
                        || step.runningSum <= steps[size_t(first) + size_t(i) - 1].runningSum)))
                return false;
        }
        // A record's last running sum is its number of positions, so together they must account
        // for each position once.
        sums += steps[size_t(first) + size_t(runs) - 1].runningSum;
    }
    if (sums != positions)
        return false;
    for (const WordStep &step : steps) {
        // TailStep may stand only where the tail has no record; any other next has to land on a
        // record's first step, not inside its group.
        if (step.next == TailStep ? tailIsKey : !isFirst[size_t(step.next)])
            return false;
    }
    return true;
}

std::vector<int> wordKeyOrder(const std::vector<quint32> &ids, int n, const WordSteps &steps)
{
    allowArray<int>(size_t(steps.recordCount()));
    std::vector<int> order(size_t(steps.recordCount()));
    std::iota(order.begin(), order.end(), 0);
    const quint32 *units = ids.data();
    // Sorts record numbers, not keys. Records have distinct keys, so there are no ties: ids 5 3 5
    // 4 with n = 1 have records for 5 and 3, and the order is 1, 0.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const quint32 *first = units + steps.keyPositions[size_t(a)];
        const quint32 *second = units + steps.keyPositions[size_t(b)];
        return std::lexicographical_compare(first, first + n, second, second + n);
    });
    return order;
}
