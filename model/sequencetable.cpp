#include "sequencetable.h"

SequenceTable buildSequenceTable(const QString &text, int n)
{
    SequenceTable table;
    for (int i = 0; i < text.size() - n; ++i)
        table[text.mid(i, n)].add(text.at(i + n));
    return table;
}

QString statisticsLine(const SequenceTable &table, int textLength, int n)
{
    int sequences = 0;
    int options = 0;
    for (const SequenceOptions &record : table) {
        ++sequences;
        options += record.counts.size();
    }
    const double average = static_cast<double>(options) / static_cast<double>(sequences);
    return QStringLiteral("%1 characters with %2 unique sequences of %3, averaging %4 options per sequence")
            .arg(textLength)
            .arg(sequences)
            .arg(n)
            .arg(average, 0, 'f', 2);
}
