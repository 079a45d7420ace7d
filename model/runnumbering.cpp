// SPDX-License-Identifier: MIT
#include "runnumbering.h"

#include <cstring>

// Hashes, looks up and numbers runs. A caller hashes once and passes that value to find and, on
// NotFound, to add; add does not look for duplicates, so calling it without a find could give one
// run two numbers. Lookup and placing both probe slot by slot from the hash's low bits.
quint32 RunNumbering::hash(const QChar *units, int count)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (int i = 0; i < count; ++i)
        hash = (hash ^ units[i].unicode()) * 0x100000001b3ULL;
    hash ^= hash >> 31;
    hash *= 0xd6e8feb86659fd93ULL;
    return quint32(hash >> 32);
}

int RunNumbering::find(const QChar *units, int count, quint32 hash) const
{
    const size_t mask = m_slots.size() - 1;
    for (size_t index = hash & mask; m_slots[index].number != NotFound;
         index = (index + 1) & mask) {
        const Slot &slot = m_slots[index];
        if (slot.hash != hash)
            continue;
        const Run &run = m_runs[size_t(slot.number)];
        if (run.count == count && std::memcmp(run.units, units, size_t(count) * sizeof(QChar)) == 0)
            return slot.number;
    }
    return NotFound;
}

int RunNumbering::add(const QChar *units, int count, quint32 hash)
{
    const int number = size();
    m_runs.push_back({units, count});
    // Staying at most half full keeps empty slots in the table, which end the probing in find and
    // place: the 9th run takes it from 16 slots to 32.
    if (2 * m_runs.size() > m_slots.size()) {
        std::vector<Slot> old(2 * m_slots.size());
        old.swap(m_slots);
        for (const Slot &slot : old) {
            if (slot.number != NotFound)
                place(slot);
        }
    }
    place({hash, number});
    return number;
}

void RunNumbering::place(const Slot &slot)
{
    const size_t mask = m_slots.size() - 1;
    size_t index = slot.hash & mask;
    while (m_slots[index].number != NotFound)
        index = (index + 1) & mask;
    m_slots[index] = slot;
}
