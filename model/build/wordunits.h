// SPDX-License-Identifier: MIT
#ifndef WORDUNITS_H
#define WORDUNITS_H

#include "build/wordtext.h"

#include <QString>
#include <QStringList>

// A text's word units (wordrule.h has what one is): split in pieces on the
// workers (wordpieces.h), joined, and their spellings numbered in string
// order (spellingnumbering.h).

// The units of text, each as written.
QStringList wordUnits(const QString &text);

// The units of text with their ids.
WordText splitWords(const QString &text);

#endif // WORDUNITS_H
