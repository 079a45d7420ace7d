// SPDX-License-Identifier: MIT
#ifndef SCRIPTEDROOM_H
#define SCRIPTEDROOM_H

#include "memory/memorybudget.h"

#include <QVector>

#include <new>

// Answers the memory room asks with a fixed list of figures for as long as
// it lives, the last one again once the list is used up, and counts the
// calls. With throwAtCall set, that call throws std::bad_alloc instead, as
// an allocation at that point of a run would.
class ScriptedRoom
{
public:
    explicit ScriptedRoom(QVector<MemoryFigures> rooms, int throwAtCall = 0)
        : m_rooms(std::move(rooms))
        , m_throwAtCall(throwAtCall)
    {
        MemoryBudget::setRoomFunction([this] {
            ++m_calls;
            if (m_calls == m_throwAtCall)
                throw std::bad_alloc();
            return m_rooms.at(qMin(m_calls, int(m_rooms.size())) - 1);
        });
    }
    ~ScriptedRoom() { MemoryBudget::setRoomFunction({}); }
    ScriptedRoom(const ScriptedRoom &) = delete;
    ScriptedRoom &operator=(const ScriptedRoom &) = delete;

    int calls() const { return m_calls; }

    static MemoryFigures unlimited()
    {
        return {MemoryFigures::Unlimited, MemoryFigures::Unlimited};
    }

private:
    QVector<MemoryFigures> m_rooms;
    int m_throwAtCall;
    int m_calls = 0;
};

#endif // SCRIPTEDROOM_H
