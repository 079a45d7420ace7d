// SPDX-License-Identifier: MIT
#include "unbreakablemark.h"

#include <utility>

// Each mark counts itself in and out of the shared number, which its own pointer keeps alive even
// after the watcher is gone.
UnbreakableMark::UnbreakableMark(std::shared_ptr<int> markCount)
    : m_markCount(std::move(markCount))
{
    ++*m_markCount;
}

UnbreakableMark::~UnbreakableMark()
{
    --*m_markCount;
    Q_ASSERT(*m_markCount >= 0);
}
