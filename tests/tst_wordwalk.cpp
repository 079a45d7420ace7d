// SPDX-License-Identifier: MIT
#include "addresssanitizer.h"
#include "build/wordruns.h"
#include "build/wordunits.h"
#include "estimates/memoryneed.h"
#include "memory/memorywatch.h"
#include "referencewords.h"
#include "scripteddraws.h"
#include "scriptedroom.h"
#include "table/randomsource.h"
#include "threads/parallel.h"
#include "walk/worditemwalk.h"
#include "walk/wordwalk.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <optional>

#include <malloc.h>

// A sanitizer brings an allocator of its own, which these would bypass.
#if !defined(NATTERLY_ASAN) && !defined(__SANITIZE_THREAD__)
#define NATTERLY_HEAP_COUNTED 1

// glibc's own allocator under the names it exports for this.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void *__libc_malloc(size_t bytes);
void *__libc_calloc(size_t count, size_t bytes);
void *__libc_realloc(void *block, size_t bytes);
void *__libc_memalign(size_t alignment, size_t bytes);
void __libc_free(void *block);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// The bytes of the blocks the allocator holds for the process, and their
// most since the last reset: every malloc(), new and QString goes through
// the functions below.
std::atomic<qint64> heapHeld{0};
std::atomic<qint64> heapMost{0};

void *counted(void *block)
{
    if (block != nullptr) {
        const qint64 held = heapHeld.fetch_add(qint64(malloc_usable_size(block)))
                + qint64(malloc_usable_size(block));
        qint64 most = heapMost.load();
        while (held > most && !heapMost.compare_exchange_weak(most, held)) { }
    }
    return block;
}

void uncount(void *block)
{
    if (block != nullptr)
        heapHeld.fetch_sub(qint64(malloc_usable_size(block)));
}

// The most the heap held above what it held as this began.
class HeapPeak
{
public:
    HeapPeak()
        : m_start(heapHeld.load())
    {
        heapMost.store(m_start);
    }
    qint64 peak() const { return heapMost.load() - m_start; }

private:
    qint64 m_start;
};

} // namespace

extern "C" {
void *malloc(size_t bytes)
{
    return counted(__libc_malloc(bytes));
}
void *calloc(size_t count, size_t bytes)
{
    return counted(__libc_calloc(count, bytes));
}
void *realloc(void *block, size_t bytes)
{
    uncount(block);
    void *moved = __libc_realloc(block, bytes);
    // A failed realloc() leaves the block where it was.
    return counted(moved != nullptr || bytes == 0 ? moved : block);
}
void free(void *block)
{
    uncount(block);
    __libc_free(block);
}
void *memalign(size_t alignment, size_t bytes)
{
    return counted(__libc_memalign(alignment, bytes));
}
void *aligned_alloc(size_t alignment, size_t bytes)
{
    return counted(__libc_memalign(alignment, bytes));
}
int posix_memalign(void **block, size_t alignment, size_t bytes)
{
    *block = counted(__libc_memalign(alignment, bytes));
    return *block != nullptr || bytes == 0 ? 0 : ENOMEM;
}
}

#endif // !NATTERLY_ASAN && !__SANITIZE_THREAD__

namespace {

const char english[] =
        "The cat sat on the mat. The dog sat on the log, and the cat ran.\n"
        "\"Who is there?\" asked the dog. (Nobody.) The cat sat still; the dog ran on!\n\n"
        "It was 3.14 miles, not 3, to the mat.";
const char german[] = "„Wer ist da?“, fragte der Hund. Die Katze saß auf der Matte, und der "
                      "Hund saß auf der Straße. Die Katze lief über die Straße.";
const char chinese[] = "我们去北京。你们去北京吗？我们不去上海。“你好”，他说。我们去。";
const char punctuation[] = "Yes -- no... maybe?! (Well: yes.) [No; no.] Yes, yes, yes... no!";

QString walkedWords(const QString &text, int n, int target)
{
    WordRuns runs(splitWords(text), n);
    std::vector<quint32> units;
    WordRuns::Walk walk;
    // In pieces of up to 7 words; the space before a restart's key is no word.
    for (int words = 0; words < target;) {
        const size_t before = units.size();
        runs.continueWalk(walk, units, before + size_t(qMin(7, target - words)));
        words += int(std::count_if(units.begin() + qint64(before), units.end(),
                                   [](quint32 unit) { return unit != WordRuns::RestartSpace; }));
    }
    QString written;
    appendSpellings(written, runs.words(), units.data(), units.size());
    return written;
}

// Puts the process's own draws back however the test ends: a failed
// check returns early.
struct DrawsRestored
{
    DrawsRestored() = default;
    DrawsRestored(const DrawsRestored &) = delete;
    DrawsRestored &operator=(const DrawsRestored &) = delete;
    ~DrawsRestored() { RandomSource::setDrawFunction({}); }
};

} // namespace

class TestWordWalk : public QObject
{
    Q_OBJECT

private slots:
    void units_data();
    void units();
    void spellingsInOrder();
    void piecesSplitAsWhole_data();
    void piecesSplitAsWhole();
    void sameAsReference_data();
    void sameAsReference();
    void scriptedDraws_data();
    void scriptedDraws();
    void linesAsReference_data();
    void linesAsReference();
    void forecastHoldsTheUnits_data();
    void forecastHoldsTheUnits();
    void piecesSpellingsChecked();
    void splitAndCountHeld_data();
    void splitAndCountHeld();
};

void TestWordWalk::units_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("units");
    const auto row = [](const char *name, const char *text, const QStringList &units) {
        QTest::newRow(name) << QString::fromUtf8(text) << units;
    };
    row("comma and full stop", "Hello, world. It works!", {"Hello, ", "world. ", "It ", "works!"});
    row("opening quote with the next word", "He said, \"Yes.\" Then",
        {"He ", "said, ", "\"Yes.\" ", "Then"});
    row("brackets", "a (b) c", {"a ", "(b) ", "c"});
    row("no space inside a bracket", "end.(see", {"end.", "(see"});
    row("German", "Die Straße, 1.000 Äpfel.", {"Die ", "Straße, ", "1.000 ", "Äpfel."});
    row("German quotes", "„Ja“, sagte er.", {QString::fromUtf8("„Ja“, "), "sagte ", "er."});
    row("Chinese", "我们去北京。你好！",
        {QString::fromUtf8("我"), QString::fromUtf8("们"), QString::fromUtf8("去"),
         QString::fromUtf8("北"), QString::fromUtf8("京。"), QString::fromUtf8("你"),
         QString::fromUtf8("好！")});
    row("Chinese quotes", "他说：“你好”",
        {QString::fromUtf8("他"), QString::fromUtf8("说："), QString::fromUtf8("“你"),
         QString::fromUtf8("好”")});
    row("numbers", "Pi is 3.14, not 3.", {"Pi ", "is ", "3.14, ", "not ", "3."});
    row("apostrophe and hyphen", "don't well-known", {"don't ", "well-", "known"});
    row("line and paragraph breaks", "one two\nthree\n\n\nfour",
        {"one ", "two\n", "three\n\n", "four"});
    row("white space as one space", "a  \t b", {"a ", "b"});
    row("before the first word", "  -- \"Quote", {"-- \"Quote"});
    row("after the last word", "end.  \n", {"end.\n"});
    row("no word", "... !", {"... !"});
    row("empty", "", {});
}

void TestWordWalk::units()
{
    QFETCH(QString, text);
    QFETCH(QStringList, units);
    QCOMPARE(wordUnits(text), units);
    const WordText words = splitWords(text);
    QCOMPARE(words.written, units.join(QString()));
    QCOMPARE(words.unitCount(), int(units.size()));
    for (int i = 0; i < words.unitCount(); ++i)
        QCOMPARE(words.spelling(words.ids[size_t(i)]).toString(), units.at(i));
}

void TestWordWalk::spellingsInOrder()
{
    // Ids follow string order, which the walk's draws depend on.
    const WordText words = splitWords(QStringLiteral("b a c a b d"));
    QCOMPARE(words.spellingCount(), 4);
    const QStringList expected{"a ", "b ", "c ", "d"};
    for (int id = 0; id < 4; ++id)
        QCOMPARE(words.spelling(quint32(id)).toString(), expected.at(id));
    QCOMPARE(words.idOf(QStringLiteral("c ")), 2);
    QCOMPARE(words.idOf(QStringLiteral("c")), -1);
}

void TestWordWalk::piecesSplitAsWhole_data()
{
    QTest::addColumn<QStringList>("paragraphs");
    QTest::newRow("English, German, Chinese") << QStringList{
            QString::fromUtf8(english), QString::fromUtf8(german), QString::fromUtf8(chinese)};
    // Where a word may hold or lose its neighbours: apostrophes, hyphens,
    // digits with commas and dots, an address, emoji and other characters
    // beyond the first plane (U+1F3FF's low half is U+DFFF), combining
    // marks, and ideographs beside Latin letters.
    QTest::newRow("edge cases") << QStringList{
            QString::fromUtf8("Don't say 'twas the rock 'n' roll ol' days, O'Brien's."),
            QString::fromUtf8("A well-known, long--winded co-op - or not; e-mail re-entry."),
            QString::fromUtf8("It cost 1,000.50 or 3.14, not 2,5; at 10:30 on 2024-01-02."),
            QString::fromUtf8("See https://example.org/a_b?c=1&d=2#e or mail me@host.de now."),
            QString::fromUtf8("Smile \U0001F600 twice \U0001F600\U0001F601, skin \U0001F3FF, "
                              "clef \U0001D11E and \U00020000\U00020001 here."),
            QString::fromUtf8("Cafe\u0301 na\u0308ive, \u1100\u1161 and x\u0300\u0301y z."),
            QString::fromUtf8("Qt\u662f\u4e00\u4e2a\u6846\u67b6, 2024\u5e74\u53d1\u5e03"
                              "\u3002\u201cOK\u201d\uff01")};
}

void TestWordWalk::piecesSplitAsWhole()
{
    QFETCH(QStringList, paragraphs);
    // Long enough to be split in pieces on the workers, with line breaks
    // before quotes, dashes, indents and Chinese where the pieces may be cut.
    QString text = QStringLiteral("  -- \"Leading\" matter\n");
    for (int i = 0; text.size() < (1 << 20); ++i) {
        text += paragraphs.at(i % paragraphs.size());
        text += QLatin1String(i % 5 == 0 ? "\n\n  -- \"" : i % 5 == 1 ? "\n(" : "\n   ");
    }
    WordText serial;
    {
        const Parallel::ThreadCount one(1);
        serial = splitWords(text);
    }
    const Parallel::ThreadCount four(4);
    const WordText pieces = splitWords(text);
    QCOMPARE(pieces.written, serial.written);
    QVERIFY(pieces.starts == serial.starts);
    QVERIFY(pieces.ids == serial.ids);
    QCOMPARE(pieces.spellings, serial.spellings);
    QVERIFY(pieces.spellingStarts == serial.spellingStarts);
    QVERIFY(pieces.invariantsHold());
    QCOMPARE(serial.unitCount(), int(wordUnits(text).size()));
    // The records' followers sorted on the workers as on one thread.
    const WordSteps threaded = countWordRuns(pieces.ids, 2);
    QVERIFY(threaded.invariantsHold(pieces.ids, 2));
    WordSteps alone;
    {
        const Parallel::ThreadCount one(1);
        alone = countWordRuns(serial.ids, 2);
    }
    QCOMPARE(threaded.steps.size(), alone.steps.size());
    for (size_t i = 0; i < alone.steps.size(); ++i) {
        QCOMPARE(threaded.steps[i].follower, alone.steps[i].follower);
        QCOMPARE(threaded.steps[i].runningSum, alone.steps[i].runningSum);
        QCOMPARE(threaded.steps[i].next, alone.steps[i].next);
    }
}

void TestWordWalk::sameAsReference_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("target");
    for (const int n : {1, 2, 3}) {
        const QByteArray suffix = "/N" + QByteArray::number(n);
        QTest::newRow("English" + suffix) << QString::fromUtf8(english) << n << 400;
        QTest::newRow("German" + suffix) << QString::fromUtf8(german) << n << 400;
        QTest::newRow("Chinese" + suffix) << QString::fromUtf8(chinese) << n << 400;
        QTest::newRow("punctuation" + suffix) << QString::fromUtf8(punctuation) << n << 400;
    }
    QTest::newRow("English/N20") << QString::fromUtf8(english) << 20 << 300;
    QTest::newRow("shorter than N") << QStringLiteral("Only three words.") << 5 << 40;
    QTest::newRow("exactly N") << QStringLiteral("Just two") << 2 << 40;
    QTest::newRow("tail is a key") << QStringLiteral("a b a b a b") << 2 << 60;
    QTest::newRow("one word") << QStringLiteral("word") << 1 << 10;
}

void TestWordWalk::sameAsReference()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(int, target);
    const DrawsRestored restored;
    for (unsigned int seed = 1; seed <= 20; ++seed) {
        RandomSource::useSeededGenerator(seed);
        const QString fast = walkedWords(text, n, target);
        RandomSource::useSeededGenerator(seed);
        const QString plain = Reference::generateWords(wordUnits(text), n, target);
        QCOMPARE(fast, plain);
    }
}

void TestWordWalk::scriptedDraws_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QVector<int>>("draws");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("expected");
    // "a b c a d" at N 1: a leads to b or d; b, c and d to one each; d is
    // the tail, no key. Draws below 16384 take b (scaled to 2), above d.
    // At the tail, the restart draws one of the four places a, b, c and
    // d: 0 is a, whose choice 0 is b.
    QTest::newRow("choice then tail")
            << QStringLiteral("a b c a d") << 1 << QVector<int>{20000, 0, 0} << 4
            << QStringLiteral("a d a b ");
    // 32767 at the restart is its last place, the tail d again.
    QTest::newRow("restart to the tail")
            << QStringLiteral("a b c a d") << 1 << QVector<int>{20000, 32767, 0, 0} << 5
            << QStringLiteral("a d d a b ");
    // At N 2 the tail "a d" is no key either; "b c" has one follower.
    QTest::newRow("N 2, no draw for one follower")
            << QStringLiteral("a b c a d") << 2 << QVector<int>{} << 5
            << QStringLiteral("a b c a d");
}

void TestWordWalk::scriptedDraws()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QVector<int>, draws);
    QFETCH(int, target);
    QFETCH(QString, expected);
    {
        const ScriptedDraws scripted(draws);
        QCOMPARE(walkedWords(text, n, target), expected);
        QVERIFY(!scripted.overrun());
        QCOMPARE(scripted.taken(), int(draws.size()));
    }
    const ScriptedDraws again(draws);
    QCOMPARE(Reference::generateWords(wordUnits(text), n, target), expected);
    QVERIFY(!again.overrun());
    QCOMPARE(again.taken(), int(draws.size()));
}

void TestWordWalk::linesAsReference_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("maximumLength");
    QTest::addColumn<bool>("newOnly");
    const QString lines = QString::fromUtf8(english) + QLatin1Char('\n') + QString::fromUtf8(german)
            + QLatin1Char('\n') + QString::fromUtf8(chinese) + QLatin1Char('\n')
            + QString::fromUtf8(punctuation);
    for (const int n : {1, 2, 3}) {
        const QByteArray suffix = "/N" + QByteArray::number(n);
        QTest::newRow("lines" + suffix) << lines << n << 10000 << false;
        QTest::newRow("lines, new" + suffix) << lines << n << 10000 << true;
        QTest::newRow("lines, at most 40" + suffix) << lines << n << 40 << false;
    }
    QTest::newRow("one line, new") << QStringLiteral("a b a c a b a d") << 1 << 100 << true;
}

void TestWordWalk::linesAsReference()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(int, maximumLength);
    QFETCH(bool, newOnly);
    ItemSettings settings;
    settings.kind = ItemSettings::Kind::Lines;
    settings.count = 12;
    settings.maximumLength = maximumLength;
    settings.newOnly = newOnly;
    settings.tries = 300;
    const DrawsRestored restored;
    for (unsigned int seed = 1; seed <= 10; ++seed) {
        WordRuns runs(splitWords(text), n);
        const std::optional<CopyCheck> copies = newOnly
                ? std::optional<CopyCheck>(std::in_place, runs.words().written, n, settings)
                : std::nullopt;
        RandomSource::useSeededGenerator(seed);
        WordItemWalk walk(runs, settings, wordItemStarts(runs.words(), n, settings.kind), {}, {},
                          -1, copies ? &*copies : nullptr);
        QStringList fast;
        QString item;
        while (fast.size() < settings.count && walk.next(item))
            fast << item;
        RandomSource::useSeededGenerator(seed);
        const QStringList plain =
                Reference::generateWordLines(wordUnits(text), n, int(settings.count), maximumLength,
                                             newOnly, int(settings.tries));
        QCOMPARE(fast, plain);
        QVERIFY(!fast.isEmpty());
    }
}

void TestWordWalk::forecastHoldsTheUnits_data()
{
    QTest::addColumn<QString>("text");
    const auto row = [](const char *name, const char *text, int times) {
        QTest::newRow(name) << QString::fromUtf8(text).repeated(times);
    };
    row("English", english, 1);
    row("German", german, 1);
    row("Chinese", chinese, 1);
    // Digits and letters after an ideograph start words of their own.
    row("Chinese with digits", "2027年1月3日，我们在2号楼见面。", 50);
    row("letters after ideographs", "中文a中文b中c1文", 3);
    // Written without spaces, cut by a dictionary.
    row("Thai", "ภาษาไทยเป็นภาษาที่สวยงามมากและมีประวัติศาสตร์ยาวนาน", 3);
    row("Lao", "ພາສາລາວເປັນພາສາທີ່ສວຍງາມ", 3);
    row("Khmer", "ភាសាខ្មែរជាភាសាដ៏ស្រស់ស្អាត", 3);
    row("Myanmar", "မြန်မာဘာသာစကားသည်လှပသည်", 3);
    row("Japanese", "東京タワーへ行きました。カタカナとひらがな。", 3);
    row("scripts side by side", "abcабв αβγ中x 12ab३४ ไทยabc", 3);
}

void TestWordWalk::forecastHoldsTheUnits()
{
    QFETCH(QString, text);
    // The split is the finder's count; the forecast must not fall short.
    const WordText words = splitWords(text);
    for (const int n : {1, 2}) {
        const MemoryNeed::WordCounts forecast = MemoryNeed::wordForecast(text, n);
        QVERIFY2(forecast.units >= words.unitCount(),
                 qPrintable(QStringLiteral("%1 < %2").arg(forecast.units).arg(words.unitCount())));
        QVERIFY(forecast.spellings >= words.spellingCount());
        QVERIFY(forecast.spellingLength >= words.spellings.size());
        QVERIFY(forecast.records >= qMax(0, words.unitCount() - n));
    }
}

namespace {

QVector<qint64> allowedBlocks;

void recordAllowed(qint64 bytes)
{
    allowedBlocks.append(bytes);
}

} // namespace

void TestWordWalk::piecesSpellingsChecked()
{
    // Counted in pieces, the estimate marks where each spelling was last
    // seen: 8 bytes a spelling, 140,000 of them, a block above a megabyte
    // checked before it is made. The pieces are cut at line breaks.
    const Parallel::ThreadCount threads(4);
    QString text;
    constexpr int Spellings = 140000;
    for (int i = 0; i < Spellings; ++i)
        text += QStringLiteral("w%1").arg(i) + QLatin1String(i % 10 == 9 ? "\n" : " ");
    std::vector<int> pieceUnits;
    const WordText words = splitWords(text, &pieceUnits);
    QVERIFY(pieceUnits.size() > 1);
    const ScriptedRoom room({ScriptedRoom::unlimited()});
    const MemoryWatch::Scope scope({qint64(256) << 20, qint64(256) << 20});
    allowedBlocks.clear();
    MemoryWatch::setAllowHook(recordAllowed);
    const MemoryNeed::WordCounts counts =
            MemoryNeed::wordCountsOf(words, 2, text.size(), &pieceUnits);
    MemoryWatch::setAllowHook(nullptr);
    QCOMPARE(counts.spellings, qint64(Spellings));
    QVERIFY(allowedBlocks.contains(qint64(Spellings) * 8));
}

void TestWordWalk::splitAndCountHeld_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    // Below the length the split cuts in pieces from: one piece on any
    // machine. 33 000 distinct words, just past a power of two: every
    // array grown by doubling holds its last block about half filled and
    // the whole one before it.
    QString distinct;
    for (int i = 0; i < 33000; ++i)
        distinct += QStringLiteral("w%1 ").arg(i * 7919 % 33013);
    QTest::newRow("distinct words, N 1") << distinct << 1;
    QTest::newRow("distinct words, N 3") << distinct << 3;
    QTest::newRow("distinct words, N 5") << distinct << 5;
}

void TestWordWalk::splitAndCountHeld()
{
    // The heap's blocks as the allocator holds them, at their most: the
    // split and the count map at least these, and touch the pages of
    // about as many, within the quarter the refusals allow for. Every
    // array grown by doubling holds its old block beside the new one as
    // it copies: an estimate that maps the new one alone falls short.
#if !defined(NATTERLY_HEAP_COUNTED)
    QSKIP("a sanitizer's allocator holds the heap: its blocks are not counted");
#else
    QFETCH(QString, text);
    QFETCH(int, n);
    const qint64 textBytes = qint64(text.size()) * qint64(sizeof(QChar));
    std::optional<WordRuns> runs;
    std::vector<int> pieceUnits;
    qint64 peak = 0;
    {
        const HeapPeak heap;
        WordText words = splitWords(text, &pieceUnits);
        runs.emplace(std::move(words), n);
        peak = heap.peak();
    }
    QCOMPARE(pieceUnits.size(), size_t(1));
    const MemoryFigures need = MemoryNeed::wordCommandLine(
            MemoryNeed::wordCountsOf(runs->words(), n, text.size(), &pieceUnits));
    const qint64 held = peak + textBytes;
    QVERIFY2(need.addressSpace >= held && double(need.addressSpace) <= 1.25 * double(held),
             qPrintable(QStringLiteral("%1 mapped, %2 held").arg(need.addressSpace).arg(held)));
    QVERIFY2(double(need.resident) >= 0.75 * double(held)
                     && double(need.resident) <= 1.25 * double(held),
             qPrintable(QStringLiteral("%1 touched, %2 held").arg(need.resident).arg(held)));
#endif
}

QTEST_MAIN(TestWordWalk)
#include "tst_wordwalk.moc"
