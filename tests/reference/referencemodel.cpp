// SPDX-License-Identifier: MIT
#include "referencemodel.h"

#include "table/randomindex.h"
#include "table/randomsource.h"

#include <QTextBoundaryFinder>

#include <cmath>

namespace Reference {

void buildTable(SequenceTable &table, const QString &text, int n)
{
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
    if (keys.size() == 1)
        return keys.first();
    const int r = scaleDraw(RandomSource::draw(), options.total);
    int sum = 0;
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
            if (current.isEmpty())
                break;
            output.append(current);
        }
    }
    return output;
}

namespace {

QList<int> startsOfItems(const QString &text, int n, ItemSettings::Kind kind)
{
    QList<int> starts;
    if (kind == ItemSettings::Kind::Lines) {
        int position = 0;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            if (line.size() >= n)
                starts << position;
            position += line.size() + 1;
        }
        return starts;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
    QList<int> boundaries{0};
    for (int boundary = finder.toNextBoundary(); boundary > 0; boundary = finder.toNextBoundary())
        boundaries << boundary;
    for (int i = 0; i + 1 < boundaries.size(); ++i) {
        // From the sentence's first unit that is not white space.
        int start = boundaries.at(i);
        while (start < boundaries.at(i + 1) && text.at(start).isSpace())
            ++start;
        if (boundaries.at(i + 1) - start >= n)
            starts << start;
    }
    return starts;
}

QString withoutEndingSpace(QString item)
{
    while (!item.isEmpty() && item.back().isSpace())
        item.chop(1);
    return item;
}

bool endsWithLetter(const QString &item)
{
    const QVector<uint> characters = item.toUcs4();
    return !characters.isEmpty() && QChar::isLetter(characters.last());
}

bool isCopy(const QString &item, const QString &text, const ItemSettings &settings)
{
    const bool lines = settings.kind == ItemSettings::Kind::Lines;
    if (settings.newOnly && lines && text.split(QLatin1Char('\n')).contains(item))
        return true;
    if (settings.newOnly && !lines && text.contains(item))
        return true;
    if (settings.maximumOverlap < 0)
        return false;
    const int window = int(std::floor(settings.maximumOverlap * item.size())) + 1;
    for (int i = 0; i + window <= item.size(); ++i) {
        if (text.contains(item.mid(i, window)))
            return true;
    }
    return false;
}

} // namespace

Items generateItems(const QString &text, int n, const ItemSettings &settings, const QString &start)
{
    SequenceTable table;
    buildTable(table, text, n);
    const QList<int> starts = startsOfItems(text, n, settings.kind);
    const bool lines = settings.kind == ItemSettings::Kind::Lines;
    Items result;
    ItemCounts &counts = result.counts;
    while (counts.written < settings.count && counts.tries < settings.triesAllowed()) {
        ++counts.tries;
        QString item = start.isEmpty()
                ? text.mid(starts.at(randomIndexOfMany(int(starts.size()))), n)
                : start;
        QString current = item.right(n);
        const auto length = [&]() {
            return lines ? item.size() : withoutEndingSpace(item).size();
        };
        bool tooLong = length() > settings.maximumLength;
        while (!tooLong) {
            const SequenceOptions options = table.value(current);
            if (options.total == 0)
                break;
            const QChar unit = choose(options);
            if (lines && unit == QLatin1Char('\n'))
                break;
            item.append(unit);
            current = item.right(n);
            if (!lines && (unit == QLatin1Char('\n') || endsWithLetter(item))) {
                QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, item);
                const int boundary = finder.toNextBoundary();
                if (boundary > 0 && boundary < item.size()) {
                    item.truncate(boundary);
                    break;
                }
                if (unit == QLatin1Char('\n'))
                    break;
            }
            tooLong = length() > settings.maximumLength;
        }
        if (tooLong) {
            ++counts.tooLong;
            continue;
        }
        if (!lines)
            item = withoutEndingSpace(item);
        if (isCopy(item, text, settings)) {
            ++counts.copies;
            continue;
        }
        ++counts.written;
        result.items << item;
    }
    return result;
}

} // namespace Reference
