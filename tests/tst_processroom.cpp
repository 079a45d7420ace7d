// SPDX-License-Identifier: MIT
// The room read from a tree of fake /proc and /sys files: control groups
// of both versions, nested and limited in turn, the physical memory
// available and the resource limits; and the claims that runs in one
// group share.
#include "memory/processroom.h"

#if defined(Q_OS_LINUX)
#include "memory/roomclaims_linux.h"

#include <cerrno>
#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QtTest>

namespace {

// Each row of read_data() becomes a small file tree in a temporary directory, which
// ProcessRoom::read() takes as its root, and both figures it returns must match the row exactly.
// Two more tests use the running process: one asks for no more than a plausible lower bound, the
// other forks a child so that two runs hold claims at once. The rule for accepting a claims file
// is tested on bare numbers for owner and mode. Off Linux the test functions skip themselves.
constexpr qint64 Unlimited = MemoryFigures::Unlimited;
// Widened before the shift so that products with it are computed in 64 bits and come out as
// qint64, the type the columns need: QtTest refuses a streamed value whose type differs from its
// column's.
constexpr qint64 MB = qint64(1) << 20;

// The mount table lines of this machine's kind: v1 hierarchies under
// /sys/fs/cgroup, v2's unified one beside them or at the top.
const QByteArray VersionOneMount =
        "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
// The fourth field is the mounted root within the hierarchy, the fifth the mount point; the file
// system type follows the lone dash. A v1 line names its controller among the last options, a v2
// line has none to name.
const QByteArray VersionTwoMount =
        "42 32 0:39 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
// A v1 hierarchy without the memory controller. Placed ahead of the memory mount in one row, it
// catches a reader that settles for the first cgroup line.
const QByteArray CpuMount = "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n";

// A byte count in decimal digits, as the control group files hold it: megabytes(100) gives
// 104857600. It ends without a newline, whereas "max\n" has one, so the rows cover both endings.
QByteArray megabytes(qint64 count)
{
    return QByteArray::number(count * MB);
}

#if defined(Q_OS_LINUX)
// A child process that waits to be killed: ended and reaped by end(), or
// at the latest as the guard goes, so that a failed check between fork()
// and end() leaves no process behind.
class ChildGuard
{
public:
    // The pid must be a direct child of this process, since waitpid() can reap no other.
    explicit ChildGuard(pid_t child)
        : m_child(child)
    {
    }
    // Does nothing after an explicit end(), which has set the pid to 0.
    ~ChildGuard() { end(); }
    // Two guards on one pid would signal it twice, the second time perhaps after the system had
    // given the number to another process.
    ChildGuard(const ChildGuard &) = delete;
    ChildGuard &operator=(const ChildGuard &) = delete;

    // Kills and reaps the child; whether it was reaped now.
    bool end()
    {
        // Covers a guard already ended, and keeps kill() from pids with a wider meaning: 0 signals
        // the caller's whole process group, -1 every process it may signal.
        if (m_child <= 0)
            return false;
        ::kill(m_child, SIGKILL);
        int status = 0;
        // SIGKILL cannot be caught or ignored, so the wait ends. Without it the child would remain
        // a zombie, whose pid still exists for kill(), and could pass for a live run.
        const bool reaped = waitpid(m_child, &status, 0) == m_child;
        // Cleared even when the wait failed, so that no later call signals this number again.
        m_child = 0;
        return reaped;
    }

private:
    pid_t m_child;
};
#endif

} // namespace

// QtTest runs the slots in the order of their declaration and calls a slot ending in _data
// beforehand, to supply the rows of the test it is named after.
class TestProcessRoom : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheClaimsOfLiveRuns();
    void read_data();
    void read();
    void readsTheSystem();
    void trustsOnlyItsOwnClaims_data();
    void trustsOnlyItsOwnClaims();
};

// The two limits are input and the last two columns the expected result, all in bytes, with
// Unlimited where nothing bounds. Where several bounds apply, the row expects the tightest.
void TestProcessRoom::read_data()
{
    // files: path and content in turn, below the fake root.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<qint64>("addressLimit");
    QTest::addColumn<qint64>("dataLimit");
    QTest::addColumn<qint64>("resident");
    QTest::addColumn<qint64>("addressSpace");

    const QString meminfo = QStringLiteral("/proc/meminfo");
    const QString cgroup = QStringLiteral("/proc/self/cgroup");
    const QString mountinfo = QStringLiteral("/proc/self/mountinfo");
    // 1048576 kB are 1024 MB, the resident figure wherever physical memory is what bounds.
    // MemTotal differs, so taking the wrong line would show.
    const QString available = QStringLiteral("MemTotal: 8000000 kB\nMemAvailable: 1048576 kB\n");
    const QString v1 = QStringLiteral("/sys/fs/cgroup/memory");
    const QString v2 = QStringLiteral("/sys/fs/cgroup");

    // Missing files must read as no bound, not as no room.
    QTest::newRow("nothing to read")
            << QStringList() << Unlimited << Unlimited << Unlimited << Unlimited;
    QTest::newRow("only physical memory")
            << QStringList{meminfo, available} << Unlimited << Unlimited << 1024 * MB << Unlimited;
    // 100 - 60 + 10 = 50 MB. The v1 figure is total_inactive_file, which includes the groups
    // below; the 7 of plain inactive_file must not be taken for it. The memory mount stands second
    // in its table here.
    QTest::newRow("v1 group, inactive cache is room")
            << QStringList{meminfo,
                           available,
                           mountinfo,
                           CpuMount + VersionOneMount,
                           cgroup,
                           "4:memory:/a/b\n1:cpu:/\n0::/\n",
                           v1 + "/a/b/memory.limit_in_bytes",
                           megabytes(100),
                           v1 + "/a/b/memory.usage_in_bytes",
                           megabytes(60),
                           v1 + "/a/b/memory.stat",
                           "cache 1\ninactive_file 7\ntotal_inactive_file " + megabytes(10) + "\n"}
            << Unlimited << Unlimited << 50 * MB << Unlimited;
    // The group itself has 100 - 60 = 40 MB left, its parent 70 - 65 = 5 MB. Without a memory.stat
    // no cache is added to either.
    QTest::newRow("v1 parent group tighter") << QStringList{meminfo,
                                                            available,
                                                            mountinfo,
                                                            VersionOneMount,
                                                            cgroup,
                                                            "4:memory:/a/b\n",
                                                            v1 + "/a/b/memory.limit_in_bytes",
                                                            megabytes(100),
                                                            v1 + "/a/b/memory.usage_in_bytes",
                                                            megabytes(60),
                                                            v1 + "/a/memory.limit_in_bytes",
                                                            megabytes(70),
                                                            v1 + "/a/memory.usage_in_bytes",
                                                            megabytes(65)}
                                             << Unlimited << Unlimited << 5 * MB << Unlimited;
    // This number, 2^63 less 4096, is how v1 writes "no limit", so the 1024 MB of physical memory
    // remain as the bound. The top group has no usage file, which must not turn into a bound
    // either.
    QTest::newRow("v1 no limit") << QStringList{meminfo,
                                                available,
                                                mountinfo,
                                                VersionOneMount,
                                                cgroup,
                                                "4:memory:/a\n",
                                                v1 + "/a/memory.limit_in_bytes",
                                                "9223372036854771712\n",
                                                v1 + "/a/memory.usage_in_bytes",
                                                megabytes(60),
                                                v1 + "/memory.limit_in_bytes",
                                                "9223372036854771712\n"}
                                 << Unlimited << Unlimited << 1024 * MB << Unlimited;
    // 10 - 11 MB would be negative; the room stops at 0. With no meminfo in the tree, the 0 can
    // come from the group alone.
    QTest::newRow("v1 usage past the limit") << QStringList{mountinfo,
                                                            VersionOneMount,
                                                            cgroup,
                                                            "4:memory:/a\n",
                                                            v1 + "/a/memory.limit_in_bytes",
                                                            megabytes(10),
                                                            v1 + "/a/memory.usage_in_bytes",
                                                            megabytes(11)}
                                             << Unlimited << Unlimited << qint64(0) << Unlimited;
    // The mount's root equals the process's group, so nothing of the path is left over and the
    // files lie directly in the mount point: 300 - 100 = 200 MB.
    QTest::newRow("v1 container sees its own group at the top")
            << QStringList{mountinfo,
                           QStringLiteral("36 32 0:33 /docker/c1 /sys/fs/cgroup/memory rw - "
                                          "cgroup cgroup rw,memory\n"),
                           cgroup,
                           "4:memory:/docker/c1\n",
                           v1 + "/memory.limit_in_bytes",
                           megabytes(300),
                           v1 + "/memory.usage_in_bytes",
                           megabytes(100)}
            << Unlimited << Unlimited << 200 * MB << Unlimited;
    // The process in a group below the container's: the path from the
    // container's group down, not from the top of the hierarchy.
    QTest::newRow("v1 container, the process in a group below its own")
            << QStringList{mountinfo,
                           QStringLiteral("36 32 0:33 /docker/c1 /sys/fs/cgroup/memory rw - "
                                          "cgroup cgroup rw,memory\n"),
                           cgroup,
                           "4:memory:/docker/c1/app\n",
                           v1 + "/memory.limit_in_bytes",
                           megabytes(300),
                           v1 + "/memory.usage_in_bytes",
                           megabytes(20),
                           v1 + "/app/memory.limit_in_bytes",
                           megabytes(100),
                           v1 + "/app/memory.usage_in_bytes",
                           megabytes(10)}
            << Unlimited << Unlimited << 90 * MB << Unlimited;
    // The mount table writes a blank as the octal escape \040. Unless it is decoded, the directory
    // "mem ory" is not found and the row's 30 - 20 = 10 MB are missed.
    QTest::newRow("v1 mounted with a blank in its path")
            << QStringList{mountinfo,
                           QStringLiteral("36 32 0:33 / /sys/fs/cgroup/mem\\040ory rw - "
                                          "cgroup cgroup rw,memory\n"),
                           cgroup,
                           "4:memory:/a\n",
                           "/sys/fs/cgroup/mem ory/a/memory.limit_in_bytes",
                           megabytes(30),
                           "/sys/fs/cgroup/mem ory/a/memory.usage_in_bytes",
                           megabytes(20)}
            << Unlimited << Unlimited << 10 * MB << Unlimited;
    // 200 - 50 + 4 = 154 MB, the cache taken from inactive_file, the name v2 uses. The parent's
    // "max" sets no bound.
    QTest::newRow("v2 memory.max") << QStringList{meminfo,
                                                  available,
                                                  mountinfo,
                                                  VersionTwoMount,
                                                  cgroup,
                                                  "0::/user.slice/app\n",
                                                  v2 + "/user.slice/app/memory.max",
                                                  megabytes(200),
                                                  v2 + "/user.slice/app/memory.current",
                                                  megabytes(50),
                                                  v2 + "/user.slice/app/memory.stat",
                                                  "anon 1\ninactive_file " + megabytes(4) + "\n",
                                                  v2 + "/user.slice/memory.max",
                                                  "max\n"}
                                   << Unlimited << Unlimited << 154 * MB << Unlimited;
    // memory.high counts as a limit like memory.max: 100 - 50 = 50 MB, although memory.max says
    // there is none.
    QTest::newRow("v2 memory.high below memory.max")
            << QStringList{mountinfo,
                           VersionTwoMount,
                           cgroup,
                           "0::/app\n",
                           v2 + "/app/memory.max",
                           "max\n",
                           v2 + "/app/memory.high",
                           megabytes(100),
                           v2 + "/app/memory.current",
                           megabytes(50)}
            << Unlimited << Unlimited << 50 * MB << Unlimited;
    // From the process's group upwards 490, 380 and 10 MB are left. Each level sets its limit
    // against its own usage, and the walk must not stop at the first limit it finds.
    QTest::newRow("v2 nested, the grandparent tightest")
            << QStringList{mountinfo,
                           VersionTwoMount,
                           cgroup,
                           "0::/a/b/c\n",
                           v2 + "/a/b/c/memory.max",
                           megabytes(500),
                           v2 + "/a/b/c/memory.current",
                           megabytes(10),
                           v2 + "/a/b/memory.high",
                           megabytes(400),
                           v2 + "/a/b/memory.current",
                           megabytes(20),
                           v2 + "/a/memory.max",
                           megabytes(100),
                           v2 + "/a/memory.current",
                           megabytes(90)}
            << Unlimited << Unlimited << 10 * MB << Unlimited;
    // A usage figure without a limit beside it must not bound anything.
    QTest::newRow("v2 unlimited, physical memory bounds")
            << QStringList{meminfo,
                           available,
                           mountinfo,
                           VersionTwoMount,
                           cgroup,
                           "0::/a\n",
                           v2 + "/a/memory.max",
                           "max\n",
                           v2 + "/a/memory.high",
                           "max\n",
                           v2 + "/a/memory.current",
                           megabytes(10)}
            << Unlimited << Unlimited << 1024 * MB << Unlimited;
    // The unified hierarchy is mounted and listed for the process but holds no memory files; it
    // must not hide the v1 group's 64 - 32 = 32 MB.
    QTest::newRow("hybrid: v1 memory, unified v2 without it")
            << QStringList{mountinfo,
                           VersionOneMount
                                   + "42 32 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 "
                                     "rw\n",
                           cgroup,
                           "4:memory:/p\n0::/\n",
                           v1 + "/p/memory.limit_in_bytes",
                           megabytes(64),
                           v1 + "/p/memory.usage_in_bytes",
                           megabytes(32)}
            << Unlimited << Unlimited << 32 * MB << Unlimited;
    // In use are 100 MB of address space and 50 MB of data. VmPeak comes first with a tiny value,
    // so that mistaking it for VmSize would show.
    const QString status = QStringLiteral("VmPeak: 9 kB\nVmSize: 102400 kB\nVmData: 51200 kB\n");
    // 1024 - 100 = 924 MB. The resident figure stays unlimited, as these limits bear on address
    // space alone.
    QTest::newRow("address-space limit less VmSize")
            << QStringList{QStringLiteral("/proc/self/status"), status} << 1024 * MB << Unlimited
            << Unlimited << 924 * MB;
    // The address-space limit leaves 924 MB, the data limit 200 - 50 = 150 MB, and the smaller one
    // counts.
    QTest::newRow("data limit less VmData, tighter")
            << QStringList{QStringLiteral("/proc/self/status"), status} << 1024 * MB << 200 * MB
            << Unlimited << 150 * MB;
    // 50 - 100 MB is below nothing and becomes 0, as with a group past its limit.
    QTest::newRow("address space used up")
            << QStringList{QStringLiteral("/proc/self/status"), status} << 50 * MB << Unlimited
            << Unlimited << qint64(0);
}

void TestProcessRoom::read()
{
#if !defined(Q_OS_LINUX)
    QSKIP("the room is read on Linux only");
#else
    QFETCH(QStringList, files);
    QFETCH(qint64, addressLimit);
    QFETCH(qint64, dataLimit);
    QFETCH(qint64, resident);
    QFETCH(qint64, addressSpace);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Steps over pairs; each path starts with a slash, so joining it to the root needs no
    // separator.
    for (int i = 0; i + 1 < files.size(); i += 2) {
        const QString path = root.path() + files.at(i);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // Scoped to one pass of the loop: its destructor closes the file and so flushes the
        // content before read() opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(files.at(i + 1).toUtf8());
    }
    // The limits are handed in, address space first and data second, so that the limits set on the
    // test's own process cannot alter a row.
    const MemoryFigures room = ProcessRoom::read(root.path(), {addressLimit, dataLimit});
    QCOMPARE(room.resident, resident);
    QCOMPARE(room.addressSpace, addressSpace);
#endif
}

void TestProcessRoom::readsTheSystem()
{
#if !defined(Q_OS_LINUX)
    QSKIP("the room is read on Linux only");
#else
    // Whatever bounds this process, a test machine has more than 64 MB to
    // spare and no less than nothing.
    const MemoryFigures room = ProcessRoom::current();
    QVERIFY2(room.resident > 64 * MB, qPrintable(QString::number(room.resident)));
    QVERIFY(room.addressSpace > 64 * MB);
#endif
}

// The child claims and then sleeps, while this process counts the claims of others three times:
// with the child alone, after its own claim has come and gone, and after the child's end.
void TestProcessRoom::keepsTheClaimsOfLiveRuns()
{
#if !defined(Q_OS_LINUX)
    QSKIP("runs claim on Linux only");
#else
    // A group of its own, so that no other run's claims meet these.
    ProcessRoomClaims::useGroup(QStringLiteral("/tst_processroom-%1").arg(getpid()));
    constexpr qint64 Claimed = qint64(100) << 20;
    // The pipe orders the two processes: the child writes its byte only after claiming, and the
    // parent counts nothing before it has read that byte.
    int ready[2];
    QCOMPARE(pipe(ready), 0);
    // Forked after the group was set, so the child inherits it and both claim in the same place.
    const pid_t child = fork();
    // Has to precede the guard and the child's branch, as a failed fork() returns -1.
    QVERIFY(child >= 0);
    if (child == 0) {
        // Measured in the child itself: the claim lies 100 MB above what it already holds, and
        // that excess is what should be outstanding.
        ProcessRoom::claim(ProcessRoom::ownUse().resident + Claimed);
        const char byte = 1;
        // The child leaves through _exit() only. Returning would run the remaining tests a second
        // time, and exit() would flush the output buffers copied from the parent.
        if (::write(ready[1], &byte, 1) != 1)
            _exit(1);
        // Keeps the child, and with it its claim, alive until the guard kills it.
        pause();
        _exit(0);
    }
    ChildGuard guard(child);
    char byte = 0;
    QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
    ::close(ready[0]);
    ::close(ready[1]);
    const qint64 before = ProcessRoom::othersOutstanding();
    // This process's claim comes and goes while the other still runs; a
    // failure left over in errno from earlier calls must not make the
    // other look ended.
    ProcessRoom::claim(ProcessRoom::ownUse().resident + Claimed);
    // Planted on purpose just before the withdrawal, the first call that could misread it.
    errno = ENOENT;
    ProcessRoom::withdrawClaim();
    const qint64 after = ProcessRoom::othersOutstanding();
    QVERIFY(guard.end());
    // The other's claim is dropped once it has ended.
    const qint64 ended = ProcessRoom::othersOutstanding();
    // The last claim's withdrawal takes the file with it.
    ProcessRoom::claim(1);
    ProcessRoom::withdrawClaim();
    ProcessRoomClaims::useGroup(QString());
    // Checked only now, so that a wrong figure cannot skip the withdrawal and the group's reset
    // above. Half of the claim is enough, since the child's own use may have grown meanwhile.
    QVERIFY2(before > Claimed / 2, qPrintable(QString::number(before)));
    // Exact equality is fair here: the child sleeps in pause() between the two counts.
    QCOMPARE(after, before);
    QCOMPARE(ended, qint64(0));
#endif
}

void TestProcessRoom::trustsOnlyItsOwnClaims_data()
{
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("trusted");
#if defined(Q_OS_LINUX)
    // Must equal the user id that trustsOnlyItsOwnClaims() passes as its third argument.
    constexpr uint User = 1000;
    // The mode carries the file type bits beside the permissions, as st_mode does. Being a uint,
    // it also makes each File | 0600 a uint, as the column requires.
    constexpr uint File = S_IFREG;
    QTest::newRow("own, private") << User << (File | 0600) << true;
    QTest::newRow("own, read only") << User << (File | 0400) << true;
    QTest::newRow("own, written by all") << User << (File | 0666) << false;
    // A single bit for group or others is enough to refuse, even one that only permits reading.
    QTest::newRow("own, read by its group") << User << (File | 0640) << false;
    QTest::newRow("own, read by others") << User << (File | 0604) << false;
    // The sum binds tighter than the shift operator, so 1001 is streamed.
    QTest::newRow("another user's, private") << User + 1 << (File | 0600) << false;
    // Root's files get no exception; the owner has to be the very user who asks.
    QTest::newRow("root's, for a user") << 0u << (File | 0600) << false;
    // Private and of the right owner, but not a regular file. The cast is needed because the two
    // constants combine to an int.
    QTest::newRow("own directory") << User << uint(S_IFDIR | 0700) << false;
    QTest::newRow("own FIFO") << User << uint(S_IFIFO | 0600) << false;
#endif
}

void TestProcessRoom::trustsOnlyItsOwnClaims()
{
#if !defined(Q_OS_LINUX)
    QSKIP("runs claim on Linux only");
#else
    QFETCH(uint, owner);
    QFETCH(uint, mode);
    QFETCH(bool, trusted);
    // Takes numbers instead of a path, so files of root or of another user can be tested without
    // the rights to create them.
    QCOMPARE(ProcessRoomClaims::trustsFile(owner, mode, 1000), trusted);
#endif
}

// Creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestProcessRoom)
#include "tst_processroom.moc"
