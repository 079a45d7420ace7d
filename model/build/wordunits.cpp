// SPDX-License-Identifier: MIT
#include "build/wordunits.h"

#include "memory/memorywatch.h"
#include "threads/parallel.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

constexpr QChar LineBreakUnit(u'\n');
// Below this many code units a text is split on the calling thread.
constexpr int PiecesFrom = 1 << 18;

// Whether the piece holds a letter, a digit or an ideograph: a word.
bool isWord(QStringView piece)
{
    for (int i = 0; i < int(piece.size()); ++i) {
        const QChar unit = piece[i];
        if (unit.isHighSurrogate() && i + 1 < int(piece.size()) && piece[i + 1].isLowSurrogate()) {
            if (QChar::isLetterOrNumber(QChar::surrogateToUcs4(unit, piece[i + 1])))
                return true;
            ++i;
        } else if (unit.isLetterOrNumber()) {
            return true;
        }
    }
    return false;
}

bool opens(QChar unit)
{
    const QChar::Category category = unit.category();
    return category == QChar::Punctuation_Open || category == QChar::Punctuation_InitialQuote;
}

// Appends stretch with each run of white space written as one space, one
// line break, or two for a run with more.
void appendSpaced(QString &out, QStringView stretch)
{
    const int length = int(stretch.size());
    for (int i = 0; i < length;) {
        if (!stretch[i].isSpace()) {
            out += stretch[i++];
            continue;
        }
        int breaks = 0;
        for (; i < length && stretch[i].isSpace(); ++i)
            breaks += stretch[i] == QLatin1Char('\n') ? 1 : 0;
        if (breaks == 0)
            out += QLatin1Char(' ');
        else
            out += QLatin1String(breaks == 1 ? "\n" : "\n\n");
    }
}

// Where the stretch between two words is cut: what is before goes with
// the word before, the rest with the word after.
int openingStart(QStringView gap)
{
    int cut = int(gap.size());
    while (cut > 0 && !gap[cut - 1].isSpace())
        --cut;
    if (cut > 0)
        return cut;
    cut = int(gap.size());
    while (cut > 0 && opens(gap[cut - 1]))
        --cut;
    return cut;
}

// The written text and its unit starts; whether the text has a word.
bool splitPiece(QStringView all, WordText &words)
{
    QString &written = words.written;
    MemoryWatch::allow(qint64(all.size()) * qint64(sizeof(QChar)));
    written.reserve(int(all.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, all.data(), int(all.size()));
    int gapStart = 0;
    bool metWord = false;
    for (int begin = 0, end = finder.toNextBoundary(); end > 0;
         begin = end, end = finder.toNextBoundary()) {
        const QStringView piece = all.mid(begin, end - begin);
        if (!isWord(piece))
            continue;
        const QStringView gap = all.mid(gapStart, begin - gapStart);
        if (!metWord) {
            int first = 0;
            while (first < int(gap.size()) && gap[first].isSpace())
                ++first;
            words.starts.push_back(0);
            appendSpaced(written, gap.mid(first));
        } else {
            const int cut = openingStart(gap);
            appendSpaced(written, gap.left(cut));
            const size_t capacity = MemoryWatch::checkedCapacityForOne(words.starts);
            if (capacity != 0)
                words.starts.reserve(capacity);
            words.starts.push_back(int(written.size()));
            appendView(written, gap.mid(cut));
        }
        appendView(written, piece);
        metWord = true;
        gapStart = end;
    }
    if (metWord) {
        appendSpaced(written, all.mid(gapStart));
    } else {
        appendSpaced(written, all);
        if (!written.isEmpty())
            words.starts.push_back(0);
    }
    words.starts.push_back(int(written.size()));
    return metWord;
}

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

// The distinct spellings of a text's units, each by an id and its hash,
// in an open hash table that doubles before it is half full.
// Invariants:
// 1. The slots are a power of two in number, 1024 at least once one is
//    filled, and fewer than half of them are filled.
// 2. A filled slot holds an id of 0 or more, each id in one slot only.
class SpellingTable
{
public:
    // The id of the spelling that same(id) finds equal, else added: added.
    template<typename Same>
    int find(uint hash, int added, const Same &same)
    {
        if (size_t(m_count + 1) * 2 > m_slots.size())
            grow();
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            Slot &at = m_slots[slot];
            if (at.id < 0) {
                at = {hash, added};
                ++m_count;
                Q_ASSERT(size_t(m_count) * 2 <= m_slots.size());
                return added;
            }
            if (at.hash == hash && same(at.id))
                return at.id;
        }
    }

private:
    struct Slot
    {
        uint hash;
        int id;
    };
    void grow()
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        const size_t slotCount = qMax<size_t>(1024, old.size() * 2);
        MemoryWatch::allow(qint64(slotCount) * qint64(sizeof(Slot)));
        m_slots.assign(slotCount, Slot{0, -1});
        for (const Slot &slot : old) {
            if (slot.id < 0)
                continue;
            size_t at = slot.hash & (slotCount - 1);
            while (m_slots[at].id >= 0)
                at = (at + 1) & (slotCount - 1);
            m_slots[at] = slot;
        }
    }
    std::vector<Slot> m_slots;
    int m_count = 0;
};

// A stretch of the text split alone, its units numbered by their spellings
// as first met there.
struct Piece
{
    WordText words;
    std::vector<int> firstUnits; // each spelling's first unit
    std::vector<uint> hashes;    // each spelling's hash
    bool hasWord = false;
};

// A share of the text's distinct spellings, held together as met, and
// their order.
// Invariants:
// 1. metStarts ascends from 0 to met's length, one entry more than there
//    are spellings; spelling id is met[metStarts[id], metStarts[id + 1]).
// 2. The spellings are distinct.
// 3. After sort(), order holds every id once, in the spellings' order.
struct Shard
{
    SpellingTable table;
    QString met;
    std::vector<int> metStarts{0};
    // Each spelling's first four code units packed so that the number's
    // order is theirs, and its id, in the spellings' order.
    std::vector<std::pair<quint64, int>> order;

    int count() const { return int(metStarts.size()) - 1; }
    QStringView spelling(int id) const
    {
        return QStringView(met).mid(metStarts[size_t(id)],
                                    metStarts[size_t(id) + 1] - metStarts[size_t(id)]);
    }
    int add(uint hash, QStringView unit)
    {
        const int id =
                table.find(hash, count(), [&](int other) { return spelling(other) == unit; });
        if (id == count()) {
            // Grown by doubling, as QString would, but checked first.
            const qint64 length = qint64(met.size()) + qint64(unit.size());
            if (length > qint64(met.capacity())) {
                const qint64 capacity = qMax<qint64>(length, 2 * qint64(met.capacity()));
                MemoryWatch::allow(capacity * qint64(sizeof(QChar)));
                met.reserve(int(capacity));
            }
            appendView(met, unit);
            MemoryWatch::roomForOne(metStarts);
            metStarts.push_back(int(met.size()));
        }
        return id;
    }
    // QString's order is that of the code units' values.
    static bool less(QStringView a, QStringView b)
    {
        return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(),
                                            b.utf16() + b.size());
    }
    bool before(size_t place, const Shard &other, size_t otherPlace) const
    {
        const auto &mine = order[place];
        const auto &theirs = other.order[otherPlace];
        if (mine.first != theirs.first)
            return mine.first < theirs.first;
        return less(spelling(mine.second), other.spelling(theirs.second));
    }
    void sort()
    {
        MemoryWatch::allow(qint64(count()) * qint64(sizeof(order.front())));
        order.resize(size_t(count()));
        for (int id = 0; id < count(); ++id) {
            const QStringView unit = spelling(id);
            quint64 head = 0;
            for (int i = 0; i < 4; ++i)
                head = head << 16 | (i < int(unit.size()) ? unit[i].unicode() : 0U);
            order[size_t(id)] = {head, id};
        }
        const auto inOrder = [&](const auto &a, const auto &b) {
            return a.first != b.first ? a.first < b.first
                                      : less(spelling(a.second), spelling(b.second));
        };
        std::sort(order.begin(), order.end(), inOrder);
        Q_ASSERT(std::adjacent_find(order.begin(), order.end(),
                                    [&](const auto &a, const auto &b) { return !inOrder(a, b); })
                 == order.end());
    }
};

QStringView unitOf(const WordText &words, int i)
{
    return QStringView(words.written)
            .mid(words.starts[size_t(i)], words.starts[size_t(i) + 1] - words.starts[size_t(i)]);
}

void numberPiece(Piece &piece)
{
    const WordText &words = piece.words;
    const int units = int(words.starts.size()) - 1;
    MemoryWatch::allow(qint64(units) * qint64(sizeof(quint32)));
    piece.words.ids.resize(size_t(units));
    SpellingTable table;
    for (int i = 0; i < units; ++i) {
        const QStringView unit = unitOf(words, i);
        const uint hash = qHash(unit);
        const int added = int(piece.firstUnits.size());
        const int id = table.find(hash, added, [&](int other) {
            return unitOf(words, piece.firstUnits[size_t(other)]) == unit;
        });
        if (id == added) {
            MemoryWatch::roomForOne(piece.firstUnits);
            MemoryWatch::roomForOne(piece.hashes);
            piece.firstUnits.push_back(i);
            piece.hashes.push_back(hash);
        }
        piece.words.ids[size_t(i)] = quint32(id);
    }
}

void splitAndNumber(QStringView text, Piece &piece)
{
    piece.hasWord = splitPiece(text, piece.words);
    numberPiece(piece);
}

// The pieces a text is split in: one for a short text or a single thread.
std::vector<Piece> splitPieces(const QString &text)
{
    const QStringView all(text);
    const int length = int(all.size());
    const int threads = Parallel::threads();
    std::vector<int> cuts{0};
    if (threads > 1 && length >= PiecesFrom) {
        const int parts = threads * 2;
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

// The pieces' written texts and starts one after another in words, with
// each piece's first unit; the ids stay in the pieces.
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

// The pieces' spellings shared out among shards: each shard's spellings,
// the shard id of each piece's spellings, and once merged each shard
// spelling's id in the whole.
struct Sharding
{
    Sharding(int count, const std::vector<Piece> &pieces)
        : shardCount(count)
        , shards(size_t(count))
        , shardIds(pieces.size())
        , bases(size_t(count) + 1, 0)
    {
        for (size_t at = 0; at < pieces.size(); ++at) {
            MemoryWatch::allow(qint64(pieces[at].firstUnits.size()) * qint64(sizeof(int)));
            shardIds[at].resize(pieces[at].firstUnits.size());
        }
    }
    int count() const { return shardCount; }
    int shardOf(uint hash) const { return int((quint64(hash) * quint64(count())) >> 32); }
    // The whole's id of a piece's spelling.
    quint32 idOf(const Piece &piece, size_t at, size_t local) const
    {
        const int shard = shardOf(piece.hashes[local]);
        return renumbered[size_t(bases[size_t(shard)]) + size_t(shardIds[at][local])];
    }

    const int shardCount;
    std::vector<Shard> shards; // emptied once merged
    std::vector<std::vector<int>> shardIds;
    std::vector<int> bases; // each shard's first place in renumbered
    std::vector<quint32> renumbered;
};

// Each shard numbers the spellings of every piece that hash to it, on a
// worker of its own, and sorts them.
void numberShards(Sharding &sharding, const std::vector<Piece> &pieces,
                  const std::vector<int> &pieceUnits, const WordText &words)
{
    const auto numberShard = [&](int shardAt) {
        Shard &shard = sharding.shards[size_t(shardAt)];
        for (size_t at = 0; at < pieces.size(); ++at) {
            const Piece &piece = pieces[at];
            for (size_t local = 0; local < piece.firstUnits.size(); ++local) {
                const uint hash = piece.hashes[local];
                if (sharding.shardOf(hash) == shardAt)
                    sharding.shardIds[at][local] = shard.add(
                            hash, unitOf(words, pieceUnits[at] + piece.firstUnits[local]));
            }
        }
        shard.sort();
    };
    if (sharding.count() == 1)
        numberShard(0);
    else
        Parallel::forEach(sharding.count(), numberShard);
}

// The shards' orders merged into the whole's spellings, each shard
// spelling's place noted in renumbered; the shards are gone after.
void mergeShards(Sharding &sharding, WordText &words)
{
    std::vector<Shard> &shards = sharding.shards;
    int spellingLength = 0;
    for (size_t shard = 0; shard < shards.size(); ++shard) {
        sharding.bases[shard + 1] = sharding.bases[shard] + shards[shard].count();
        spellingLength += int(shards[shard].met.size());
    }
    const int spellings = sharding.bases.back();
    MemoryWatch::allow(qint64(spellings) * qint64(sizeof(quint32)));
    sharding.renumbered.resize(size_t(spellings));
    MemoryWatch::reserve(words.spellingStarts, size_t(spellings) + 1);
    MemoryWatch::allow(qint64(spellingLength) * qint64(sizeof(QChar)));
    words.spellings.reserve(spellingLength);
    // Each shard's next spelling in its order, in a heap with the least on
    // top.
    using Next = std::pair<int, size_t>;
    std::vector<Next> nextOfShards;
    const auto comesAfter = [&](const Next &a, const Next &b) {
        return shards[size_t(b.first)].before(b.second, shards[size_t(a.first)], a.second);
    };
    for (int shard = 0; shard < sharding.count(); ++shard) {
        if (shards[size_t(shard)].count() > 0)
            nextOfShards.emplace_back(shard, 0);
    }
    std::make_heap(nextOfShards.begin(), nextOfShards.end(), comesAfter);
    while (!nextOfShards.empty()) {
        std::pop_heap(nextOfShards.begin(), nextOfShards.end(), comesAfter);
        Next &next = nextOfShards.back();
        const Shard &shard = shards[size_t(next.first)];
        const int id = shard.order[next.second].second;
        sharding.renumbered[size_t(sharding.bases[size_t(next.first)]) + size_t(id)] =
                quint32(words.spellingStarts.size());
        words.spellingStarts.push_back(int(words.spellings.size()));
        appendView(words.spellings, shard.spelling(id));
        if (++next.second < shard.order.size())
            std::push_heap(nextOfShards.begin(), nextOfShards.end(), comesAfter);
        else
            nextOfShards.pop_back();
    }
    words.spellingStarts.push_back(int(words.spellings.size()));
    std::vector<Shard>().swap(shards);
}

// Each unit's id in the whole, from its piece's id, a piece a worker.
void renumberIds(const Sharding &sharding, const std::vector<Piece> &pieces,
                 const std::vector<int> &pieceUnits, WordText &words)
{
    const int units = int(words.starts.size()) - 1;
    MemoryWatch::allow(qint64(units) * qint64(sizeof(quint32)));
    words.ids.resize(size_t(units));
    const auto renumber = [&](int part) {
        const auto at = size_t(part);
        const Piece &piece = pieces[at];
        const std::vector<quint32> &local = piece.words.ids;
        MemoryWatch::allow(qint64(piece.firstUnits.size()) * qint64(sizeof(quint32)));
        std::vector<quint32> whole(piece.firstUnits.size());
        for (size_t id = 0; id < whole.size(); ++id)
            whole[id] = sharding.idOf(piece, at, id);
        quint32 *out = words.ids.data() + pieceUnits[at];
        for (size_t i = 0; i < local.size(); ++i)
            out[i] = whole[local[i]];
    };
    if (pieces.size() == 1)
        renumber(0);
    else
        Parallel::forEach(int(pieces.size()), renumber);
}

} // namespace

int WordText::idOf(QStringView spelling) const
{
    int below = 0;
    int above = spellingCount();
    while (below < above) {
        const int middle = below + (above - below) / 2;
        if (this->spelling(quint32(middle)) < spelling)
            below = middle + 1;
        else
            above = middle;
    }
    return below < spellingCount() && this->spelling(quint32(below)) == spelling ? below : -1;
}

bool WordText::invariantsHold() const
{
    if (starts.size() != ids.size() + 1 || starts.front() != 0
        || starts.back() != int(written.size()))
        return false;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (starts[i] >= starts[i + 1] || int(ids[i]) >= spellingCount()
            || spelling(ids[i]) != unit(int(i)))
            return false;
    }
    for (int id = 1; id < spellingCount(); ++id) {
        if (!(spelling(quint32(id - 1)) < spelling(quint32(id))))
            return false;
    }
    return true;
}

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

WordText splitWords(const QString &text)
{
    WordText words;
    std::vector<Piece> pieces = splitPieces(text);
    const std::vector<int> pieceUnits = joinPieces(pieces, words);
    // A single piece's starts grew by doubling: the copy that drops the
    // spare capacity is a block of its own.
    if (words.starts.capacity() > words.starts.size()) {
        MemoryWatch::allow(qint64(words.starts.size()) * qint64(sizeof(int)));
        words.starts.shrink_to_fit();
    }
    // The pieces' spellings shared out among shards by their hashes, each
    // shard's numbered as met and sorted on a worker of its own; the shards
    // hold distinct spellings, so merging their orders gives the whole's.
    Sharding sharding(pieces.size() == 1 ? 1 : Parallel::threads(), pieces);
    numberShards(sharding, pieces, pieceUnits, words);
    mergeShards(sharding, words);
    renumberIds(sharding, pieces, pieceUnits, words);
    Q_ASSERT(words.invariantsHold());
    return words;
}
