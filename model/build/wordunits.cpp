// SPDX-License-Identifier: MIT
#include "build/wordunits.h"

#include "build/spellingnumbering.h"
#include "build/wordpieces.h"
#include "memory/memorywatch.h"

QStringList wordUnits(const QString &text)
{
    WordText words;
    std::vector<Piece> pieces = splitPieces(text);
    joinPieces(pieces, words);
    QStringList units;
    for (size_t i = 0; i + 1 < words.starts.size(); ++i)
        units << words.written.mid(words.starts[i], words.starts[i + 1] - words.starts[i]);
    return units;
}

WordText splitWords(const QString &text, std::vector<int> *pieceUnits)
{
    WordText words;
    std::vector<Piece> pieces = splitPieces(text);
    const std::vector<int> firstUnits = joinPieces(pieces, words);
    // A single piece's starts grew by doubling: the copy that drops the
    // spare capacity is a block of its own.
    if (words.starts.capacity() > words.starts.size()) {
        MemoryWatch::allow(qint64(words.starts.size()) * qint64(sizeof(int)));
        words.starts.shrink_to_fit();
    }
    numberSpellings(pieces, firstUnits, words);
    Q_ASSERT(words.invariantsHold());
    if (pieceUnits != nullptr)
        *pieceUnits = firstUnits;
    return words;
}
