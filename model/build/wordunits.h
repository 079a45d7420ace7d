// SPDX-License-Identifier: MIT
#ifndef WORDUNITS_H
#define WORDUNITS_H

#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <vector>

// What a word unit is, for the word-level model: a word as
// QTextBoundaryFinder::Word finds it (a piece that holds a letter, a digit
// or an ideograph; each Chinese or Japanese ideograph is one), with all
// that follows it up to the next word: punctuation, symbols and white
// space. Opening quotes and brackets go with the word after them instead:
// after white space, all that stands between it and the next word; with
// no white space between, the opening quotes and brackets (Unicode's
// "open" and "initial quote" punctuation) at the end. Whatever comes
// before the text's first word goes with that word.
//
// White space is written the way it reads: a run of it without a line
// break as one space, with one line break as a line break, with more as
// two (a blank line between paragraphs). Nothing else is changed and
// nothing put in, so the units written one after another give the text
// back with its own spacing and punctuation: no space before a comma,
// the one after a full stop kept, none between Chinese characters. A text
// without a word is one unit, its white space written so.
//
// Invariants of WordText:
// 1. starts has one entry per unit and one more, ascending strictly from
//    0 to written's length: unit i is written[starts[i], starts[i + 1]).
// 2. ids has one entry per unit, each below spellingCount().
// 3. The spellings are distinct and ascend in QString order, so that id
//    order is string order; spelling(ids[i]) equals unit i.
struct WordText
{
    QString written;
    std::vector<int> starts;
    std::vector<quint32> ids;
    QString spellings;
    std::vector<int> spellingStarts; // one more than there are spellings

    int unitCount() const { return int(ids.size()); }
    int spellingCount() const { return int(spellingStarts.size()) - 1; }
    QStringView spelling(quint32 id) const
    {
        return QStringView(spellings).mid(spellingStarts[id],
                                          spellingStarts[id + 1] - spellingStarts[id]);
    }
    QStringView unit(int i) const
    {
        return QStringView(written).mid(starts[size_t(i)],
                                        starts[size_t(i) + 1] - starts[size_t(i)]);
    }
    // The id of a spelling, or -1 when no unit is spelled so.
    int idOf(QStringView spelling) const;
    bool invariantsHold() const;
};

// What Qt 5.11 has of QString and QStringView: appending a view came with
// 5.15, a view's indexOf() with 5.14.
inline void appendView(QString &text, QStringView view)
{
    text.append(view.data(), int(view.size()));
}
// The first place of unit in view from from on, or -1.
inline int indexOfUnit(QStringView view, QChar unit, int from = 0)
{
    const auto found = std::find(view.begin() + from, view.end(), unit);
    return found == view.end() ? -1 : int(found - view.begin());
}

// The units of text, each as written.
QStringList wordUnits(const QString &text);

// The units of text with their ids.
WordText splitWords(const QString &text);

#endif // WORDUNITS_H
