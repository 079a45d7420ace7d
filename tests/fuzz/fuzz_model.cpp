// SPDX-License-Identifier: MIT
// Feeds the table build, the statistics line and the generation with any
// text, N, target and draws, and checks what must hold whatever the input,
// each by a second, naive computation; and the same walk over the steps in
// text order, in pieces; and the runs counted on worker threads against
// the serial count.
//
// Input layout: byte 0 picks N (over the window's range, 1 to 20), bytes
// 1-2 the target (from the window's least, 10, to 4,009), bytes 3-4
// how many UTF-16 code units of text follow (little endian, as many as
// there are); the bytes after the text are the draws, two bytes each, used
// over and over.
#include "build/runcounting.h"
#include "countedrunsdifference.h"
#include "drawsourceguard.h"
#include "referencemodel.h"
#include "table/modellimits.h"
#include "table/randomsource.h"
#include "table/sequencetable.h"
#include "threads/parallel.h"
#include "walk/sequenceruns.h"
#include "walkinpieces.h"

#include <QSet>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

class Input
{
public:
    Input(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    int byte() { return m_position < m_size ? m_data[m_position++] : 0; }
    int word()
    {
        const int low = byte();
        return low | (byte() << 8);
    }
    size_t remaining() const { return m_size - m_position; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_position = 0;
};

// The draws of the input, cycled; 0 forever when there are none.
class Draws
{
public:
    explicit Draws(std::vector<int> draws)
        : m_draws(std::move(draws))
        , m_guard([this] {
            if (m_draws.empty())
                return 0;
            const int draw = m_draws[m_next];
            m_next = (m_next + 1) % m_draws.size();
            return draw;
        })
    {
    }

private:
    std::vector<int> m_draws;
    size_t m_next = 0;
    DrawSourceGuard m_guard; // last: installed once the draws above exist
};

void checkTable(const SequenceTable &table, const QString &text, int n)
{
    long long totals = 0;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        check(it.key().size() == n, "every key has N code units");
        long long sum = 0;
        for (const int count : it->counts) {
            check(count >= 1, "every count is at least 1");
            sum += count;
        }
        check(sum == it->total, "total is the sum of the counts");
        totals += it->total;
    }
    check(totals == std::max(0, text.size() - n), "totals sum to max(0, L - N)");

    std::map<std::u16string, std::set<char16_t>> naive;
    const std::u16string units(reinterpret_cast<const char16_t *>(text.utf16()),
                               size_t(text.size()));
    for (int i = 0; i + n < text.size(); ++i)
        naive[units.substr(size_t(i), size_t(n))].insert(units[size_t(i + n)]);
    long long options = 0;
    for (const auto &entry : naive)
        options += entry.second.size();
    long long tableOptions = 0;
    for (const SequenceOptions &record : table)
        tableOptions += record.counts.size();
    check(table.size() == int(naive.size()), "S matches a naive count");
    check(tableOptions == options, "O matches a naive count");

    // The figures are the naive ones; the formatting is the unit tests' concern.
    const QString expected = QStringLiteral("%1 characters with %2 unique sequences of %3, "
                                            "averaging %4 options per sequence")
                                     .arg(text.size())
                                     .arg(int(naive.size()))
                                     .arg(n)
                                     .arg(double(options) / double(naive.size()), 0, 'f', 2);
    check(statisticsLine(table, text.size(), n) == expected, "statistics line");
}

// Replays output against the table after the run: where the current
// sequence had followers the next character was a choice, and it must
// have followed that sequence in the text; elsewhere a restart appended a
// whole key.
void checkOutput(const SequenceTable &table, const QString &text, int n, int target,
                 const QString &output)
{
    if (text.isEmpty()) {
        check(output.isEmpty(), "an empty text gives an empty output");
        return;
    }
    check(output.size() >= target, "output reaches the target");
    check(output.size() <= std::max(target + n - 1, int(text.left(n).size())),
          "output passes the target by < N");
    check(output.startsWith(text.left(n)), "output begins with the first N of the text");

    QSet<QString> runs;
    for (int i = 0; i + n < text.size(); ++i)
        runs.insert(text.mid(i, n + 1));

    QString current = text.left(n);
    int position = current.size();
    while (position < output.size()) {
        const auto record = table.constFind(current);
        check(record != table.cend(), "every sequence met is a key afterwards");
        if (record->total != 0) {
            const QChar c = output.at(position);
            check(record->counts.contains(c), "a choice is a follower of its sequence");
            check(runs.contains(current + c), "a choice with the N before it occurs in the text");
            current = output.mid(position + 1 - n, n);
            ++position;
        } else {
            const int keyLength = table.firstKey().size();
            current = output.mid(position, keyLength);
            check(table.contains(current), "a restart appends a whole key");
            position += keyLength;
        }
    }
    check(position == output.size(), "the output ends at a step");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input input(data, size);
    using namespace ModelLimits;
    const int n = MinimumSequenceLength
            + input.byte() % (MaximumSequenceLength - MinimumSequenceLength + 1);
    const int target = MinimumOutputLength + input.word() % 4000;
    const int length = int(std::min<size_t>(size_t(input.word()), input.remaining() / 2));
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text.append(QChar(ushort(input.word())));
    std::vector<int> draws;
    while (input.remaining() >= 2)
        draws.push_back(input.word() & RandomSource::MaximumDraw);

    SequenceRuns runs(text, n);
    SequenceTable table;
    runs.fillTable(table);
    checkTable(table, text, n);
    check(statisticsLine(int(text.size()), runs.recordCount(), runs.runCount(), n)
                  == statisticsLine(table, int(text.size()), n),
          "the runs' statistics line is the table's");

    SequenceTable reference;
    Reference::buildTable(reference, text, n);
    QString expected;
    {
        Draws scripted(draws);
        expected = Reference::generate(reference, text, n, target);
    }
    QString output;
    {
        Draws scripted(draws);
        output = runs.generateText(table, target);
    }
    check(output == expected, "the same output as the plain walk");
    check(table.keys() == reference.keys(), "the same records inserted as the plain walk");
    checkOutput(table, text, n, target, output);

    // The command line's layout, walked in pieces of a length the input
    // picks, walks the same.
    SequenceRuns textOrder(text, n, SequenceRuns::StepOrder::Text);
    check(textOrder.recordCount() == runs.recordCount() && textOrder.runCount() == runs.runCount(),
          "text order counts the records and runs of key order");
    QString pieces;
    {
        Draws scripted(draws);
        pieces = walkInPieces(textOrder, text, target, 1 + target % 61);
    }
    check(pieces == expected, "text order walked in pieces gives the plain walk's output");
    SequenceTable textOrderTable;
    textOrder.fillTable(textOrderTable);
    SequenceTable built;
    Reference::buildTable(built, text, n);
    check(textOrderTable.keys() == built.keys(), "text order fills the build's table");

    // Counted on three workers, however short the text, the runs are the
    // serial count's, field by field.
    if (text.size() > n) {
        CountedRuns serialRuns;
        CountedRuns serialRecords;
        {
            const Parallel::ThreadCount serial(1);
            serialRuns = countRuns(text, n, RollingHash::finish);
            serialRecords = countRunsWithRecords(text, n, RollingHash::finish);
        }
        const Parallel::ThreadCount threads(3);
        const ThreadedCounting::Threshold always(1);
        check(difference(countRuns(text, n, RollingHash::finish), serialRuns).isEmpty(),
              "threaded counting counts the serial runs");
        check(difference(countRunsWithRecords(text, n, RollingHash::finish), serialRecords)
                      .isEmpty(),
              "threaded counting with records counts the serial runs and records");
    }
    return 0;
}
