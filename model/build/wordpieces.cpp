// SPDX-License-Identifier: MIT
#include "build/wordpieces.h"

#include "build/spellingtable.h"
#include "build/wordrule.h"
#include "memory/memorywatch.h"
#include "threads/parallel.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>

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

void splitAndNumber(QStringView text, Piece &piece, bool checked = false)
{
    piece.hasWord = splitUnits(text, piece.words, checked);
    numberPiece(piece);
    Q_ASSERT(std::all_of(piece.words.ids.cbegin(), piece.words.ids.cend(),
                         [&](quint32 id) { return id < piece.firstUnits.size(); }));
}

// What the pieces' splits take at once, checked on the calling thread: the
// written texts, each reserved at its piece's length and kept until they
// are joined, and the finder's blocks of the longest pieces, as many as
// the workers split at once.
void allowPieces(const std::vector<int> &cuts)
{
    std::vector<qint64> lengths;
    for (size_t at = 0; at + 1 < cuts.size(); ++at)
        lengths.push_back(cuts[at + 1] - cuts[at]);
    const size_t atOnce = qMin(lengths.size(), size_t(Parallel::threads()));
    std::partial_sort(lengths.begin(), lengths.begin() + qint64(atOnce), lengths.end(),
                      std::greater<>());
    const qint64 finder =
            std::accumulate(lengths.begin(), lengths.begin() + qint64(atOnce), qint64(0));
    MemoryWatch::allow(qint64(cuts.back()) * qint64(sizeof(QChar)) + FinderBytesPerUnit * finder);
}

} // namespace

int pieceCount(qint64 length)
{
    const int threads = Parallel::threads();
    return threads > 1 && length >= PiecesFrom ? threads * 2 : 1;
}

std::vector<int> pieceCuts(QStringView text)
{
    const int length = int(text.size());
    const int parts = pieceCount(length);
    std::vector<int> cuts{0};
    if (parts > 1) {
        for (int part = 1; part < parts; ++part) {
            const int cut = pieceStart(text, qMax(cuts.back(), int(qint64(length) * part / parts)));
            if (cut >= length)
                break;
            cuts.push_back(cut);
        }
    }
    cuts.push_back(length);
    return cuts;
}

std::vector<Piece> splitPieces(const QString &text)
{
    const QStringView all(text);
    const std::vector<int> cuts = pieceCuts(all);
    std::vector<Piece> pieces(cuts.size() - 1);
    if (pieces.size() == 1) {
        splitAndNumber(all, pieces.front());
        return pieces;
    }
    allowPieces(cuts);
    Parallel::forEach(int(pieces.size()), [&](int part) {
        const auto at = size_t(part);
        splitAndNumber(all.mid(cuts[at], cuts[at + 1] - cuts[at]), pieces[at], true);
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
    qint64 smallestBlock = std::numeric_limits<qint64>::max();
    qint64 largestBlock = 0;
    std::vector<int> firstUnits;
    std::vector<int> offsets;
    for (const Piece &piece : pieces) {
        firstUnits.push_back(int(units));
        offsets.push_back(int(writtenLength));
        writtenLength += piece.words.written.size();
        units += qint64(piece.words.starts.size()) - 1;
        const qint64 block = qint64(piece.words.written.capacity()) * qint64(sizeof(QChar));
        smallestBlock = qMin(smallestBlock, block);
        largestBlock = qMax(largestBlock, block);
    }
    // The whole's written text is touched as the pieces' are copied, one
    // after another, each piece's gone once copied: where each is a block
    // of its own (heapsettings.h), handed back whole, the text grows by
    // one piece's at most. A copy takes a few milliseconds.
    MemoryWatch::allow(smallestBlock >= MemoryWatch::SmallBlockBytes
                               ? largestBlock
                               : writtenLength * qint64(sizeof(QChar)));
    words.written.resize(int(writtenLength));
    QChar *written = words.written.data();
    for (size_t at = 0; at < pieces.size(); ++at) {
        QString &piece = pieces[at].words.written;
        std::copy(piece.cbegin(), piece.cend(), written + offsets[at]);
        piece = QString();
    }
    // Then the starts, the end's entry too: a push_back would double the
    // block.
    MemoryWatch::allow((units + 1) * qint64(sizeof(int)));
    words.starts.resize(size_t(units) + 1);
    Parallel::forEach(int(pieces.size()), [&](int part) {
        const auto at = size_t(part);
        std::vector<int> &starts = pieces[at].words.starts;
        for (size_t i = 0; i + 1 < starts.size(); ++i)
            words.starts[size_t(firstUnits[at]) + i] = starts[i] + offsets[at];
        std::vector<int>().swap(starts);
    });
    words.starts.back() = int(words.written.size());
    return firstUnits;
}
