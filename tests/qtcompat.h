// SPDX-License-Identifier: MIT
#ifndef QTCOMPAT_H
#define QTCOMPAT_H

// Forms that Qt 5.11 has as well as Qt 6, for what the tests need from
// calls that came later (Qt::SkipEmptyParts and QSet's range constructor
// came with 5.14, and Qt 6 drops QString::SkipEmptyParts).

#include <QSet>
#include <QString>
#include <QStringList>

// text's parts between separators, the empty ones left out.
inline QStringList splitSkippingEmpty(const QString &text, QChar separator)
{
#if QT_VERSION >= QT_VERSION_CHECK(5, 14, 0)
    return text.split(separator, Qt::SkipEmptyParts);
#else
    return text.split(separator, QString::SkipEmptyParts);
#endif
}

// How many different strings items holds, in the type of its size.
inline auto distinctCount(const QStringList &items) -> decltype(items.size())
{
    QSet<QString> distinct;
    for (const QString &item : items)
        distinct.insert(item);
    return distinct.size();
}

#endif // QTCOMPAT_H
