// SPDX-License-Identifier: MIT
#ifndef REFERENCEMODEL_H
#define REFERENCEMODEL_H

#include "sequencetable.h"

#include <QString>

// The straightforward loops: a mid() and an operator[] for every position,
// the whole key list at every restart, a list of a record's keys at every
// choice. Same draws, same results as the model; only slower.
namespace Reference {

void buildTable(SequenceTable &table, const QString &text, int n);
QString statisticsLine(const SequenceTable &table, int textLength, int n);
QChar choose(const SequenceOptions &options);
QString generate(SequenceTable &table, const QString &text, int n, int targetLength);

} // namespace Reference

#endif // REFERENCEMODEL_H
