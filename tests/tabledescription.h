// SPDX-License-Identifier: MIT
#ifndef TABLEDESCRIPTION_H
#define TABLEDESCRIPTION_H

#include "sequencetable.h"

#include <QStringList>

// One line for a whole table, in key order: "ab{c:1}=1 bc{d:1}=1".
inline QString describeTable(const SequenceTable &table)
{
    QStringList records;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        QStringList counts;
        for (auto count = it->counts.cbegin(); count != it->counts.cend(); ++count)
            counts << QString(count.key()) + QLatin1Char(':') + QString::number(count.value());
        records << it.key() + QLatin1Char('{') + counts.join(QLatin1Char(',')) + QLatin1String("}=")
                        + QString::number(it->total);
    }
    return records.join(QLatin1Char(' '));
}

#endif // TABLEDESCRIPTION_H
