// SPDX-License-Identifier: MIT
#ifndef WORDTEXT_H
#define WORDTEXT_H

#include <QString>
#include <QStringView>

#include <algorithm>
#include <vector>

// A text split into word units (wordrule.h has what a unit is), each by
// the id of its spelling.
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

#endif // WORDTEXT_H
