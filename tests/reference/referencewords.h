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
// first n; written one after another.
QString generateWords(const QStringList &units, int n, int targetUnits);

} // namespace Reference

#endif // REFERENCEWORDS_H
