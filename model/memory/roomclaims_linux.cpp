// SPDX-License-Identifier: MIT
#include "memory/roomclaims_linux.h"

#include "memory/processroom.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// This process's resident pages and mapped address space, in pages, from
// a statm file: "size resident shared text lib data dt"; {-1, -1} where
// it cannot be read.
struct StatmPages
{
    qint64 size = -1;
    qint64 resident = -1;
};
StatmPages statmOf(const char *path)
{
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    char line[128];
    const ssize_t got = ::read(descriptor, line, sizeof line - 1);
    ::close(descriptor);
    StatmPages pages;
    if (got <= 0)
        return pages;
    line[got] = '\0';
    long long size = 0;
    long long resident = 0;
    if (std::sscanf(line, "%lld %lld", &size, &resident) == 2)
        pages = {size, resident};
    return pages;
}

// Whether a claimant has ended: it maps nothing (it waits to be reaped) or
// is gone. One that is alive but unreadable still claims.
bool hasEnded(qint32 pid, StatmPages &pages)
{
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
    errno = 0;
    pages = statmOf(path);
    return pages.size == 0 || (pages.size < 0 && (errno == ENOENT || errno == ESRCH));
}

qint64 pageBytes()
{
    static const qint64 bytes = qMax<qint64>(1, sysconf(_SC_PAGESIZE));
    return bytes;
}

// The claims' file: a generation that grows with every claim that grows,
// the ticket the next new claimant takes, and a slot a process, with its
// ticket: the lower, the older its claim.
constexpr int ClaimSlots = 128;
struct ClaimSlot
{
    qint32 pid;
    qint32 unused;
    quint64 ticket;
    qint64 resident;
};
struct ClaimsTable
{
    quint64 generation;
    quint64 nextTicket;
    ClaimSlot entries[ClaimSlots];
};

// How long a check waits for the others' lock before it goes on without:
// a process stopped while it held the lock must not stop the rest.
constexpr int LockTries = 500;
constexpr long LockPauseNanoseconds = 100000;

// The claims' file of the group this process's room was last read under,
// and the lock on it, which nests within the process. The file is made by
// the first claim and removed by the last withdrawal.
struct Claims
{
    std::recursive_mutex mutex;
    QByteArray path; // empty where no group has a limit
    int descriptor = -1;
    int depth = 0; // of ClaimsLock
    bool locked = false;
};

Claims &claims()
{
    static Claims state;
    return state;
}

// Takes the lock on the file, waiting LockTries pauses at most.
void lockFile(Claims &state)
{
    for (int tries = 0; tries < LockTries; ++tries) {
        if (flock(state.descriptor, LOCK_EX | LOCK_NB) == 0) {
            state.locked = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return;
        const timespec pause{0, LockPauseNanoseconds};
        nanosleep(&pause, nullptr);
    }
}

void closeFile(Claims &state)
{
    if (state.descriptor >= 0)
        ::close(state.descriptor);
    state.descriptor = -1;
    state.locked = false;
}

// Opens the file, made where create asks, and locks it within a
// ClaimsLock; false where there is none. A file that the last withdrawal
// removed while this process waited for its lock is left for the one now
// at the path.
bool openFile(Claims &state, bool create)
{
    for (;;) {
        if (state.descriptor < 0) {
            if (state.path.isEmpty())
                return false;
            state.descriptor =
                    ::open(state.path.constData(),
                           O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
            if (state.descriptor < 0)
                return false;
            struct stat status = {};
            if (fstat(state.descriptor, &status) != 0
                || !ProcessRoomClaims::trustsFile(status.st_uid, status.st_mode, geteuid())) {
                closeFile(state);
                return false;
            }
        }
        if (state.depth == 0 || state.locked)
            return true;
        lockFile(state);
        struct stat status = {};
        if (!state.locked || (fstat(state.descriptor, &status) == 0 && status.st_nlink > 0))
            return true;
        closeFile(state);
    }
}

// Takes the claims' file of group, the directory of the topmost group with
// a limit (none for an empty one), in place of another's; not while the
// other's is locked.
void useClaimsOf(const QString &group)
{
    Claims &state = claims();
    const std::lock_guard<std::recursive_mutex> lock(state.mutex);
    QByteArray path;
    if (!group.isEmpty()) {
        path = "/dev/shm/natterly-claims-" + QByteArray::number(uint(geteuid())) + '-'
                + QCryptographicHash::hash(group.toUtf8(), QCryptographicHash::Sha1)
                          .toHex()
                          .left(20);
    }
    if (path == state.path || state.locked)
        return;
    closeFile(state);
    state.path = path;
}

ClaimsTable readTable(int descriptor)
{
    ClaimsTable table;
    std::memset(&table, 0, sizeof table);
    const ssize_t got = pread(descriptor, &table, sizeof table, 0);
    if (got != ssize_t(sizeof table))
        std::memset(&table, 0, sizeof table);
    return table;
}

void writeTable(int descriptor, const ClaimsTable &table)
{
    const ssize_t written = pwrite(descriptor, &table, sizeof table, 0);
    Q_UNUSED(written);
}

// Goes through the other processes' claims, dropping the dead's, with
// each claim and what it has yet to touch.
template<typename Visit>
void visitOthers(Claims &state, const Visit &visit)
{
    if (!openFile(state, false))
        return;
    ClaimsTable table = readTable(state.descriptor);
    const auto self = qint32(getpid());
    bool dropped = false;
    for (ClaimSlot &slot : table.entries) {
        if (slot.pid <= 0 || slot.pid == self)
            continue;
        StatmPages pages;
        if (hasEnded(slot.pid, pages)) {
            slot = ClaimSlot{};
            dropped = true;
        } else if (pages.size > 0) {
            visit(slot, qMax<qint64>(0, slot.resident - pages.resident * pageBytes()));
        } else {
            // Alive, but unreadable: all of its claim may be to come.
            visit(slot, slot.resident);
        }
    }
    if (dropped)
        writeTable(state.descriptor, table);
}

// This process's ticket, 0 while it claims nothing.
quint64 ownTicket(Claims &state)
{
    if (!openFile(state, false))
        return 0;
    const ClaimsTable table = readTable(state.descriptor);
    const auto self = qint32(getpid());
    for (const ClaimSlot &slot : table.entries) {
        if (slot.pid == self)
            return slot.ticket;
    }
    return 0;
}
} // namespace

namespace ProcessRoomClaims {

void useGroup(const QString &group)
{
    useClaimsOf(group);
}

bool trustsFile(uint owner, uint mode, uint user)
{
    return owner == user && S_ISREG(mode) && (mode & (S_IRWXG | S_IRWXO)) == 0;
}

} // namespace ProcessRoomClaims

namespace ProcessRoom {

bool limitedByGroup()
{
    Claims &state = claims();
    const std::lock_guard<std::recursive_mutex> lock(state.mutex);
    return !state.path.isEmpty();
}

MemoryFigures ownUse()
{
    const StatmPages pages = statmOf("/proc/self/statm");
    if (pages.resident < 0)
        return {};
    return {pages.resident * pageBytes(), pages.size * pageBytes()};
}

ClaimsLock::ClaimsLock()
{
    Claims &state = claims();
    state.mutex.lock();
    ++state.depth;
}

ClaimsLock::~ClaimsLock()
{
    Claims &state = claims();
    if (--state.depth == 0 && state.locked) {
        flock(state.descriptor, LOCK_UN);
        state.locked = false;
    }
    state.mutex.unlock();
}

qint64 othersOutstanding()
{
    const ClaimsLock lock;
    qint64 outstanding = 0;
    visitOthers(claims(), [&](const ClaimSlot &, qint64 toCome) { outstanding += toCome; });
    return outstanding;
}

qint64 olderClaims()
{
    const ClaimsLock lock;
    Claims &state = claims();
    const quint64 ticket = ownTicket(state);
    qint64 older = 0;
    visitOthers(state, [&](const ClaimSlot &slot, qint64) {
        if (ticket == 0 || slot.ticket < ticket)
            older += slot.resident;
    });
    return older;
}

quint64 claimsGeneration()
{
    const ClaimsLock lock;
    Claims &state = claims();
    quint64 generation = 0;
    if (openFile(state, false)
        && pread(state.descriptor, &generation, sizeof generation, 0) != sizeof generation)
        generation = 0;
    return generation;
}

void claim(qint64 resident)
{
    const ClaimsLock lock;
    Claims &state = claims();
    if (!openFile(state, true))
        return;
    ClaimsTable table = readTable(state.descriptor);
    const auto self = qint32(getpid());
    ClaimSlot *own = nullptr;
    for (ClaimSlot &slot : table.entries) {
        if (slot.pid == self) {
            own = &slot;
            break;
        }
        if (!own && slot.pid <= 0)
            own = &slot;
    }
    if (!own)
        return;
    if (own->pid != self) {
        *own = ClaimSlot{self, 0, ++table.nextTicket, 0};
    }
    if (own->resident < resident)
        ++table.generation;
    own->resident = resident;
    writeTable(state.descriptor, table);
}

void withdrawClaim()
{
    const ClaimsLock lock;
    Claims &state = claims();
    if (!openFile(state, false))
        return;
    ClaimsTable table = readTable(state.descriptor);
    const auto self = qint32(getpid());
    bool others = false;
    for (ClaimSlot &slot : table.entries) {
        if (slot.pid == self) {
            slot = ClaimSlot{};
        } else if (slot.pid > 0) {
            // An ended process's claim goes with the last live one's.
            StatmPages pages;
            if (hasEnded(slot.pid, pages))
                slot = ClaimSlot{};
            else
                others = true;
        }
    }
    if (others || !state.locked) {
        writeTable(state.descriptor, table);
        return;
    }
    // The last claim: the file goes, and with it the lock.
    ::unlink(state.path.constData());
    closeFile(state);
}

} // namespace ProcessRoom
