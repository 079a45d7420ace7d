// SPDX-License-Identifier: MIT
#ifndef TABLEDESCRIPTION_H
#define TABLEDESCRIPTION_H

#include "table/sequencetable.h"

#include <QStringList>

// One record as text: "ab{c:1,d:2}=3".
inline QString describeRecord(const QString &key, const SequenceOptions &record)
{
    QStringList counts;
    for (auto count = record.counts.cbegin(); count != record.counts.cend(); ++count)
        counts << QString(count.key()) + QLatin1Char(':') + QString::number(count.value());
    return key + QLatin1Char('{') + counts.join(QLatin1Char(',')) + QLatin1String("}=")
            + QString::number(record.total);
}

// One line for a whole table, in key order: "ab{c:1}=1 bc{d:1}=1".
inline QString describeTable(const SequenceTable &table)
{
    QStringList records;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        records << describeRecord(it.key(), it.value());
    return records.join(QLatin1Char(' '));
}

#endif // TABLEDESCRIPTION_H
