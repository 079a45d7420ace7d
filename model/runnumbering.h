// SPDX-License-Identifier: MIT
#ifndef RUNNUMBERING_H
#define RUNNUMBERING_H

#include <QChar>

#include <vector>

// Numbers distinct runs of UTF-16 code units, 0, 1, 2, ... in the order
// they are added, and finds a run's number again through an open-addressing
// hash table. A run is remembered by a pointer to its units, which must
// stay valid and unchanged while the numbering is used.
class RunNumbering
{
public:
    static constexpr int NotFound = -1;

    static quint32 hash(const QChar *units, int count);

    // The number of the run, or NotFound; hash is hash(units, count).
    int find(const QChar *units, int count, quint32 hash) const;

    // Numbers a run that find() did not know.
    int add(const QChar *units, int count, quint32 hash);

    const QChar *units(int number) const { return m_runs[size_t(number)].units; }
    int size() const { return int(m_runs.size()); }

private:
    struct Run
    {
        const QChar *units;
        int count;
    };

    // The hash sits beside the number so that most probes touch one line.
    struct Slot
    {
        quint32 hash = 0;
        int number = NotFound;
    };

    void place(const Slot &slot);

    std::vector<Run> m_runs;
    std::vector<Slot> m_slots = std::vector<Slot>(16);
};

#endif // RUNNUMBERING_H
