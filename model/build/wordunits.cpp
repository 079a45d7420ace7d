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
            written += gap.mid(cut);
        }
        written += piece;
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
    for (int at = int(text.indexOf(LineBreakUnit, from)); at >= 0 && at < length;
         at = int(text.indexOf(LineBreakUnit, at + 1))) {
        int next = at + 1;
        while (next < length && text[next].isSpace())
            ++next;
        if (next < length && text[next].isLetterOrNumber())
            return next;
    }
    return length;
}

void splitWritten(const QString &text, WordText &words)
{
    const QStringView all(text);
    const int length = int(all.size());
    const int threads = Parallel::threads();
    if (threads <= 1 || length < PiecesFrom) {
        splitPiece(all, words);
        return;
    }
    const int parts = threads * 2;
    std::vector<int> cuts{0};
    for (int part = 1; part < parts; ++part) {
        const int cut = pieceStart(all, qMax(cuts.back(), int(qint64(length) * part / parts)));
        if (cut >= length)
            break;
        cuts.push_back(cut);
    }
    cuts.push_back(length);
    std::vector<WordText> pieces(cuts.size() - 1);
    std::vector<char> hasWord(pieces.size(), 0);
    Parallel::forEach(int(pieces.size()), [&](int part) {
        const auto at = size_t(part);
        hasWord[at] = splitPiece(all.mid(cuts[at], cuts[at + 1] - cuts[at]), pieces[at]) ? 1 : 0;
    });
    // Only the first piece can lack a word; then what it holds goes with
    // the next one's first word.
    if (!hasWord.front()) {
        words = WordText();
        splitPiece(all, words);
        return;
    }
    qint64 writtenLength = 0;
    qint64 units = 0;
    for (const WordText &piece : pieces) {
        writtenLength += piece.written.size();
        units += qint64(piece.starts.size()) - 1;
    }
    MemoryWatch::allow(writtenLength * qint64(sizeof(QChar)) + (units + 1) * qint64(sizeof(int)));
    words.written.reserve(int(writtenLength));
    words.starts.reserve(size_t(units) + 1);
    for (WordText &piece : pieces) {
        const int offset = int(words.written.size());
        words.written += piece.written;
        for (size_t i = 0; i + 1 < piece.starts.size(); ++i)
            words.starts.push_back(piece.starts[i] + offset);
        piece = WordText();
    }
    words.starts.push_back(int(words.written.size()));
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
    splitWritten(text, words);
    QStringList units;
    for (size_t i = 0; i + 1 < words.starts.size(); ++i)
        units << words.written.mid(words.starts[i], words.starts[i + 1] - words.starts[i]);
    return units;
}

WordText splitWords(const QString &text)
{
    WordText words;
    splitWritten(text, words);
    const int units = int(words.starts.size()) - 1;
    words.starts.shrink_to_fit();
    const auto unitAt = [&](int i) {
        return QStringView(words.written)
                .mid(words.starts[size_t(i)],
                     words.starts[size_t(i) + 1] - words.starts[size_t(i)]);
    };
    // Each distinct spelling by its first unit, in an open hash table of
    // twice as many slots as units, or more.
    size_t slots = 16;
    while (slots < size_t(units) * 2)
        slots *= 2;
    MemoryWatch::allow(qint64(slots) * qint64(sizeof(int))
                       + qint64(units) * 2 * qint64(sizeof(int)));
    std::vector<int> table(slots, -1);
    std::vector<int> firstUnits;
    firstUnits.reserve(size_t(units));
    words.ids.resize(size_t(units));
    for (int i = 0; i < units; ++i) {
        const QStringView unit = unitAt(i);
        size_t slot = size_t(qHash(unit)) & (slots - 1);
        for (; table[slot] >= 0; slot = (slot + 1) & (slots - 1)) {
            if (unitAt(firstUnits[size_t(table[slot])]) == unit)
                break;
        }
        if (table[slot] < 0) {
            table[slot] = int(firstUnits.size());
            firstUnits.push_back(i);
        }
        words.ids[size_t(i)] = quint32(table[slot]);
    }
    std::vector<int>().swap(table);
    // Numbered again in string order.
    std::vector<int> order(firstUnits.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return unitAt(firstUnits[size_t(a)]) < unitAt(firstUnits[size_t(b)]);
    });
    std::vector<quint32> renumbered(order.size());
    words.spellingStarts.reserve(order.size() + 1);
    for (size_t place = 0; place < order.size(); ++place) {
        renumbered[size_t(order[place])] = quint32(place);
        words.spellingStarts.push_back(int(words.spellings.size()));
        words.spellings += unitAt(firstUnits[size_t(order[place])]);
    }
    words.spellingStarts.push_back(int(words.spellings.size()));
    for (quint32 &id : words.ids)
        id = renumbered[id];
    Q_ASSERT(words.invariantsHold());
    return words;
}
