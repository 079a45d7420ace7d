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
// What the process holds follows the list of uses in the same way; without
// one, the process is alone under its limits: in each sense, it holds what
// the room lost since its first figure that was not unlimited.
class ScriptedRoom
{
public:
    explicit ScriptedRoom(QVector<MemoryFigures> rooms, int throwAtCall = 0,
                          QVector<MemoryFigures> uses = {})
        : m_rooms(std::move(rooms))
        , m_uses(std::move(uses))
        , m_throwAtCall(throwAtCall)
    {
        MemoryBudget::setRoomFunction([this] {
            ++m_calls;
            if (m_calls == m_throwAtCall)
                throw std::bad_alloc();
            return m_rooms.at(qMin(m_calls, int(m_rooms.size())) - 1);
        });
        MemoryBudget::setOwnUseFunction([this] {
            ++m_useCalls;
            if (!m_uses.isEmpty())
                return m_uses.at(qMin(m_useCalls, int(m_uses.size())) - 1);
            const int now = qBound(1, m_calls, int(m_rooms.size())) - 1;
            return MemoryFigures{lost(&MemoryFigures::resident, now),
                                 lost(&MemoryFigures::addressSpace, now)};
        });
    }
    ~ScriptedRoom()
    {
        MemoryBudget::setRoomFunction({});
        MemoryBudget::setOwnUseFunction({});
    }
    ScriptedRoom(const ScriptedRoom &) = delete;
    ScriptedRoom &operator=(const ScriptedRoom &) = delete;

    int calls() const { return m_calls; }

    static MemoryFigures unlimited()
    {
        return {MemoryFigures::Unlimited, MemoryFigures::Unlimited};
    }

private:
    qint64 lost(qint64 MemoryFigures::*sense, int now) const
    {
        for (int call = 0; call <= now; ++call) {
            const qint64 first = m_rooms.at(call).*sense;
            if (first != MemoryFigures::Unlimited)
                return qMax<qint64>(0, first - m_rooms.at(now).*sense);
        }
        return 0;
    }

    QVector<MemoryFigures> m_rooms;
    QVector<MemoryFigures> m_uses;
    int m_throwAtCall;
    int m_calls = 0;
    int m_useCalls = 0;
};

#endif // SCRIPTEDROOM_H
