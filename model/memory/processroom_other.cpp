// SPDX-License-Identifier: MIT
// Systems whose limits the model does not read: only std::bad_alloc tells.
#include "memory/processroom.h"

#include <mutex>

namespace {

// No claims here, but the lock still orders the process's own checks.
std::recursive_mutex &claimsMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace

namespace ProcessRoom {

ResourceLimits currentLimits()
{
    return {};
}

MemoryFigures read(const QString &, const ResourceLimits &)
{
    return {MemoryFigures::Unlimited, MemoryFigures::Unlimited};
}

MemoryFigures current()
{
    return read(QString(), currentLimits());
}

void releaseFreedHeap() { }

qint64 freeHeapBytes()
{
    return 0;
}

bool limitedByGroup()
{
    return false;
}

MemoryFigures ownUse()
{
    return {};
}

ClaimsLock::ClaimsLock()
{
    claimsMutex().lock();
}

ClaimsLock::~ClaimsLock()
{
    claimsMutex().unlock();
}

qint64 othersOutstanding()
{
    return 0;
}

qint64 olderClaims()
{
    return 0;
}

quint64 claimsGeneration()
{
    return 0;
}

void claim(qint64) { }

void withdrawClaim() { }

} // namespace ProcessRoom
