// SPDX-License-Identifier: MIT
#ifndef MEMORYFIGURES_H
#define MEMORYFIGURES_H

#include <QtGlobal>

#include <limits>

// Bytes in the two senses in which a process runs short of memory: the
// pages it touches (resident; bounded by the physical memory free and by a
// control group's limit) and the address space it maps, untouched
// reservations included (bounded by the address-space and data limits).
struct MemoryFigures
{
    static constexpr qint64 Unlimited = std::numeric_limits<qint64>::max();

    qint64 resident = 0;
    qint64 addressSpace = 0;
};

#endif // MEMORYFIGURES_H
