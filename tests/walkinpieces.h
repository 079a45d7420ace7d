// SPDX-License-Identifier: MIT
#ifndef WALKINPIECES_H
#define WALKINPIECES_H

#include "walk/sequenceruns.h"

#include <QString>

// The walk to target in pieces of pieceLength units, each walked on from
// where the last stopped, the last one only as long as the target needs;
// the empty text's walk appends nothing, so it stops after one piece.
inline QString walkInPieces(SequenceRuns &runs, const QString &text, int target, int pieceLength)
{
    QString output;
    QString piece;
    SequenceRuns::Walk walk;
    do {
        piece.resize(0);
        runs.continueWalk(walk, piece, qMin(pieceLength, target - int(output.size())));
        output += piece;
    } while (output.size() < target && !text.isEmpty());
    return output;
}

#endif // WALKINPIECES_H
