// SPDX-License-Identifier: MIT
#include "walk/itemkinds.h"

#include <QVarLengthArray>

namespace {

// The character that ends at end, a pair's as a whole.
char32_t characterBefore(const QChar *units, int end)
{
    const QChar last = units[end - 1];
    if (last.isLowSurrogate() && end > 1 && units[end - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(units[end - 2], last);
    return last.unicode();
}

// The character that starts at begin, before end.
char32_t characterAt(const QChar *units, int begin, int end)
{
    const QChar first = units[begin];
    if (first.isHighSurrogate() && begin + 1 < end && units[begin + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, units[begin + 1]);
    return first.unicode();
}

// Written without spaces between words: Chinese and Japanese characters and
// the full-width punctuation set among them.
bool isWide(char32_t character)
{
    switch (QChar::script(character)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
        return true;
    default:
        break;
    }
    return (character >= 0x3000 && character <= 0x303f)
            || (character >= 0xff01 && character <= 0xff60)
            || (character >= 0xffe0 && character <= 0xffe6);
}

// Whether the units from begin to end hold a letter or a digit: a line
// without holds white space alone, or a rule, a scene break ("* * *"), the
// "%" between fortunes, a table's border.
bool holdsWords(const QChar *units, int begin, int end)
{
    for (int i = begin; i < end; ++i) {
        const char32_t character = characterAt(units, i, end);
        if (QChar::isLetterOrNumber(character))
            return true;
        if (character > 0xffff)
            ++i;
    }
    return false;
}

bool isClosing(QChar unit)
{
    switch (unit.category()) {
    case QChar::Punctuation_Close:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_InitialQuote: // „…“ closes with it
        return true;
    default:
        return unit == QLatin1Char('"') || unit == QLatin1Char('\'');
    }
}

// Terminal punctuation: the kind set among Latin letters, and the kind
// that ends any sentence.
enum class Terminal { None, Latin, Any };

Terminal terminalKind(QChar unit)
{
    switch (unit.unicode()) {
    case u'.':
    case u'!':
    case u'?':
    case 0x203c: // ‼
    case 0x2047: // ⁇
    case 0x2048: // ⁈
    case 0x2049: // ⁉
        return Terminal::Latin;
    case 0x2026: // … ellipsis, doubled in Chinese
    case 0x3002: // 。 ideographic full stop
    case 0xff01: // ！
    case 0xff0e: // ．
    case 0xff1f: // ？
    case 0xff61: // ｡ halfwidth ideographic full stop
        return Terminal::Any;
    default:
        return Terminal::None;
    }
}

// Whether the last letter before end is Chinese or Japanese: such text
// ends its sentences with 。！？, and a Latin full stop after it is mostly
// a section number's ("9.4.7.") or a version's.
bool lastLetterIsWide(const QChar *units, int end)
{
    while (end > 0) {
        const char32_t character = characterBefore(units, end);
        if (QChar::isLetter(character))
            return isWide(character);
        end -= character > 0xffff ? 2 : 1;
    }
    return false;
}

// The brackets, each opener at the place of its closer.
constexpr char16_t Openers[] = u"([{\uff08\uff3b\uff5b\u300c\u300e\u300a\u3008\u3010\u3014\u3016";
constexpr char16_t Closers[] = u")]}\uff09\uff3d\uff5d\u300d\u300f\u300b\u3009\u3011\u3015\u3017";
constexpr int BracketKinds = int(sizeof(Openers) / sizeof(Openers[0])) - 1;
static_assert(sizeof(Openers) == sizeof(Closers), "every opener has its closer");

int bracketIn(const char16_t *brackets, char16_t unit)
{
    for (int kind = 0; kind < BracketKinds; ++kind) {
        if (brackets[kind] == unit)
            return kind;
    }
    return -1;
}

} // namespace

QString joinedParagraphs(QString text)
{
    const int length = int(text.size());
    QChar *units = text.data();
    int written = 0;
    bool paragraphEnded = false; // a line without words since the last one written
    for (int begin = 0; begin <= length;) {
        int end = begin;
        while (end < length && units[end] != LineBreak)
            ++end;
        int first = begin;
        int last = end;
        while (first < last && units[first].isSpace())
            ++first;
        while (last > first && units[last - 1].isSpace())
            --last;
        if (!holdsWords(units, first, last)) {
            paragraphEnded = true;
        } else {
            // What is written stays behind what is read: at most the
            // previous line and one unit for its break.
            if (written > 0 && paragraphEnded)
                units[written++] = LineBreak;
            else if (written > 0
                     && !(isWide(characterBefore(units, written))
                          && isWide(characterAt(units, first, last))))
                units[written++] = QLatin1Char(' ');
            paragraphEnded = false;
            for (int i = first; i < last; ++i)
                units[written++] = units[i];
        }
        begin = end + 1;
    }
    text.truncate(written);
    return text;
}

int firstSentenceBoundary(const QChar *units, int length)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, units, length);
    const int boundary = finder.toNextBoundary();
    return boundary > 0 ? boundary : length;
}

bool endsAfterTerminal(const QChar *units, int length)
{
    int end = length;
    while (end > 0 && units[end - 1].isSpace())
        --end;
    while (end > 0 && isClosing(units[end - 1]))
        --end;
    const Terminal kind = end > 0 ? terminalKind(units[end - 1]) : Terminal::None;
    return kind == Terminal::Any || (kind == Terminal::Latin && !lastLetterIsWide(units, end - 1));
}

bool readsWhole(const QChar *units, int length)
{
    bool letter = false;
    int solid = 0;         // characters that are not white space
    int lettersDigits = 0; // of them
    int straightQuotes = 0;
    int typographicQuotes = 0;
    QVarLengthArray<int, 16> open;
    for (int i = 0; i < length; ++i) {
        const char16_t unit = units[i].unicode();
        const char32_t character = characterAt(units, i, length);
        if (character > 0xffff)
            ++i;
        letter = letter || QChar::isLetter(character);
        // Box drawing and block elements draw tables and pictures, never
        // words.
        if (character >= 0x2500 && character <= 0x259f)
            return false;
        if (!QChar::isSpace(character)) {
            ++solid;
            if (QChar::isLetterOrNumber(character))
                ++lettersDigits;
        }
        if (unit == u'"')
            ++straightQuotes;
        else if (unit == 0x201c || unit == 0x201d || unit == 0x201e || unit == 0x00ab
                 || unit == 0x00bb)
            ++typographicQuotes;
        if (bracketIn(Openers, unit) >= 0) {
            open.append(bracketIn(Openers, unit));
        } else if (bracketIn(Closers, unit) >= 0) {
            if (open.isEmpty() || open.last() != bracketIn(Closers, unit))
                return false;
            open.removeLast();
        }
    }
    return letter && 2 * lettersDigits >= solid && open.isEmpty() && straightQuotes % 2 == 0
            && typographicQuotes % 2 == 0;
}

int solidLength(const QString &item)
{
    int length = int(item.size());
    while (length > 0 && item.at(length - 1).isSpace())
        --length;
    return length;
}
