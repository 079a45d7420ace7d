// SPDX-License-Identifier: MIT
#ifndef SEQUENCETABLE_H
#define SEQUENCETABLE_H

#include "table/sequenceoptions.h"

#include <QMap>
#include <QString>

// Sequence of N code units -> what followed it, in QString order.
using SequenceTable = QMap<QString, SequenceOptions>;

// "L characters with S unique sequences of N, averaging A options per
// sequence", where A is options / sequences: nan for no sequence.
QString statisticsLine(int textLength, int sequences, int options, int n);

// The line for a built table: its records are the sequences, their
// followers the options.
QString statisticsLine(const SequenceTable &table, int textLength, int n);

#endif // SEQUENCETABLE_H
