// SPDX-License-Identifier: MIT
// The fill on the heap as the front ends set it: a table large enough that
// its heap grows in steps on huge pages, and a small one that grows as
// glibc's defaults have it, each equal to the plain reference's; and the
// fill's phase as a long build reports it; the pages of a growing table's
// heap faulted in ahead of it, and a freed table's pages kept for the
// next one.
#include "addresssanitizer.h"
#include "memory/heapsettings.h"
#include "referencemodel.h"
#include "tabledescription.h"
#include "testtexts.h"
#include "threads/buildprogress.h"
#include "walk/sequenceruns.h"

#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

// glibc's own heap, which a sanitizer's allocator replaces.
#if defined(__SANITIZE_THREAD__)
#define NATTERLY_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NATTERLY_SANITIZER_HEAP 1
#endif
#endif
#if defined(NATTERLY_ASAN)
#define NATTERLY_SANITIZER_HEAP 1
#endif
#if defined(__GLIBC__) && defined(Q_OS_LINUX) && !defined(NATTERLY_SANITIZER_HEAP)
#define HEAP_OF_GLIBC 1
#include <sys/mman.h>
#include <unistd.h>
#endif

class TestHeapSettings : public QObject
{
    Q_OBJECT

private slots:
    // Once for the process, as each front end's main does: no call takes
    // the settings back.
    void initTestCase() { HeapSettings::forFrontEnd(); }
    void fillOnFrontEndHeap_data();
    void fillOnFrontEndHeap();
    void fillReportsItsPhase();
    void faultsInTheGrownHeap();
    void keepsFreedPages();
};

namespace {

// Blocks of the heap, each larger than a page and smaller than the size
// from which blocks are mapped on their own.
constexpr size_t BlockBytes = size_t(64) << 10;

#if defined(HEAP_OF_GLIBC)
// Takes blocks until the heap grows: what the tests before left free
// among their blocks is then taken, and new blocks come from its top.
std::vector<std::unique_ptr<char[]>> fillHoles()
{
    std::vector<std::unique_ptr<char[]>> taken;
    const void *end = sbrk(0);
    while (sbrk(0) == end && taken.size() < 1 << 14)
        taken.emplace_back(new char[BlockBytes]);
    return taken;
}

// Whether the page in the middle of each block, which neither the test
// nor the heap's own bookkeeping touched, is in memory.
bool middlesResident(const std::vector<char *> &blocks)
{
    const auto pageBytes = size_t(sysconf(_SC_PAGESIZE));
    for (char *block : blocks) {
        char *middle = block + BlockBytes / 2;
        middle -= uintptr_t(middle) % pageBytes;
        unsigned char resident = 0;
        if (mincore(middle, pageBytes, &resident) != 0 || !(resident & 1))
            return false;
    }
    return true;
}

// Whether the system faults pages in on request (MADV_POPULATE_WRITE,
// Linux 5.14 on): without it, the growth leaves the pages to the fill.
bool populatesOnRequest()
{
#if defined(MADV_POPULATE_WRITE)
    constexpr int PopulateWrite = MADV_POPULATE_WRITE;
#else
    constexpr int PopulateWrite = 23; // Linux's number, for older headers
#endif
    const auto pageBytes = size_t(sysconf(_SC_PAGESIZE));
    void *page =
            mmap(nullptr, pageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return false;
    const bool populated = madvise(page, pageBytes, PopulateWrite) == 0;
    munmap(page, pageBytes);
    return populated;
}
#endif

} // namespace

void TestHeapSettings::fillOnFrontEndHeap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    // Some 300,000 records of 20 units: a table of some 45 MB, past the
    // size from which its heap grows in steps.
    QTest::newRow("large table") << wordSalad(400000) << 20;
    QTest::newRow("small table") << wordSalad(20000) << 3;
}

void TestHeapSettings::fillOnFrontEndHeap()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    SequenceTable table;
    SequenceRuns(text, n).fillTable(table);
    SequenceTable expected;
    Reference::buildTable(expected, text, n);
    QCOMPARE(table.size(), expected.size());
    QCOMPARE(describeTable(table), describeTable(expected));
}

void TestHeapSettings::fillReportsItsPhase()
{
    struct Report
    {
        BuildProgress::Phase phase;
        qint64 done;
        qint64 total;
    };
    std::vector<Report> reports;
    SequenceRuns runs(wordSalad(200000), 20);
    SequenceTable table;
    {
        const BuildProgress::Scope progress(
                [&](BuildProgress::Phase phase, qint64 done, qint64 total) {
                    reports.push_back({phase, done, total});
                },
                0);
        runs.fillTable(table);
    }
    // A phase shows once it begins, then as it goes: never past its total.
    QVERIFY(!reports.empty());
    QCOMPARE(int(reports.front().phase), int(BuildProgress::Phase::Filling));
    QCOMPARE(reports.front().total, qint64(runs.recordCount()));
    QVERIFY(runs.recordCount() > 1 << 16);
    for (const Report &report : reports) {
        QCOMPARE(int(report.phase), int(BuildProgress::Phase::Filling));
        QVERIFY(report.done >= 0 && report.done <= report.total);
    }
}

// Pages the heap grew by for a table are in memory before the fill
// touches them, and what the fill wrote meanwhile stays.
void TestHeapSettings::faultsInTheGrownHeap()
{
#if defined(HEAP_OF_GLIBC)
    if (!populatesOnRequest())
        QSKIP("the system does not fault pages in on request (Linux before 5.14)");
    const auto holes = fillHoles();
    const char *start = static_cast<const char *>(sbrk(0));
    HeapSettings::TableGrowth growth(qint64(64) << 20);
    QVERIFY(growth.active());
    std::vector<std::unique_ptr<char[]>> owned;
    std::vector<char *> grown; // the blocks beyond the break as it was
    for (int i = 0; i < 256; ++i) {
        owned.emplace_back(new char[BlockBytes]);
        char *block = owned.back().get();
        block[0] = char(i);
        if (block >= start)
            grown.push_back(block);
    }
    QVERIFY(grown.size() > 128);
    QVERIFY(!middlesResident(grown));
    growth.follow();
    {
        // Joined however the check ends.
        struct Faulting
        {
            HeapSettings::TableGrowth &growth;
            std::thread thread{[this] {
                growth.faultIn();
            }};
            ~Faulting()
            {
                growth.finish();
                thread.join();
            }
        } faulting{growth};
        QTRY_VERIFY_WITH_TIMEOUT(middlesResident(grown), 10000);
    }
    for (size_t i = 0; i < owned.size(); ++i)
        QCOMPARE(owned[i][0], char(i));
#else
    QSKIP("glibc's own heap on Linux only, without a sanitizer's allocator");
#endif
}

// While the pages are kept, freeing blocks at the heap's top hands none
// back; once they go, the heap keeps no more than 64 MB free there.
void TestHeapSettings::keepsFreedPages()
{
#if defined(HEAP_OF_GLIBC)
    constexpr int Blocks = 2048; // 128 MB
    const auto holes = fillHoles();
    const char *before = static_cast<const char *>(sbrk(0));
    const char *filled = nullptr;
    {
        const HeapSettings::FreedPagesKept kept;
        std::vector<std::unique_ptr<char[]>> owned;
        for (int i = 0; i < Blocks; ++i) {
            owned.emplace_back(new char[BlockBytes]);
            owned.back()[0] = 1;
        }
        filled = static_cast<const char *>(sbrk(0));
        QVERIFY(filled - before >= qint64(Blocks - 256) * qint64(BlockBytes));
        owned.clear();
        QCOMPARE(quintptr(sbrk(0)), quintptr(filled));
    }
    QVERIFY(static_cast<const char *>(sbrk(0)) - before <= qint64(64 + 1) << 20);
#else
    QSKIP("glibc's own heap on Linux only, without a sanitizer's allocator");
#endif
}

QTEST_GUILESS_MAIN(TestHeapSettings)
#include "tst_heapsettings.moc"
