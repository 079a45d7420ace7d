// SPDX-License-Identifier: MIT
#ifndef RUNHASHTABLE_H
#define RUNHASHTABLE_H

#include <QtGlobal>

#include <vector>

// Finds a run's number from its hash, by open addressing with linear
// probing. The table keeps only (hash, number) pairs; whether a candidate
// with an equal hash really is the run asked for is the caller's test, so
// runs whose hashes are equal stay apart. Invariants: the number of slots
// is a power of two, at least twice the number of entries, so every probe
// ends at an empty slot; a number is stored at most once.
class RunHashTable
{
public:
    static constexpr int NotFound = -1;

    // The number of the entry with this hash for which isRun(number) holds.
    template<typename IsRun>
    int find(quint32 hash, IsRun isRun) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t index = hash & mask; m_slots[index].number != NotFound;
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

    int size() const
    {
        return m_size;
    }
    // Past the size of a core's cache, where fetching slots ahead pays.
    bool isLarge() const
    {
        return m_slots.size() * sizeof(Slot) > size_t(256) * 1024;
    }

private:
    // The hash sits beside the number so that most probes touch one line.
    struct Slot
    {
        quint32 hash = 0;
        int number = NotFound;
    };

    void place(const Slot &slot);

    std::vector<Slot> m_slots = std::vector<Slot>(1024);
    int m_size = 0;
};

#endif // RUNHASHTABLE_H
