// SPDX-License-Identifier: MIT
#ifndef RUNHASHTABLE_H
#define RUNHASHTABLE_H

#include <QtGlobal>

#include <vector>

// Finds a run's number from its hash, by open addressing with linear
// probing. The table keeps only (hash, number) pairs; whether a candidate
// with an equal hash really is the run asked for is the caller's test, so
// runs whose hashes are equal stay apart.
//
// Invariants:
// 1. The number of slots is FirstSlots doubled zero or more times, at
//    least twice the number of entries (slotsFor(), or more where
//    reserve() took them), so every probe ends at an empty slot.
// 2. A number is stored at most once, and none is negative.
// 3. An entry sits at the first slot from its hash's own onwards, in
//    probing order, that is not taken by an entry placed before it: no
//    empty slot lies between its hash's slot and its own.
class RunHashTable
{
public:
    // What find() returns when no entry is the run asked for.
    static constexpr int NotFound = -1;

    // The slots a table starts with, and doubles from as it fills; what a
    // slot takes. The memory estimates are made from these.
    static constexpr qint64 FirstSlots = 1024;
    static constexpr qint64 SlotBytes = 8;
    // The slots a table holds once it holds entries numbers.
    static constexpr qint64 slotsFor(qint64 entries)
    {
        qint64 slotCount = FirstSlots;
        while (slotCount < 2 * entries)
            slotCount *= 2;
        return slotCount;
    }

    // How far ahead of its lookups a loop hashes the positions to come:
    // a lookup's three dependent reads (slot, entry, units) are fetched in
    // stages, the slot this many positions ahead, the entry it names half
    // as many, the entry's units a quarter, so that each fetch lands
    // while the loop goes on.
    static constexpr int Lookahead = 16;

    // The number of the entry with this hash for which isRun(number) holds.
    template<typename IsRun>
    int find(quint32 hash, IsRun isRun) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t index = hash & mask; m_slots[index].number != Slot::Empty;
             index = (index + 1) & mask) {
            const Slot &slot = m_slots[index];
            if (slot.hash == hash && isRun(slot.number))
                return slot.number;
        }
        return NotFound;
    }

    // Starts fetching the slot where find(hash) begins, for a find soon.
    void prefetch(quint32 hash) const
    {
#if defined(__GNUC__)
        __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
#else
        Q_UNUSED(hash);
#endif
    }

    // Adds a run that find() does not know.
    void insert(quint32 hash, int number);

    // Whether the next insert() doubles the slots.
    bool isFull() const
    {
        return 2 * (size_t(m_size) + 1) > m_slots.size();
    }
    // Takes the slots for entries at once, where the table would otherwise
    // double its way there: each doubling moves every entry and touches a
    // new block of slots.
    void reserve(qint64 entries);

    int size() const
    {
        return m_size;
    }
    // Past the size of a core's cache, where fetching slots ahead pays.
    bool isLarge() const
    {
        return m_slots.size() * sizeof(Slot) > size_t(256) * 1024;
    }

    bool invariantsHold() const;

private:
    // The hash sits beside the number so that most probes touch one line.
    struct Slot
    {
        // The number of a slot that holds no entry.
        static constexpr int Empty = -1;
        quint32 hash = 0;
        int number = Empty;
    };
    static_assert(sizeof(Slot) == SlotBytes, "the memory estimates count 8 bytes a slot");

    void place(const Slot &slot);
    // Moves the entries into slotCount slots, a power of two above the
    // slots now, checked against the room first.
    void growTo(qint64 slotCount);

    std::vector<Slot> m_slots = std::vector<Slot>(size_t(FirstSlots));
    int m_size = 0;
};

#endif // RUNHASHTABLE_H
