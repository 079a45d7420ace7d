// SPDX-License-Identifier: MIT
#ifndef WORDRUN_H
#define WORDRUN_H

#include "options.h"

#include <QString>

// natterly-cli's run at word level, from the text as the model sees it
// (pasted, and for sentences with its paragraphs joined): the status.
int runWords(const Options &options, QString text);

#endif // WORDRUN_H
