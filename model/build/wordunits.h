// SPDX-License-Identifier: MIT
#ifndef WORDUNITS_H
#define WORDUNITS_H

#include "build/wordtext.h"

#include <QString>
#include <QStringList>

#include <vector>

// A text's word units (wordrule.h has what one is): split in pieces on the
// workers (wordpieces.h), joined, and their spellings numbered in string
// order (spellingnumbering.h).

// The units of text, each as written.
QStringList wordUnits(const QString &text);

// The units of text with their ids; each piece's first unit in
// pieceUnits, where given.
WordText splitWords(const QString &text, std::vector<int> *pieceUnits = nullptr);

#endif // WORDUNITS_H
