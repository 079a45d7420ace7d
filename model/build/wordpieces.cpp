// SPDX-License-Identifier: MIT
#include "build/wordpieces.h"

#include "build/spellingtable.h"
#include "build/wordrule.h"
#include "memory/memorywatch.h"
#include "threads/parallel.h"

#include <QHash>

namespace {

constexpr QChar LineBreakUnit(u'\n');
// Below this many code units a text is split on the calling thread.
constexpr int PiecesFrom = 1 << 18;

// Where a long text is cut into pieces that split alike alone: at a word
// start after a line break and the white space after it. The gap before
// it is white space alone, which goes with the word before whichever way,
// and a line break ends a word wherever it stands.
int pieceStart(QStringView text, int from)
{
    const int length = int(text.size());
    for (int at = indexOfUnit(text, LineBreakUnit, from); at >= 0 && at < length;
         at = indexOfUnit(text, LineBreakUnit, at + 1)) {
        int next = at + 1;
        while (next < length && text[next].isSpace())
            ++next;
        if (next < length && text[next].isLetterOrNumber())
            return next;
    }
    return length;
}

// Each unit's id in its piece, by its spelling as first met there.
void numberPiece(Piece &piece)
{
    const WordText &words = piece.words;
    const int units = int(words.starts.size()) - 1;
    MemoryWatch::allow(qint64(units) * qint64(sizeof(quint32)));
    piece.words.ids.resize(size_t(units));
    SpellingTable table;
    for (int i = 0; i < units; ++i) {
        const QStringView unit = words.unit(i);
        const uint hash = qHash(unit);
        const int added = int(piece.firstUnits.size());
        const int id = table.find(hash, added, [&](int other) {
            return words.unit(piece.firstUnits[size_t(other)]) == unit;
        });
        if (id == added) {
            MemoryWatch::roomForOne(piece.firstUnits);
            MemoryWatch::roomForOne(piece.hashes);
            piece.firstUnits.push_back(i);
            piece.hashes.push_back(hash);
        }
        piece.words.ids[size_t(i)] = quint32(id);
    }
    Q_ASSERT(piece.hashes.size() == piece.firstUnits.size());
}

void splitAndNumber(QStringView text, Piece &piece)
{
    piece.hasWord = splitUnits(text, piece.words);
    numberPiece(piece);
}

} // namespace

int pieceCount(qint64 length)
{
    const int threads = Parallel::threads();
    return threads > 1 && length >= PiecesFrom ? threads * 2 : 1;
}

std::vector<Piece> splitPieces(const QString &text)
{
    const QStringView all(text);
    const int length = int(all.size());
    const int parts = pieceCount(length);
    std::vector<int> cuts{0};
    if (parts > 1) {
        for (int part = 1; part < parts; ++part) {
            const int cut = pieceStart(all, qMax(cuts.back(), int(qint64(length) * part / parts)));
            if (cut >= length)
                break;
            cuts.push_back(cut);
        }
    }
    cuts.push_back(length);
    std::vector<Piece> pieces(cuts.size() - 1);
    if (pieces.size() == 1) {
        splitAndNumber(all, pieces.front());
        return pieces;
    }
    Parallel::forEach(int(pieces.size()), [&](int part) {
        const auto at = size_t(part);
        splitAndNumber(all.mid(cuts[at], cuts[at + 1] - cuts[at]), pieces[at]);
    });
    // Only the first piece can lack a word; then what it holds goes with
    // the next one's first word.
    if (!pieces.front().hasWord) {
        pieces.assign(1, Piece());
        splitAndNumber(all, pieces.front());
    }
    return pieces;
}

std::vector<int> joinPieces(std::vector<Piece> &pieces, WordText &words)
{
    if (pieces.size() == 1) {
        words.written = std::move(pieces.front().words.written);
        words.starts = std::move(pieces.front().words.starts);
        return {0};
    }
    qint64 writtenLength = 0;
    qint64 units = 0;
    for (const Piece &piece : pieces) {
        writtenLength += piece.words.written.size();
        units += qint64(piece.words.starts.size()) - 1;
    }
    MemoryWatch::allow(writtenLength * qint64(sizeof(QChar)) + (units + 1) * qint64(sizeof(int)));
    words.written.resize(int(writtenLength));
    // The end's entry too: a push_back would double the block.
    words.starts.resize(size_t(units) + 1);
    std::vector<int> firstUnits;
    std::vector<int> offsets;
    int unitsBefore = 0;
    int writtenBefore = 0;
    for (const Piece &piece : pieces) {
        firstUnits.push_back(unitsBefore);
        offsets.push_back(writtenBefore);
        unitsBefore += int(piece.words.starts.size()) - 1;
        writtenBefore += int(piece.words.written.size());
    }
    QChar *written = words.written.data();
    Parallel::forEach(int(pieces.size()), [&](int part) {
        const auto at = size_t(part);
        WordText &piece = pieces[at].words;
        std::copy(piece.written.cbegin(), piece.written.cend(), written + offsets[at]);
        for (size_t i = 0; i + 1 < piece.starts.size(); ++i)
            words.starts[size_t(firstUnits[at]) + i] = piece.starts[i] + offsets[at];
        piece.written = QString();
        std::vector<int>().swap(piece.starts);
    });
    words.starts.back() = int(words.written.size());
    return firstUnits;
}
