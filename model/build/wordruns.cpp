// SPDX-License-Identifier: MIT
#include "build/wordruns.h"

#include "memory/memorywatch.h"
#include "threads/parallel.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace {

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

template<typename T>
void allowArray(size_t count)
{
    MemoryWatch::allow(qint64(count) * qint64(sizeof(T)));
}

// Numbers the keys as they are first met and notes each position's.
void numberKeys(const std::vector<quint32> &ids, int n, WordSteps &s)
{
    const int positions = int(ids.size()) - n;
    size_t slotCount = 16;
    while (slotCount < size_t(positions + 1) * 2)
        slotCount *= 2;
    allowArray<int>(slotCount);
    std::vector<int> table(slotCount, WordSteps::NoRecord);
    allowArray<int>(size_t(positions) + 1);
    s.recordAt.resize(size_t(positions) + 1);
    const quint32 *units = ids.data();
    // The slots a few positions ahead are fetched while this one is looked
    // up: the table is far larger than the caches.
    constexpr int Ahead = 8;
    std::array<size_t, Ahead> aheadSlots{};
    for (int position = 0; position < Ahead && position <= positions; ++position)
        aheadSlots[size_t(position)] = size_t(keyHash(units + position, n)) & (slotCount - 1);
    for (int position = 0; position <= positions; ++position) {
        const quint32 *key = units + position;
        size_t slot = aheadSlots[size_t(position % Ahead)];
        if (position + Ahead <= positions) {
            const size_t later = size_t(keyHash(key + Ahead, n)) & (slotCount - 1);
            aheadSlots[size_t(position % Ahead)] = later;
            __builtin_prefetch(table.data() + later);
        }
        for (; table[slot] != WordSteps::NoRecord; slot = (slot + 1) & (slotCount - 1)) {
            const quint32 *other = units + s.keyPositions[size_t(table[slot])];
            if (std::equal(key, key + n, other))
                break;
        }
        if (table[slot] == WordSteps::NoRecord && position < positions) {
            const size_t capacity = MemoryWatch::checkedCapacityForOne(s.keyPositions);
            if (capacity != 0)
                s.keyPositions.reserve(capacity);
            table[slot] = int(s.keyPositions.size());
            s.keyPositions.push_back(position);
        }
        s.recordAt[size_t(position)] = table[slot];
    }
    s.tailIsKey = s.recordAt.back() != WordSteps::NoRecord;
    s.keyPositions.shrink_to_fit();
}

} // namespace

WordSteps countWordRuns(const std::vector<quint32> &ids, int n)
{
    Q_ASSERT(n >= 1);
    WordSteps s;
    if (int(ids.size()) <= n)
        return s;
    const int positions = int(ids.size()) - n;
    numberKeys(ids, n, s);
    const int records = s.recordCount();

    // Each position's follower and the record it leads to, grouped by
    // record with a counting sort; the follower decides where it leads.
    allowArray<int>(size_t(records) * 2 + 2);
    std::vector<int> groupStarts(size_t(records) + 1, 0);
    for (int position = 0; position < positions; ++position)
        ++groupStarts[size_t(s.recordAt[size_t(position)]) + 1];
    std::partial_sum(groupStarts.begin(), groupStarts.end(), groupStarts.begin());
    std::vector<int> cursor(groupStarts.begin(), groupStarts.end() - 1);
    allowArray<quint64>(size_t(positions));
    std::vector<quint64> pairs(static_cast<size_t>(positions));
    for (int position = 0; position < positions; ++position) {
        const int record = s.recordAt[size_t(position)];
        pairs[size_t(cursor[size_t(record)]++)] = (quint64(ids[size_t(position) + size_t(n)]) << 32)
                | quint32(s.recordAt[size_t(position) + 1]);
    }
    std::vector<int>().swap(cursor);
    // Each record's pairs sorted, the records shared out among the workers.
    const int parts = positions < Parallel::SerialBelow ? 1 : Parallel::threads() * 4;
    std::vector<int> partRuns(size_t(parts), 0);
    const auto sortPart = [&](int part) {
        const int last = int(Parallel::stretchBegin(part + 1, parts, records));
        int found = 0;
        for (int record = int(Parallel::stretchBegin(part, parts, records)); record < last;
             ++record) {
            const auto begin = pairs.begin() + groupStarts[size_t(record)];
            const auto end = pairs.begin() + groupStarts[size_t(record) + 1];
            std::sort(begin, end);
            for (auto pair = begin; pair != end; ++pair)
                found += pair + 1 == end || (pair[1] >> 32) != (*pair >> 32) ? 1 : 0;
        }
        partRuns[size_t(part)] = found;
    };
    if (parts == 1)
        sortPart(0);
    else
        Parallel::forEach(parts, sortPart);
    const int runs = std::accumulate(partRuns.begin(), partRuns.end(), 0);

    allowArray<WordStep>(size_t(runs));
    s.steps.reserve(size_t(runs));
    allowArray<int>(size_t(records));
    s.firstSteps.resize(size_t(records));
    for (int record = 0; record < records; ++record) {
        const int begin = groupStarts[size_t(record)];
        const int end = groupStarts[size_t(record) + 1];
        const int first = int(s.steps.size());
        s.firstSteps[size_t(record)] = first;
        int sum = 0;
        for (int i = begin; i < end; ++i) {
            ++sum;
            const quint64 pair = pairs[size_t(i)];
            if (i + 1 < end && pairs[size_t(i) + 1] >> 32 == pair >> 32)
                continue;
            s.steps.push_back({sum, int(quint32(pair)), quint32(pair >> 32), 0});
        }
        const int recordRuns = int(s.steps.size()) - first;
        for (int step = first; step < int(s.steps.size()); ++step)
            s.steps[size_t(step)].recordRuns = recordRuns;
        s.singleFollowerRecords += recordRuns == 1 ? 1 : 0;
    }
    for (WordStep &step : s.steps) {
        step.next = step.next == WordSteps::NoRecord ? TailStep : s.firstSteps[size_t(step.next)];
    }
    Q_ASSERT(s.invariantsHold(ids, n));
    return s;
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
        sums += steps[size_t(first) + size_t(runs) - 1].runningSum;
    }
    if (sums != positions)
        return false;
    for (const WordStep &step : steps) {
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
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const quint32 *first = units + steps.keyPositions[size_t(a)];
        const quint32 *second = units + steps.keyPositions[size_t(b)];
        return std::lexicographical_compare(first, first + n, second, second + n);
    });
    return order;
}
