// SPDX-License-Identifier: MIT
#ifndef WORDPIECES_H
#define WORDPIECES_H

#include "build/wordtext.h"

#include <QString>
#include <QStringView>

#include <vector>

// A stretch of the text split alone, its units numbered by their spellings
// as first met there.
// Invariants, once split:
// 1. words holds the stretch's written text and starts, and an id for
//    each unit, each below the number of firstUnits.
// 2. firstUnits and hashes have one entry per distinct spelling: the
//    first unit spelled so and its hash, in the order they were met.
struct Piece
{
    WordText words;
    std::vector<int> firstUnits; // each spelling's first unit
    std::vector<uint> hashes;    // each spelling's hash
    bool hasWord = false;
};

// How many pieces a text of length code units is cut in, at most: two for
// each thread, or one for a short text or a single thread.
int pieceCount(qint64 length);

// Where the text is cut in pieces: 0, each piece's start after the first,
// and the text's length. Fewer than pieceCount() where the text has few
// line breaks to cut at.
std::vector<int> pieceCuts(QStringView text);

// The pieces a text is split in, each split and numbered on a worker of
// its own: one for a short text or a single thread.
std::vector<Piece> splitPieces(const QString &text);

// The pieces' written texts and starts one after another in words, with
// each piece's first unit; the ids stay in the pieces.
std::vector<int> joinPieces(std::vector<Piece> &pieces, WordText &words);

#endif // WORDPIECES_H
