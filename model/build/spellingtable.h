// SPDX-License-Identifier: MIT
#ifndef SPELLINGTABLE_H
#define SPELLINGTABLE_H

#include "memory/memorywatch.h"

#include <QtGlobal>

#include <vector>

// The distinct spellings of a text's units, each by an id and its hash,
// in an open hash table that doubles before it is more than half full.
// Invariants:
// 1. The slots are a power of two in number, 1024 at least once one is
//    filled, and half of them at most are filled.
// 2. A filled slot holds an id of 0 or more, each id in one slot only.
class SpellingTable
{
public:
    // The id of the spelling that same(id) finds equal, else added: added.
    template<typename Same>
    int find(uint hash, int added, const Same &same)
    {
        if (size_t(m_count + 1) * 2 > m_slots.size())
            grow();
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            Slot &at = m_slots[slot];
            if (at.id < 0) {
                at = {hash, added};
                ++m_count;
                Q_ASSERT(size_t(m_count) * 2 <= m_slots.size());
                return added;
            }
            if (at.hash == hash && same(at.id))
                return at.id;
        }
    }

private:
    struct Slot
    {
        uint hash;
        int id;
    };
    void grow()
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        const size_t slotCount = qMax<size_t>(1024, old.size() * 2);
        MemoryWatch::allow(qint64(slotCount) * qint64(sizeof(Slot)));
        m_slots.assign(slotCount, Slot{0, -1});
        for (const Slot &slot : old) {
            if (slot.id < 0)
                continue;
            size_t at = slot.hash & (slotCount - 1);
            while (m_slots[at].id >= 0)
                at = (at + 1) & (slotCount - 1);
            m_slots[at] = slot;
        }
    }
    std::vector<Slot> m_slots;
    int m_count = 0;
};

#endif // SPELLINGTABLE_H
