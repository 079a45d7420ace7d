// SPDX-License-Identifier: MIT
#ifndef SPELLINGNUMBERING_H
#define SPELLINGNUMBERING_H

#include "build/wordpieces.h"
#include "build/wordtext.h"

#include <vector>

// The spellings of the pieces' units numbered in the whole: words'
// spellings and spelling starts in string order, and each unit's id in
// them, from its piece's ids. pieceUnits holds each piece's first unit in
// words, as joinPieces() gives it. The pieces' spellings are shared out
// among shards by their hashes, each shard's numbered as met and sorted on
// a worker of its own; the shards hold distinct spellings, so merging
// their orders gives the whole's.
void numberSpellings(const std::vector<Piece> &pieces, const std::vector<int> &pieceUnits,
                     WordText &words);

#endif // SPELLINGNUMBERING_H
