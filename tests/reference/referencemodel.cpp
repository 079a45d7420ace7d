// SPDX-License-Identifier: MIT
#include "referencemodel.h"

#include "randomindex.h"
#include "randomsource.h"

namespace Reference {

void buildTable(SequenceTable &table, const QString &text, int n)
{
    for (int i = 0; i < text.size() - n; ++i)
        table[text.mid(i, n)].add(text.at(i + n));
}

QString statisticsLine(const SequenceTable &table, int textLength, int n)
{
    int sequences = 0;
    int options = 0;
    const QList<QString> keys = table.keys();
    for (const QString &key : keys) {
        ++sequences;
        options += table.value(key).counts.size();
    }
    const double average = double(options) / double(sequences);
    return QString("%1 characters with %2 unique sequences of %3, averaging %4 options per "
                   "sequence")
            .arg(textLength)
            .arg(sequences)
            .arg(n)
            .arg(average, 0, 'f', 2);
}

QChar choose(const SequenceOptions &options)
{
    const QList<QChar> keys = options.counts.keys();
    if (keys.size() == 1)
        return keys.first();
    const int r = scaleDraw(RandomSource::draw(), options.total);
    int sum = 0;
    for (QChar key : keys) {
        sum += options.counts.value(key);
        if (r < sum)
            return key;
    }
    return QLatin1Char(' ');
}

QString generate(SequenceTable &table, const QString &text, int n, int targetLength)
{
    QString current = text.left(n);
    QString output = current;
    while (output.size() < targetLength) {
        const SequenceOptions options = table[current];
        if (options.total != 0) {
            output.append(choose(options));
            current = output.right(n);
        } else {
            const QList<QString> keys = table.keys();
            current = keys.at(randomIndex(keys.size()));
            if (current.isEmpty())
                break;
            output.append(current);
        }
    }
    return output;
}

} // namespace Reference
