// SPDX-License-Identifier: MIT
#include "build/runhashtable.h"

#include "memory/heapsettings.h"
#include "memory/memorywatch.h"

#include <unordered_set>

void RunHashTable::insert(quint32 hash, int number)
{
    Q_ASSERT(number >= 0);
    if (isFull())
        growTo(2 * qint64(m_slots.size()));
    ++m_size;
    place({hash, number});
    // Checked at sizes that are powers of two only: a full check at every
    // insert would make counting quadratic.
    Q_ASSERT((m_size & (m_size - 1)) != 0 || invariantsHold());
}

void RunHashTable::reserve(qint64 entries)
{
    const qint64 slotCount = slotsFor(entries);
    if (slotCount > qint64(m_slots.size()))
        growTo(slotCount);
}

void RunHashTable::growTo(qint64 slotCount)
{
    Q_ASSERT(slotCount > qint64(m_slots.size()) && (slotCount & (slotCount - 1)) == 0);
    // The old slots live on beside the new while they move.
    MemoryWatch::allow(slotCount * SlotBytes);
    // A large table's slots are touched at random, and at once.
    std::vector<Slot> old;
    HeapSettings::resizeOnHugePages(old, size_t(slotCount));
    old.swap(m_slots);
    for (const Slot &slot : old) {
        if (slot.number != Slot::Empty)
            place(slot);
    }
}

void RunHashTable::place(const Slot &slot)
{
    const size_t mask = m_slots.size() - 1;
    size_t index = slot.hash & mask;
    while (m_slots[index].number != Slot::Empty)
        index = (index + 1) & mask;
    m_slots[index] = slot;
}

bool RunHashTable::invariantsHold() const
{
    if (qint64(m_slots.size()) < slotsFor(m_size) || (m_slots.size() & (m_slots.size() - 1)) != 0)
        return false;
    const size_t mask = m_slots.size() - 1;
    std::unordered_set<int> numbers;
    for (size_t index = 0; index < m_slots.size(); ++index) {
        const Slot &slot = m_slots[index];
        if (slot.number == Slot::Empty)
            continue;
        if (slot.number < 0 || !numbers.insert(slot.number).second)
            return false;
        for (size_t probe = slot.hash & mask; probe != index; probe = (probe + 1) & mask) {
            if (m_slots[probe].number == Slot::Empty)
                return false;
        }
    }
    return qint64(numbers.size()) == m_size;
}
