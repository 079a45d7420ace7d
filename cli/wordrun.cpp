// SPDX-License-Identifier: MIT
#include "wordrun.h"

#include "runlines.h"
#include "terminalprogress.h"
#include "utf8.h"

#include "estimates/memoryneed.h"
#include "memory/memorybudget.h"
#include "memory/memorywatch.h"
#include "memory/processroom.h"
#include "walk/pastedtext.h"
#include "walk/worditemwalk.h"
#include "walk/wordwalk.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The start text as units and their ids.
struct StartUnits
{
    QString text;
    QStringList units;
    std::vector<quint32> ids;
};

constexpr quint32 UnknownUnit = 0xffffffffU;

// The copy check finds an item's characters by runs of n + 1 of them; a
// word's n would make them a few characters, met all over the text, so
// they are about two words of English long. A shorter item is looked for
// in the whole text.
constexpr int CopyGramCharacters = 8;

std::vector<quint32> idsOf(const QStringList &units, const WordText &words)
{
    std::vector<quint32> ids;
    for (const QString &unit : units) {
        const int id = words.idOf(unit);
        ids.push_back(id < 0 ? UnknownUnit : quint32(id));
    }
    return ids;
}

// The position of the start's last n units in the text, or -1. A last word
// with nothing after it, as a start is mostly written, is taken with the
// white space that follows it where the text has it so: a space, a line
// break or a blank line.
int startKeyOf(StartUnits &start, const WordRuns &runs, int n)
{
    const WordText &words = runs.words();
    start.ids = idsOf(start.units, words);
    Q_ASSERT(start.ids.size() >= size_t(n));
    const auto keyAt = [&]() {
        const quint32 *last = start.ids.data() + start.ids.size() - size_t(n);
        return std::find(last, last + n, UnknownUnit) == last + n ? runs.findKey(last) : -1;
    };
    const int asGiven = keyAt();
    const QString last = start.units.last();
    if (asGiven >= 0 || last.back().isSpace())
        return asGiven;
    for (const char *space : {" ", "\n", "\n\n"}) {
        const int id = words.idOf(last + QLatin1String(space));
        if (id < 0)
            continue;
        start.ids.back() = quint32(id);
        const int key = keyAt();
        if (key >= 0) {
            start.units.last() = last + QLatin1String(space);
            start.text += QLatin1String(space);
            return key;
        }
    }
    return -1;
}

qint64 longestSpelling(const WordText &words)
{
    int longest = 0;
    for (int id = 0; id < words.spellingCount(); ++id)
        longest = qMax(longest,
                       words.spellingStarts[size_t(id) + 1] - words.spellingStarts[size_t(id)]);
    return longest;
}

// Writes count words of the walk (all of it for 0), the start's first, in
// chunks of about ChunkUnits code units: a chunk is written once it holds
// that many, so it passes them by one unit at most.
bool writeWordWalk(WordRuns &runs, quint64 count, const StartUnits &start, int startKey)
{
    const WordText &words = runs.words();
    ChunkWriter writer(ChunkUnits);
    QString chunk;
    const auto write = [&](bool last) {
        const bool written = writer.write(chunk, last);
        chunk.resize(0);
        return written;
    };
    quint64 written = 0;
    // Appends a unit, or the space before a restart's key; false when the
    // count is reached or a write failed, ok telling which.
    bool ok = true;
    const auto append = [&](quint32 unit, QStringView spelling) {
        if (count != 0 && written == count)
            return false;
        if (unit == WordRuns::RestartSpace) {
            chunk += QLatin1Char(' ');
        } else {
            appendView(chunk, spelling);
            ++written;
        }
        if (chunk.size() >= ChunkUnits && !write(false))
            ok = false;
        return ok;
    };
    if (startKey >= 0) {
        for (const QString &unit : start.units) {
            if (!append(0, unit))
                return ok && write(true);
        }
    }
    WordRuns::Walk walk = startKey < 0 ? WordRuns::Walk() : runs.walkAt(startKey);
    std::vector<quint32> units;
    for (;;) {
        quint32 unit = 0;
        // One step, or a start or restart with its key.
        units.clear();
        if (walk.started && runs.stepWalk(walk, unit))
            units.push_back(unit);
        else
            runs.continueWalk(walk, units, 1);
        if (units.empty())
            break;
        for (const quint32 id : units) {
            if (!append(id, id == WordRuns::RestartSpace ? QStringView() : words.spelling(id)))
                return ok && write(true);
        }
    }
    return write(true);
}

int writeWordItems(const Options &options, WordRuns &runs, const StartUnits &start, int startKey)
{
    const ItemSettings &settings = options.items;
    const WordText &words = runs.words();
    const int n = options.n;
    const qint64 units = words.unitCount();
    // The check of copies looks for the item's characters; the overlap is
    // in words, and looked for apart.
    ItemSettings copySettings = settings;
    copySettings.maximumOverlap = -1;
    MemoryFigures need =
            settings.newOnly ? CopyCheck::need(words.written, copySettings) : MemoryFigures();
    const qint64 startsAndOverlap =
            WordItemWalk::bytesPerStart() * (startKey < 0 ? units / n + 1 : 0)
            + (settings.maximumOverlap >= 0 ? WordOverlap::bytes(units) : 0);
    need.resident += startsAndOverlap;
    need.addressSpace += startsAndOverlap;
    if (printShortage(MemoryBudget::shortage(n, need)))
        return TroubleStatus;
    std::vector<int> starts;
    if (startKey < 0) {
        starts = wordItemStarts(words, n, settings.kind);
        if (starts.empty()) {
            printError(noItemStartLine(settings.kind, n, true));
            return TroubleStatus;
        }
    }
    std::optional<CopyCheck> copies;
    if (settings.newOnly)
        copies.emplace(words.written, CopyGramCharacters - 1, copySettings);
    std::optional<WordOverlap> overlap;
    if (settings.maximumOverlap >= 0)
        overlap.emplace(words.ids);
    WordItemWalk walk(runs, settings, std::move(starts), start.text, start.ids, startKey,
                      copies ? &*copies : nullptr, overlap ? &*overlap : nullptr);
    return writeItemsFrom(walk, options);
}

// Writes the walk or the items of the word model; the run's status.
int walkWords(const Options &options, WordRuns &runs)
{
    const int n = options.n;
    StartUnits start;
    int startKey = -1;
    if (options.startGiven) {
        start.text = pastedText(options.start);
        start.units = wordUnits(start.text);
        startKey = startKeyOf(start, runs, n);
        if (startKey < 0) {
            const QString line = n == 1
                    ? QStringLiteral("the last word of '%1' never occurs in the input")
                    : QStringLiteral("the last %1 words of '%2' never occur in the input").arg(n);
            printError(line.arg(shownValue(start.text)).toUtf8());
            return TroubleStatus;
        }
    }

    const QByteArray line = options.stats
            ? wordStatisticsLine(runs.words().unitCount(), runs.recordCount(), runs.runCount(), n)
            : QByteArray();
    if (!seedTheWalk(options, line))
        return TroubleStatus;

    if (options.items.kind != ItemSettings::Kind::None)
        return writeWordItems(options, runs, start, startKey);
    // A chunk holds up to ChunkUnits and one unit more; the restarts' order
    // of the keys is taken on the first.
    const qint64 walking = MemoryNeed::wordKeyOrder(runs.recordCount())
            + qint64(sizeof(QChar) + Utf8Encoder::maximumBytes(1))
                    * (qint64(ChunkUnits) + longestSpelling(runs.words()));
    if (printShortage(MemoryBudget::shortage(n, {walking, walking})))
        return TroubleStatus;
    if (!writeWordWalk(runs, options.count, start, startKey)) {
        printError(writeErrorLine());
        return TroubleStatus;
    }
    return 0;
}

} // namespace

int runWords(const Options &options, QString text)
{
    const int n = options.n;
    // The forecast takes a word at every start of one, each distinct, and
    // a record and a run at every position: the most the split can take.
    // The sample of the units estimates what this text takes: refused at
    // once where that is far beyond the room; else each large block is
    // checked before it is taken, and a refusal names the estimate, or
    // what the run holds by then with the block where that is more.
    const MemoryNeed::WordCounts forecast = MemoryNeed::wordForecast(text, n);
    const MemoryFigures expected = MemoryNeed::wordCommandLine(forecast);
    const MemoryFigures least = MemoryNeed::wordLeastNeed(forecast);
    const MemoryFigures sampled = MemoryNeed::wordCommandLine(MemoryNeed::wordSample(text, n));
    const MemoryFigures estimate{qMax(least.resident, sampled.resident),
                                 qMax(least.addressSpace, sampled.addressSpace)};
    const qint64 textLength = text.size();
    const qint64 textBytes = textLength * qint64(sizeof(QChar));
    // The text the estimate counts is held already: room that is the run's.
    MemoryFigures room = MemoryBudget::room();
    for (qint64 *left : {&room.resident, &room.addressSpace}) {
        if (*left != MemoryFigures::Unlimited)
            *left += textBytes;
    }
    if (printShortage(MemoryBudget::farShortage(n, estimate, room)))
        return TroubleStatus;
    // The forecast counts at least the units there are: with room for it
    // twice over, a reading of the room serves the workers' blocks for a
    // while, as for characters, instead of each one reading it again.
    const auto fitsTwice = [&](const MemoryFigures &need) {
        return MemoryBudget::fits({2 * need.resident, 2 * need.addressSpace}, room);
    };
    const MemoryWatch::Scope watch(estimate, fitsTwice(expected), false, {textBytes, textBytes});
    std::optional<TerminalProgress> progress(std::in_place);
    std::vector<int> pieceUnits;
    WordText words = splitWords(text, &pieceUnits);
    text = QString();
    // The pieces' and shards' blocks are freed, most of them inside the
    // heap: handed back, so that the count's peak is its own, not the
    // split's kept on.
    ProcessRoom::releaseFreedHeap();
    // The units and spellings are known now: the count is held to what
    // they take, with the records and runs a sample of the keys gives.
    const MemoryFigures counting = MemoryNeed::wordCommandLine(
            MemoryNeed::wordCountsOf(words, n, textLength, &pieceUnits));
    const qint64 splitTextBytes =
            qint64(words.written.size() + words.spellings.size()) * qint64(sizeof(QChar))
            + qint64(words.starts.size() + words.ids.size() + words.spellingStarts.size())
                    * qint64(sizeof(int));
    std::optional<WordRuns> built;
    {
        const MemoryWatch::Scope countingWatch(counting, fitsTwice(counting), false,
                                               {splitTextBytes, splitTextBytes});
        built.emplace(std::move(words), n);
    }
    progress.reset();
    return walkWords(options, *built);
}
