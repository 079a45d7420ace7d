// SPDX-License-Identifier: MIT
#include "wordrun.h"

#include "output.h"
#include "runlines.h"
#include "terminalprogress.h"
#include "utf8.h"

#include "estimates/memoryneed.h"
#include "memory/memorybudget.h"
#include "memory/memorywatch.h"
#include "table/randomsource.h"
#include "walk/pastedtext.h"
#include "walk/worditemwalk.h"
#include "walk/wordwalk.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The walk goes out in chunks of this many words.
constexpr size_t ChunkWords = 1 << 13;

// The start text as units and their ids. A last word with nothing after
// it, as a start is mostly written, is taken with the space that would
// follow it where the text has it so and not as it stands.
struct StartUnits
{
    QString text;
    QStringList units;
    std::vector<quint32> ids;
};

constexpr quint32 UnknownUnit = 0xffffffffU;

StartUnits startUnits(const QString &given, const WordText &words)
{
    StartUnits start{given, wordUnits(given), {}};
    if (!start.units.isEmpty()) {
        QString &last = start.units.last();
        const QString spaced = last + QLatin1Char(' ');
        if (words.idOf(last) < 0 && !last.back().isSpace() && words.idOf(spaced) >= 0) {
            last = spaced;
            start.text += QLatin1Char(' ');
        }
    }
    for (const QString &unit : start.units) {
        const int id = words.idOf(unit);
        start.ids.push_back(id < 0 ? UnknownUnit : quint32(id));
    }
    return start;
}

// Writes count words of the walk (all of it for 0), the start's first.
bool writeWordWalk(WordRuns &runs, quint64 count, const StartUnits &start, int startKey)
{
    StandardOutput output;
    Utf8Encoder encoder;
    std::vector<char> bytes;
    QString chunk;
    const auto write = [&](bool last) {
        bytes.resize(Utf8Encoder::maximumBytes(int(chunk.size())));
        char *end = encoder.encode(chunk.constData(), int(chunk.size()), bytes.data());
        if (last)
            end = encoder.finish(end);
        chunk.resize(0);
        return output.write(bytes.data(), std::size_t(end - bytes.data()));
    };
    quint64 written = 0;
    if (startKey >= 0) {
        for (const QString &unit : start.units) {
            if (count != 0 && written == count)
                return write(true);
            chunk += unit;
            ++written;
        }
    }
    WordRuns::Walk walk = startKey < 0 ? WordRuns::Walk() : runs.walkAt(startKey);
    std::vector<quint32> units;
    for (;;) {
        units.clear();
        runs.continueWalk(walk, units, ChunkWords);
        size_t take = units.size();
        const bool last = (count != 0 && count - written <= take) || units.empty();
        if (count != 0 && count - written <= take)
            take = size_t(count - written);
        appendSpellings(chunk, runs.words(), units.data(), take);
        written += take;
        if (!write(last))
            return false;
        if (last)
            return true;
    }
}

int writeWordItems(const Options &options, WordRuns &runs, const StartUnits &start, int startKey)
{
    const ItemSettings &settings = options.items;
    const WordText &words = runs.words();
    const int n = options.n;
    const qint64 units = words.unitCount();
    MemoryFigures need =
            settings.newOnly ? CopyCheck::need(words.written, settings) : MemoryFigures();
    const qint64 finding = WordItemWalk::bytesPerStart() * (startKey < 0 ? units / n + 1 : 0)
            + (settings.maximumOverlap >= 0 ? WordOverlap::bytes(units) : 0);
    need.resident += finding;
    need.addressSpace += finding;
    if (saysMemoryIsShort(MemoryBudget::shortage(n, need)))
        return TroubleStatus;
    std::vector<int> starts;
    if (startKey < 0) {
        starts = wordItemStarts(words, n, settings.kind);
        if (starts.empty()) {
            printError(noItemStartLine(settings.kind, n, true));
            return TroubleStatus;
        }
    }
    // The check of copies looks for the item's characters; the overlap is
    // in words, and looked for apart.
    ItemSettings copySettings = settings;
    copySettings.maximumOverlap = -1;
    std::optional<CopyCheck> copies;
    if (settings.newOnly)
        copies.emplace(words.written, n, copySettings);
    std::optional<WordOverlap> overlap;
    if (settings.maximumOverlap >= 0)
        overlap.emplace(words.ids);
    WordItemWalk walk(runs, settings, std::move(starts), start.text, start.ids, startKey,
                      copies ? &*copies : nullptr, overlap ? &*overlap : nullptr);
    return writeItemsFrom(walk, options);
}

} // namespace

int runWords(const Options &options, QString text)
{
    const int n = options.n;
    // The forecast takes a word at every start of one and a record and a
    // run at every position: refused at once when that is far beyond the
    // room, else each large block is checked before it is taken.
    const MemoryFigures expected = MemoryNeed::wordCommandLine(MemoryNeed::wordForecast(text, n));
    const qint64 textBytes = qint64(text.size()) * qint64(sizeof(QChar));
    // The text the estimate counts is held already: room that is the run's.
    MemoryFigures room = MemoryBudget::room();
    for (qint64 *left : {&room.resident, &room.addressSpace}) {
        if (*left != MemoryFigures::Unlimited)
            *left += textBytes;
    }
    if (saysMemoryIsShort(MemoryBudget::farShortage(n, expected, room)))
        return TroubleStatus;
    // The forecast is the most there can be: with room for it twice over,
    // a reading of the room serves the workers' blocks for a while, as for
    // characters, instead of each one reading it again in turn.
    const bool worstCaseFits =
            MemoryBudget::fits({2 * expected.resident, 2 * expected.addressSpace}, room);
    const MemoryWatch::Scope watch(expected, worstCaseFits, false, {textBytes, textBytes});
    std::optional<TerminalProgress> progress(std::in_place);
    WordText words = splitWords(text);
    text = QString();
    // The units and spellings are known now: the count is held to what
    // they take, with the records and runs a sample of the keys gives.
    const MemoryFigures counting = MemoryNeed::wordCommandLine(MemoryNeed::wordCountsOf(words, n));
    const qint64 kept =
            qint64(words.written.size() + words.spellings.size()) * qint64(sizeof(QChar))
            + qint64(words.starts.size() + words.ids.size() + words.spellingStarts.size())
                    * qint64(sizeof(int));
    std::optional<WordRuns> built;
    {
        const MemoryWatch::Scope countingWatch(counting, worstCaseFits, false, {kept, kept});
        built.emplace(std::move(words), n);
    }
    WordRuns &runs = *built;
    progress.reset();

    StartUnits start;
    int startKey = -1;
    if (options.startGiven) {
        start = startUnits(pastedText(options.start), runs.words());
        const quint32 *last = start.ids.data() + start.ids.size() - n;
        startKey = std::find(last, last + n, UnknownUnit) == last + n ? runs.findKey(last) : -1;
        if (startKey < 0) {
            printError(QStringLiteral("the last %1 words of '%2' never occur in the input")
                               .arg(n)
                               .arg(shownValue(start.text))
                               .toUtf8());
            return TroubleStatus;
        }
    }

    const std::optional<unsigned int> seed =
            options.seedGiven ? options.seed : RandomSource::entropySeed();
    if (!seed) {
        printError("the system gives no random seed: give one with --seed");
        return TroubleStatus;
    }
    if (options.stats) {
        const int sequences = runs.recordCount();
        const double average = double(runs.runCount()) / double(sequences);
        const QByteArray line =
                QStringLiteral("%1 words with %2 unique sequences of %3 words, averaging %4 "
                               "options per sequence")
                        .arg(runs.words().unitCount())
                        .arg(sequences)
                        .arg(n)
                        .arg(average, 0, 'f', 2)
                        .toUtf8();
        std::fprintf(stderr, "%s\nseed: %u\n", line.constData(), *seed);
    }
    RandomSource::useSeededGenerator(*seed);

    if (options.items.kind != ItemSettings::Kind::None)
        return writeWordItems(options, runs, start, startKey);
    if (!writeWordWalk(runs, options.count, start, startKey)) {
        printError(writeErrorLine());
        return TroubleStatus;
    }
    return 0;
}
