// SPDX-License-Identifier: MIT
#include "runhashtable.h"

// Grows the table before placing an entry, so at least half the slots stay empty and every probe
// ends.
void RunHashTable::insert(quint32 hash, int number)
{
    Q_ASSERT(number != NotFound);
    ++m_size;
    if (2 * size_t(m_size) > m_slots.size()) {
        // The 513th entry doubles 1024 slots; the wider mask moves entries, so each is placed
        // again.
        std::vector<Slot> old(2 * m_slots.size());
        old.swap(m_slots);
        for (const Slot &slot : old) {
            if (slot.number != NotFound)
                place(slot);
        }
    }
    place({hash, number});
}

void RunHashTable::place(const Slot &slot)
{
    const size_t mask = m_slots.size() - 1;
    size_t index = slot.hash & mask;
    while (m_slots[index].number != NotFound)
        index = (index + 1) & mask;
    m_slots[index] = slot;
}
