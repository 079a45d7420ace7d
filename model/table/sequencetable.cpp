// SPDX-License-Identifier: MIT
#include "table/sequencetable.h"

namespace {

const char statisticsFormat[] =
        "%1 characters with %2 unique sequences of %3, averaging %4 options per sequence";

} // namespace

QString statisticsLine(int textLength, int sequences, int options, int n)
{
    // Dividing as doubles keeps the fraction, 7 options over 4 sequences giving 1.75, and makes 0
    // over 0 nan.
    const double average = static_cast<double>(options) / static_cast<double>(sequences);
    // Each arg() fills the lowest-numbered marker left, so the calls must keep this order.
    return QString::fromLatin1(statisticsFormat)
            .arg(textLength)
            .arg(sequences)
            .arg(n)
            .arg(average, 0, 'f', 2);
}

QString statisticsLine(const SequenceTable &table, int textLength, int n)
{
    int sequences = 0;
    int options = 0;
    for (const SequenceOptions &record : table) {
        ++sequences;
        // Adds distinct followers, not occurrences: counts of 3 and 1 add 2.
        options += int(record.counts.size());
    }
    return statisticsLine(textLength, sequences, options, n);
}
