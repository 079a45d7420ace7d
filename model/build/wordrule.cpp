// SPDX-License-Identifier: MIT
#include "build/wordrule.h"

#include "memory/memorywatch.h"

#include <QTextBoundaryFinder>

namespace {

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

} // namespace

bool splitUnits(QStringView all, WordText &words, bool checked)
{
    QString &written = words.written;
    // The written text, and the finder's blocks beside it.
    if (!checked)
        MemoryWatch::allow(qint64(all.size()) * (qint64(sizeof(QChar)) + FinderBytesPerUnit));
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
