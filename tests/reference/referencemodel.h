// SPDX-License-Identifier: MIT
#ifndef REFERENCEMODEL_H
#define REFERENCEMODEL_H

#include "table/sequencetable.h"
#include "walk/itemwalk.h"

#include <QString>

// The straightforward loops: a mid() and an operator[] for every position,
// the whole key list at every restart, a list of a record's keys at every
// choice. Same draws, same results as the model; only slower.
namespace Reference {

void buildTable(SequenceTable &table, const QString &text, int n);
QString statisticsLine(const SequenceTable &table, int textLength, int n);
QChar choose(const SequenceOptions &options);
// From the text's first n units, or from start and its last n units.
QString generate(SequenceTable &table, const QString &text, int n, int targetLength,
                 const QString &start = QString());

// Whole lines or sentences, tried one after another: the lines of the text
// by splitting it, its sentences from one finder over all of its
// paragraphs joined, a fresh finder over each item after every letter it
// gets, and copies found by searching the whole text and the items kept.
struct Items
{
    QStringList items;
    ItemCounts counts;
};
Items generateItems(const QString &text, int n, const ItemSettings &settings,
                    const QString &start = QString());

} // namespace Reference

#endif // REFERENCEMODEL_H
