// SPDX-License-Identifier: MIT
#ifndef SCRIPTEDDRAWS_H
#define SCRIPTEDDRAWS_H

#include "drawsourceguard.h"

#include <QVector>

// Hands out a fixed list of draws for as long as it lives and counts what
// was taken. Past the end of the list it keeps answering 0 and notes the
// overrun, so a test can tell "too many draws" from "wrong draws".
class ScriptedDraws
{
public:
    explicit ScriptedDraws(QVector<int> draws)
        : m_draws(std::move(draws))
        , m_guard([this] {
            if (m_taken < m_draws.size())
                return m_draws.at(m_taken++);
            ++m_taken;
            m_overrun = true;
            return 0;
        })
    {
    }
    ScriptedDraws(const ScriptedDraws &) = delete;
    ScriptedDraws &operator=(const ScriptedDraws &) = delete;

    int taken() const { return m_taken; }
    bool overrun() const { return m_overrun; }

private:
    QVector<int> m_draws;
    int m_taken = 0;
    bool m_overrun = false;
    DrawSourceGuard m_guard; // last: installed once the counters above exist
};

#endif // SCRIPTEDDRAWS_H
