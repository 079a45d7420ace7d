// SPDX-License-Identifier: MIT
// natterly-cli: the window's model and walk on the command line.
#include "input.h"
#include "options.h"
#include "runlines.h"
#include "standardstreams.h"
#include "terminalprogress.h"
#include "utf8.h"
#include "wordrun.h"

#include "estimates/memoryneed.h"
#include "estimates/memoryplan.h"
#include "memory/heapsettings.h"
#include "memory/memorybudget.h"
#include "memory/memorywatch.h"
#include "table/modellimits.h"
#include "table/sequencetable.h"
#include "walk/itemwalk.h"
#include "walk/pastedtext.h"
#include "walk/sequenceruns.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

// The shortest walk for which the text and the steps move onto huge pages.
constexpr quint64 HugePagesWalkFrom = 1000000;

// Writes the first count code units of the walk (all of it for 0), plus one
// where the cut would split a surrogate pair. The walk begins with start,
// then walks on from the key at startKey, when one is given.
bool writeWalk(SequenceRuns &runs, quint64 count, const QString &start, int startKey)
{
    SequenceRuns::Walk walk = startKey < 0 ? SequenceRuns::Walk() : runs.walkAt(startKey);
    QString chunk = start;
    chunk.reserve(int(start.size()) + ChunkRoom);
    ChunkWriter writer(int(start.size()) + ChunkRoom);
    quint64 written = 0;
    for (bool last = false; !last; chunk.resize(0)) {
        runs.continueWalk(walk, chunk, qMax(ChunkUnits, int(chunk.size())));
        int take = int(chunk.size());
        if (count != 0 && count - written <= quint64(take)) {
            take = int(count - written);
            if (take > 0 && chunk.at(take - 1).isHighSurrogate()) {
                if (take == chunk.size())
                    runs.continueWalk(walk, chunk, take + 1);
                if (chunk.at(take).isLowSurrogate())
                    ++take;
            }
            last = true;
        }
        if (!writer.write(chunk.constData(), take, last))
            return false;
        written += quint64(take);
    }
    return true;
}

// Writes the items, each on a line of its own, in chunks as the walk
// does; the status of the run.
int writeItems(const Options &options, SequenceRuns &runs, const QString &text,
               const QString &start, int startKey)
{
    const ItemSettings &settings = options.items;
    const int n = options.n;
    // What the starts, the copy check's indexes and the finder of
    // sentences take, weighed before any of it is made.
    const qint64 starts = startKey < 0 ? mostItemStarts(text, n) : 0;
    MemoryFigures need = settings.newOnly ? CopyCheck::need(text, settings) : MemoryFigures();
    const qint64 finding = ItemWalk::bytesPerStart() * starts
            + (settings.kind == ItemSettings::Kind::Sentences ? text.size() + 1 : 0);
    need.resident += finding;
    need.addressSpace += finding;
    if (printShortage(MemoryBudget::shortage(n, need)))
        return TroubleStatus;
    std::vector<int> itemStartsOfText;
    if (startKey < 0) {
        itemStartsOfText = itemStarts(text, n, settings.kind);
        if (itemStartsOfText.empty()) {
            printError(noItemStartLine(settings.kind, n, false));
            return TroubleStatus;
        }
    }
    std::optional<CopyCheck> copies;
    if (settings.newOnly)
        copies.emplace(text, n, settings);
    ItemWalk walk(runs, text, n, settings, std::move(itemStartsOfText), start, startKey,
                  copies ? &*copies : nullptr);

    return writeItemsFrom(walk, options);
}

// Reads the inputs as the model sees them: what the window's pane would
// hold after a paste, and for sentences its paragraphs joined. False, with
// the error written, where there is nothing to build on.
bool readText(const Options &options, QString &text)
{
    // Every run writes: a closed output fails it before the reading.
    if (StandardStreams::wasClosed(STDOUT_FILENO)) {
        errno = EBADF;
        printError(writeErrorLine());
        return false;
    }
    QByteArray error;
    if (!readInputs(options.inputs, text, error)) {
        printError(error);
        return false;
    }
    text = pastedText(std::move(text));
    if (options.items.kind == ItemSettings::Kind::Sentences) {
        text = joinedParagraphs(std::move(text));
        // White space and signs alone join to nothing: no model to build.
        if (text.isEmpty()) {
            printError(noItemStartLine(options.items.kind, options.n, options.words));
            return false;
        }
    }
    return true;
}

// The given start as pasted, and the key the walk goes on from: where its
// last N characters first occur. False, with the error written, where they
// never do; startKey stays -1 where no start is given.
bool findStart(const Options &options, const QString &text, QString &start, int &startKey)
{
    startKey = -1;
    if (!options.startGiven)
        return true;
    start = pastedText(options.start);
    startKey = int(text.indexOf(start.right(options.n)));
    if (startKey >= 0)
        return true;
    printError(QStringLiteral("the last %1 characters of '%2' never occur in the input")
                       .arg(options.n)
                       .arg(shownValue(start))
                       .toUtf8());
    return false;
}

int runCharacters(const Options &options, const QString &text)
{
    const int textLength = int(text.size());
    // Nothing is built that would not fit: refused at once when the
    // forecast is far beyond the room, else before the first block that
    // would not fit, and before the order of the keys and the buffers once
    // the runs are known.
    constexpr auto order = SequenceRuns::StepOrder::Text;
    const MemoryPlan::Plan plan =
            MemoryPlan::plan(text, options.n, [&](const MemoryNeed::RunCounts &counts) {
                return MemoryNeed::commandLine(counts, textLength, options.n);
            });
    if (printShortage(plan.shortage))
        return TroubleStatus;
    const MemoryWatch::Scope watch(plan.expected, plan.worstCaseFits, plan.countsOnWorkers,
                                   plan.held);
    // The runs share the text with the items and the start, which read it.
    std::optional<TerminalProgress> progress(std::in_place);
    SequenceRuns runs(text, options.n, order);
    progress.reset();
    const qint64 walking = MemoryNeed::keyOrdering(runs.recordCount())
            + qint64(sizeof(QChar) + Utf8Encoder::maximumBytes(1)) * ChunkRoom;
    if (printShortage(MemoryBudget::shortage(options.n, {walking, walking})))
        return TroubleStatus;
    // The move pays before millions of steps, not for a few.
    if (options.count == 0 || options.count >= HugePagesWalkFrom
        || options.items.kind != ItemSettings::Kind::None)
        runs.moveToHugePages();

    QString start;
    int startKey = -1;
    if (!findStart(options, text, start, startKey))
        return TroubleStatus;

    const QByteArray line = options.stats
            ? statisticsLine(textLength, runs.recordCount(), runs.runCount(), options.n).toUtf8()
            : QByteArray();
    if (!seedTheWalk(options, line))
        return TroubleStatus;

    if (options.items.kind != ItemSettings::Kind::None)
        return writeItems(options, runs, text, start, startKey);
    if (!writeWalk(runs, options.count, start, startKey)) {
        printError(writeErrorLine());
        return TroubleStatus;
    }
    return 0;
}

int run(const Options &options)
{
    QString text;
    if (!readText(options, text))
        return TroubleStatus;
    if (options.words)
        return runWords(options, std::move(text));
    return runCharacters(options, text);
}

} // namespace

int main(int argc, char *argv[])
{
    HeapSettings::forFrontEnd();
    if (!StandardStreams::secure()) {
        printError("/dev/null: " + QByteArray(std::strerror(errno)));
        return TroubleStatus;
    }
    // Byte for byte, so that file names reach open() as they were given.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLatin1(argv[i]);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("natterly-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NATTERLY_VERSION));

    const ParsedCommandLine parsed = parseCommandLine(arguments);
    switch (parsed.action) {
    case ParsedCommandLine::Action::UsageError:
        printError(parsed.text.toLatin1());
        std::fputs("Try 'natterly-cli --help' for more information.\n", stderr);
        return UsageStatus;
    case ParsedCommandLine::Action::ShowHelp:
        std::fputs(parsed.text.toLocal8Bit().constData(), stdout);
        return flushedStatus();
    case ParsedCommandLine::Action::ShowVersion:
        std::puts("natterly-cli (Natterly) " NATTERLY_VERSION);
        return flushedStatus();
    case ParsedCommandLine::Action::Run:
        break;
    }

    try {
        return run(parsed.options);
    } catch (const MemoryShortage &shortage) {
        printError(MemoryBudget::shortOfMemoryLine(parsed.options.n, shortage.need, shortage.room)
                           .toUtf8());
        return TroubleStatus;
    } catch (const std::bad_alloc &) {
        // Everything the run took is freed by now.
        printError(MemoryBudget::ranOutOfMemoryLine(parsed.options.n).toUtf8());
        return TroubleStatus;
    }
}
