// SPDX-License-Identifier: MIT
#ifndef REFERENCEWORDS_H
#define REFERENCEWORDS_H

#include <QStringList>

// The word-level model the plain way: a std::map from each sequence of n
// units, a std::vector of them, to a std::map of its followers and their
// counts; the walk looks its key up at every step and lists every key at
// every restart. Same draws, same units as the fast word walk.
namespace Reference {

// The walk over units until it holds at least targetUnits, from their
// first n; written one after another, with a space before each restart's
// key when the last unit ends without white space.
QString generateWords(const QStringList &units, int n, int targetUnits);

// Lines of words, tried one after another until count are kept or tries
// are spent: each from a line start drawn among those whose line holds n
// units or more, walked until a unit holds a line break (cut before it)
// or the walk meets a dead end; dropped when longer than maximumLength
// characters, or with newOnly when a line of the text or one kept spells
// it so.
QStringList generateWordLines(const QStringList &units, int n, int count, int maximumLength,
                              bool newOnly, int tries);

} // namespace Reference

#endif // REFERENCEWORDS_H
