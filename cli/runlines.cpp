// SPDX-License-Identifier: MIT
#include "runlines.h"

#include "standardstreams.h"

#include "table/randomsource.h"

#include <QChar>
#include <QStringView>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

// Builds the lines a run reports and prints them to standard error, apart from the generated text
// on standard output. Nothing is stored here, but order matters: writeErrorLine() reads errno, so
// it must directly follow the failed write, and seedTheWalk() must run before the walk draws.
void printError(const QByteArray &line)
{
    std::fprintf(stderr, "natterly-cli: %s\n", line.constData());
}

bool seedTheWalk(const Options &options, const QByteArray &statisticsLine)
{
    // Without a seed of its own every run is new, even many within a
    // second; --stats tells the seed, so that any run can be repeated.
    const std::optional<unsigned int> seed =
            options.seedGiven ? options.seed : RandomSource::entropySeed();
    if (!seed) {
        printError("the system gives no random seed: give one with --seed");
        return false;
    }
    // Only read here, so without --stats a caller may pass an empty line, as walkWords() does.
    if (options.stats)
        std::fprintf(stderr, "%s\nseed: %u\n", statisticsLine.constData(), *seed);
    RandomSource::useSeededGenerator(*seed);
    return true;
}

QByteArray writeErrorLine()
{
    // An errno of 0 means stdio kept no reason; strerror(0) would describe a success.
    return errno == 0 ? QByteArrayLiteral("write error")
                      : "write error: " + QByteArray(std::strerror(errno));
}

int flushedStatus()
{
    if (StandardStreams::flushOutput())
        return 0;
    printError(writeErrorLine());
    return TroubleStatus;
}

QString shownValue(const QString &value)
{
    if (value.size() <= ShownUnits)
        return value;
    QStringView tail = QStringView(value).right(ShownUnits);
    // The cut may fall inside a surrogate pair: its low half is dropped, leaving 59 units after
    // the ellipsis.
    if (tail.front().isLowSurrogate())
        tail = tail.mid(1);
    return QChar(0x2026) + tail.toString();
}

bool printShortage(const QString &line)
{
    if (!line.isEmpty())
        printError(line.toUtf8());
    // True tells the caller to stop with TroubleStatus.
    return !line.isEmpty();
}

QByteArray noItemStartLine(ItemSettings::Kind kind, int n, bool words)
{
    return QStringLiteral("the input has no %1 of %2 %3 or more")
            .arg(QLatin1String(kind == ItemSettings::Kind::Lines ? "line" : "sentence"))
            .arg(n)
            .arg(QLatin1String(!words           ? "characters"
                                       : n == 1 ? "word"
                                                : "words"))
            .toUtf8();
}

QByteArray wordStatisticsLine(qint64 units, int sequences, int runs, int n)
{
    const auto counted = [](qint64 count, const char *one, const char *many) {
        return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
    };
    // No sequence, no options: an average of none rather than 0 / 0.
    const double average = sequences == 0 ? 0.0 : double(runs) / double(sequences);
    // The first arg() fills %1 to %3 in one pass, leaving %4 for the average: 500 runs over 400
    // sequences give 1.25.
    return QStringLiteral("%1 with %2 of %3, averaging %4 options per sequence")
            .arg(counted(units, "word", "words"),
                 counted(sequences, "unique sequence", "unique sequences"),
                 counted(n, "word", "words"))
            .arg(average, 0, 'f', 2)
            .toUtf8();
}

const char *itemName(const ItemSettings &settings)
{
    // Any kind but Lines reads as sentences, so callers come here only once a kind is chosen.
    return settings.kind == ItemSettings::Kind::Lines ? "lines" : "sentences";
}
