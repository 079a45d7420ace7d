// SPDX-License-Identifier: MIT
#include "referencemodel.h"

#include "table/randomindex.h"
#include "table/randomsource.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>

namespace Reference {

// Grows text from counts of which unit follows each run of n units, either as one running text or
// as separate lines or sentences. Both ways fill the table through buildTable(), look up the last
// n units written and let choose() pick the next. At a dead end the running text goes on from a
// random key, while an item stops there and is then tested for length, form and copying. The draws
// come from one shared RandomSource, so a draw added, dropped or moved changes the picks after it.
void buildTable(SequenceTable &table, const QString &text, int n)
{
    // The run at the very end has no follower and adds nothing: "abab" with n 2 records a after ab
    // and b after ba. A text of n units or fewer leaves the table as it was.
    for (int i = 0; i < text.size() - n; ++i)
        table[text.mid(i, n)].add(text.at(i + n));
}

QString statisticsLine(const SequenceTable &table, int textLength, int n)
{
    int sequences = 0;
    int options = 0;
    const QList<QString> keys = table.keys();
    for (const QString &key : keys) {
        ++sequences;
        options += table.value(key).counts.size();
    }
    const double average = double(options) / double(sequences);
    return QString("%1 characters with %2 unique sequences of %3, averaging %4 options per "
                   "sequence")
            .arg(textLength)
            .arg(sequences)
            .arg(n)
            .arg(average, 0, 'f', 2);
}

QChar choose(const SequenceOptions &options)
{
    const QList<QChar> keys = options.counts.keys();
    // A single follower costs no draw, so only real choices move the random sequence on.
    if (keys.size() == 1)
        return keys.first();
    const int r = scaleDraw(RandomSource::draw(), options.total);
    int sum = 0;
    // Each follower owns as many values of r as its count: with counts 2 and 1, r of 0 or 1 takes
    // the first key and 2 the second.
    for (QChar key : keys) {
        sum += options.counts.value(key);
        if (r < sum)
            return key;
    }
    return QLatin1Char(' ');
}

QString generate(SequenceTable &table, const QString &text, int n, int targetLength,
                 const QString &start)
{
    QString current = start.isEmpty() ? text.left(n) : start.right(n);
    QString output = start.isEmpty() ? current : start;
    while (output.size() < targetLength) {
        // operator[] adds an empty record for a key the table lacks, so the dead end becomes a key
        // itself and may be picked at the restart below. The caller's table keeps it.
        const SequenceOptions options = table[current];
        if (options.total != 0) {
            output.append(choose(options));
            current = output.right(n);
        } else {
            // Keys that begin with the low half of a surrogate pair are no
            // restart, while there are others.
            QList<QString> keys;
            for (const QString &key : table.keys()) {
                if (key.isEmpty() || !key.at(0).isLowSurrogate())
                    keys << key;
            }
            if (keys.isEmpty())
                keys = table.keys();
            current = keys.at(randomIndex(keys.size()));
            // An empty key adds no units, so with an empty text and no start the loop would not
            // end.
            if (current.isEmpty())
                break;
            // The whole key goes in at once, so the result can pass targetLength: from 9 units
            // with a target of 10 and n 3, it ends at 12.
            output.append(current);
        }
    }
    return output;
}

namespace {

bool isWide(uint character)
{
    static const QRegularExpression wide(
            QStringLiteral("^[\\p{Han}\\p{Hiragana}\\p{Katakana}\\p{Bopomofo}\\x{3000}-\\x{303f}"
                           "\\x{ff01}-\\x{ff60}\\x{ffe0}-\\x{ffe6}]$"));
    // A string and not a QChar, since a Han character past 0xffff takes two units and has to be
    // matched whole.
    const char32_t one = character;
    return wide.match(QString::fromUcs4(&one, 1)).hasMatch();
}

// Lines without a letter or digit part paragraphs; the others, trimmed,
// join with a space, or with nothing between two wide characters.
QString joinParagraphs(const QString &text)
{
    static const QRegularExpression words(QStringLiteral("[\\p{L}\\p{N}]"));
    QStringList paragraphs;
    QString paragraph;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.contains(words)) {
            if (!paragraph.isEmpty())
                paragraphs << paragraph;
            paragraph.clear();
            continue;
        }
        if (!paragraph.isEmpty()) {
            const QVector<uint> before = paragraph.toUcs4();
            const QVector<uint> after = trimmed.toUcs4();
            if (!(isWide(before.last()) && isWide(after.first())))
                paragraph += QLatin1Char(' ');
        }
        paragraph += trimmed;
    }
    if (!paragraph.isEmpty())
        paragraphs << paragraph;
    return paragraphs.join(QLatin1Char('\n'));
}

QString withoutEndingSpace(QString item)
{
    while (!item.isEmpty() && item.back().isSpace())
        item.chop(1);
    return item;
}

QList<int> startsOfItems(const QString &text, int n, ItemSettings::Kind kind)
{
    QList<int> starts;
    if (kind == ItemSettings::Kind::Lines) {
        int position = 0;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            if (line.size() >= n)
                starts << position;
            // The one more is the line break that split() took out: "ab\ncde" with n 3 has its
            // only start at 3.
            position += line.size() + 1;
        }
        return starts;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
    QList<int> boundaries{0};
    for (int boundary = finder.toNextBoundary(); boundary > 0; boundary = finder.toNextBoundary())
        boundaries << boundary;
    for (int i = 0; i + 1 < boundaries.size(); ++i) {
        // From the sentence's first unit that is not white space, to its
        // last.
        int start = boundaries.at(i);
        while (start < boundaries.at(i + 1) && text.at(start).isSpace())
            ++start;
        // Measured without its ending space, so that the n units an item begins with lie within
        // one sentence.
        const QString sentence = text.mid(start, boundaries.at(i + 1) - start);
        if (withoutEndingSpace(sentence).size() >= n)
            starts << start;
    }
    return starts;
}

// Draws of 15 bits, the first the highest, until their number falls
// below the largest multiple of count they reach.
int drawStart(int count)
{
    // count must be 1 or more, as it divides reach. For 3 a single draw does: width is 10922, so 0
    // to 10921 give 0 and 10922 gives 1, while 32766 and 32767 are drawn again to keep the starts
    // equally likely. From 32769 on, two draws make up one number.
    qint64 reach = 32768;
    int draws = 1;
    while (reach < count) {
        reach *= 32768;
        ++draws;
    }
    const qint64 width = reach / count;
    while (true) {
        qint64 number = 0;
        for (int i = 0; i < draws; ++i)
            number = number * 32768 + RandomSource::draw();
        if (number < width * count)
            return int(number / width);
    }
}

bool endsWithLetter(const QString &item)
{
    const QVector<uint> characters = item.toUcs4();
    return !characters.isEmpty() && QChar::isLetter(characters.last());
}

int firstBoundary(const QString &item)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, item);
    return finder.toNextBoundary();
}

// Ends in terminal punctuation and closing marks; . ! ? ‼ ⁇ ⁈ ⁉ not after
// a last letter that is wide.
bool endsAsSentence(const QString &item)
{
    static const QRegularExpression end(QStringLiteral(
            "(?:([.!?\\x{203c}\\x{2047}-\\x{2049}])|[\\x{2026}\\x{3002}\\x{ff01}\\x{ff0e}"
            "\\x{ff1f}\\x{ff61}])[\\p{Pe}\\p{Pf}\\p{Pi}\"']*$"));
    const QRegularExpressionMatch match = end.match(item);
    if (!match.hasMatch())
        return false;
    if (match.capturedStart(1) < 0)
        return true;
    const QVector<uint> before = item.left(match.capturedStart(1)).toUcs4();
    // The nearest letter decides, with digits and signs passed over: "word 12." is accepted, and
    // so is "12." with no letter at all.
    for (int i = before.size() - 1; i >= 0; --i) {
        if (QChar::isLetter(before.at(i)))
            return !isWide(before.at(i));
    }
    return true;
}

bool readsAsWords(const QString &item)
{
    const QString openers = QString::fromUtf16(u"([{（［｛「『《〈【〔〖");
    const QString closers = QString::fromUtf16(u")]}）］｝」』》〉】〕〗");
    int letters = 0;
    int lettersDigits = 0;
    int solid = 0;
    QString expected; // the closers of the brackets open, the last innermost
    for (uint character : item.toUcs4()) {
        if (character >= 0x2500 && character <= 0x259f)
            return false;
        letters += QChar::isLetter(character) ? 1 : 0;
        lettersDigits += QChar::isLetterOrNumber(character) ? 1 : 0;
        solid += QChar::isSpace(character) ? 0 : 1;
        const QChar unit = character <= 0xffff ? QChar(char16_t(character)) : QChar();
        if (openers.contains(unit)) {
            // The two strings run in parallel, so a new bracket and its closer must go in at the
            // same index.
            expected += closers.at(openers.indexOf(unit));
        } else if (closers.contains(unit)) {
            // The innermost bracket has to close first: "([)]" fails at its ")", where "]" is
            // expected. A closer with no bracket open fails too.
            if (!expected.endsWith(unit))
                return false;
            expected.chop(1);
        }
    }
    const int typographic = item.count(QChar(0x201c)) + item.count(QChar(0x201d))
            + item.count(QChar(0x201e)) + item.count(QChar(0x00ab)) + item.count(QChar(0x00bb));
    // Letters and digits must make up half of what is not space: "ab--" passes with 4 against 4,
    // "a--" fails with 2 against 3.
    return letters > 0 && lettersDigits * 2 >= solid && expected.isEmpty()
            && item.count(QLatin1Char('"')) % 2 == 0 && typographic % 2 == 0;
}

bool isCopy(const QString &item, const QString &text, const ItemSettings &settings,
            const QStringList &written)
{
    const bool lines = settings.kind == ItemSettings::Kind::Lines;
    if (settings.newOnly && written.contains(item))
        return true;
    if (settings.newOnly && lines && text.split(QLatin1Char('\n')).contains(item))
        return true;
    if (settings.newOnly && !lines && text.contains(item))
        return true;
    if (settings.maximumOverlap < 0)
        return false;
    // The shortest shared run that is too long: an overlap of 0.5 on 10 units gives 6. At 1 the
    // window is longer than the item, so nothing is turned down here.
    const int window = int(std::floor(settings.maximumOverlap * item.size())) + 1;
    for (int i = 0; i + window <= item.size(); ++i) {
        if (text.contains(item.mid(i, window)))
            return true;
    }
    return false;
}

} // namespace

// Each try adds to exactly one of written, tooLong, notSentences and copies, and a failed one
// still uses up part of triesAllowed(). Length is tested first, then form, then copying.
Items generateItems(const QString &pasted, int n, const ItemSettings &settings,
                    const QString &start)
{
    const bool lines = settings.kind == ItemSettings::Kind::Lines;
    const QString text = lines ? pasted : joinParagraphs(pasted);
    SequenceTable table;
    buildTable(table, text, n);
    const QList<int> starts = startsOfItems(text, n, settings.kind);
    Items result;
    ItemCounts &counts = result.counts;
    while (counts.written < settings.count && counts.tries < settings.triesAllowed()) {
        ++counts.tries;
        QString item =
                start.isEmpty() ? text.mid(starts.at(drawStart(int(starts.size()))), n) : start;
        QString current = item.right(n);
        const auto length = [&]() {
            return lines ? item.size() : withoutEndingSpace(item).size();
        };
        bool tooLong = length() > settings.maximumLength;
        int end = -1;
        while (!tooLong) {
            // value() leaves the table as it is, unlike the operator[] in generate(), so a dead
            // end adds no key.
            const SequenceOptions options = table.value(current);
            if (options.total == 0)
                break;
            const QChar unit = choose(options);
            if (unit == QLatin1Char('\n'))
                break;
            item.append(unit);
            current = item.right(n);
            // Whether a full stop ends the sentence shows only at the next letter: "He left. T"
            // has its boundary at 9, but a small t would carry the sentence on. This comes before
            // the length is taken again, so a maximumLength of 8 still allows "He left." although
            // the T is already in item.
            if (!lines && endsWithLetter(item) && firstBoundary(item) < item.size()) {
                end = firstBoundary(item);
                break;
            }
            tooLong = length() > settings.maximumLength;
        }
        if (tooLong) {
            ++counts.tooLong;
            continue;
        }
        if (!lines) {
            // end is still -1 when a dead end or a line break stopped the walk, so the finder is
            // asked here.
            item = withoutEndingSpace(item.left(end < 0 ? firstBoundary(item) : end));
            if (item.size() < n || !endsAsSentence(item) || !readsAsWords(item)) {
                ++counts.notSentences;
                continue;
            }
        }
        if (isCopy(item, text, settings, result.items)) {
            ++counts.copies;
            continue;
        }
        ++counts.written;
        result.items << item;
    }
    return result;
}

} // namespace Reference
