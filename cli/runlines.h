// SPDX-License-Identifier: MIT
#ifndef RUNLINES_H
#define RUNLINES_H

#include "options.h"
#include "output.h"
#include "utf8.h"

#include "table/modellimits.h"
#include "walk/itemkinds.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <vector>

// What the character and the word runs of natterly-cli say and share.

// The statuses of grep and diff, which scripts already know: 2 for a
// command line that makes no sense, 1 for a run that could not be done.
constexpr int UsageStatus = 2;
constexpr int TroubleStatus = 1;

// The walk goes to standard output in chunks of this many code units: each
// one is written as soon as it is made, and the memory stays the same
// however long the text. 64 Ki units make one write per 128 KiB of UTF-16,
// rare beside the walk's own work, with buffers that stay small.
constexpr int ChunkUnits = 1 << 16;
// A chunk can hold more: the last step of a walk to ChunkUnits, a restart,
// passes it by up to n - 1 units, and the one step more for a cut inside a
// surrogate pair adds up to n.
constexpr int ChunkRoom = ChunkUnits + 2 * ModelLimits::MaximumSequenceLength;

void printError(const QByteArray &line);

// Writes chunks of UTF-16 to standard output as UTF-8: a surrogate pair
// cut between two chunks is joined again, and a lone surrogate becomes
// U+FFFD. Its buffer holds the UTF-8 of a chunk of units, grown for a
// longer one.
class ChunkWriter
{
public:
    explicit ChunkWriter(int units = 0)
        : m_bytes(Utf8Encoder::maximumBytes(units))
    {
    }
    // Writes count units; last: the walk's end, where a surrogate waiting
    // for its pair is written alone.
    bool write(const QChar *units, int count, bool last = false)
    {
        if (Utf8Encoder::maximumBytes(count) > m_bytes.size())
            m_bytes.resize(Utf8Encoder::maximumBytes(count));
        char *end = m_encoder.encode(units, count, m_bytes.data());
        if (last)
            end = m_encoder.finish(end);
        return m_output.write(m_bytes.data(), std::size_t(end - m_bytes.data()));
    }
    bool write(const QString &chunk, bool last = false)
    {
        return write(chunk.constData(), int(chunk.size()), last);
    }

private:
    StandardOutput m_output;
    Utf8Encoder m_encoder;
    std::vector<char> m_bytes;
};

// The walk's seed: the one given, else one from the system. Writes the
// statistics line and the seed when --stats asks, and seeds the draws;
// false, the error written, when the system gives no seed.
bool seedTheWalk(const Options &options, const QByteArray &statisticsLine);

// The line for a failed write to standard output, errno its reason.
QByteArray writeErrorLine();

// The status after writing help or version text through stdio.
int flushedStatus();

// A value given on the command line as a line shows it: one of more than
// ShownUnits units by its last ShownUnits, after an ellipsis, which hold
// what the line is about, a start's last characters.
constexpr int ShownUnits = 60;
QString shownValue(const QString &value);

// Prints a short-of-memory line, when there is one; whether it did.
bool printShortage(const QString &line);

// The line for a text without an item start.
QByteArray noItemStartLine(ItemSettings::Kind kind, int n, bool words);

// The line --stats writes for a word model of units words, with sequences
// keys and runs distinct runs at sequence length n.
QByteArray wordStatisticsLine(qint64 units, int sequences, int runs, int n);

const char *itemName(const ItemSettings &settings);

// Writes the items that walk's next() gives, each on a line of its own,
// in chunks as the plain walk does, then the counts that --stats asks
// for; the status of the run.
template<typename ItemSource>
int writeItemsFrom(ItemSource &walk, const Options &options)
{
    const ItemSettings &settings = options.items;
    ChunkWriter writer;
    QString chunk;
    const auto flush = [&]() {
        const bool written = writer.write(chunk);
        chunk.resize(0);
        return written;
    };
    QString item;
    while (walk.counts().written < settings.count && walk.next(item)) {
        chunk += item;
        chunk += QLatin1Char('\n');
        if (chunk.size() >= ChunkUnits && !flush()) {
            printError(writeErrorLine());
            return TroubleStatus;
        }
    }
    if (!flush()) {
        printError(writeErrorLine());
        return TroubleStatus;
    }
    const ItemCounts &counts = walk.counts();
    if (options.stats) {
        std::fprintf(stderr,
                     "items: %lld written, %lld dropped as copies, %lld dropped as too long",
                     counts.written, counts.copies, counts.tooLong);
        if (settings.kind == ItemSettings::Kind::Sentences)
            std::fprintf(stderr, ", %lld dropped as no whole sentence", counts.notSentences);
        std::fputc('\n', stderr);
    }
    if (counts.written < settings.count) {
        printError(QStringLiteral("found %1 of the %2 %3%4 asked for in %5 %6")
                           .arg(counts.written)
                           .arg(settings.count)
                           .arg(QLatin1String(settings.newOnly ? "new " : ""),
                                QLatin1String(itemName(settings)))
                           .arg(counts.tries)
                           .arg(QLatin1String(counts.tries == 1 ? "try" : "tries"))
                           .toUtf8());
        return TroubleStatus;
    }
    return 0;
}

#endif // RUNLINES_H
