// SPDX-License-Identifier: MIT
#ifndef TEXTGENERATOR_H
#define TEXTGENERATOR_H

#include "sequencetable.h"

#include <QString>

// Walks table at random from the first n code units of text until the
// result holds at least targetLength code units. A sequence without
// followers is a dead end: the walk restarts from a key picked uniformly
// and appends it whole. Sequences met that are not yet keys are inserted
// into table as empty records.
QString generateText(SequenceTable &table, const QString &text, int n, int targetLength);

#endif // TEXTGENERATOR_H
