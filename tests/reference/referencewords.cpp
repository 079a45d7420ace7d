// SPDX-License-Identifier: MIT
#include "referencewords.h"

#include "table/randomindex.h"
#include "table/randomsource.h"
#include "walk/itemwalk.h"

#include <map>
#include <set>
#include <vector>

namespace Reference {

namespace {

using Key = std::vector<QString>;
using Table = std::map<Key, std::map<QString, int>>;

// Builds random text from whole words, with sorted maps from each run of n units to its followers
// and their counts. tableOf() makes the map, chosenFollower() picks by count, and both generators
// slide a key of n units along, dropping its first and adding the follower. generateWords()
// restarts at a dead end to reach its target, while generateWordLines() ends the line there and
// then decides whether to keep it.
Table tableOf(const QStringList &units, int n)
{
    Table table;
    for (int position = 0; position + n < units.size(); ++position) {
        const Key key(units.begin() + position, units.begin() + position + n);
        ++table[key][units.at(position + n)];
    }
    return table;
}

// The followers in string order; one is taken without a draw.
const QString &chosenFollower(const std::map<QString, int> &followers)
{
    // followers must not be empty, and r has to stay below total for the loop to stop on an entry.
    // With counts 2 and 1, r of 2 passes the first sum, 2, and takes the second follower at 3.
    auto chosen = followers.begin();
    if (followers.size() > 1) {
        int total = 0;
        for (const auto &follower : followers)
            total += follower.second;
        const int r = scaleDraw(RandomSource::draw(), total);
        int sum = 0;
        for (chosen = followers.begin(); chosen != followers.end(); ++chosen) {
            sum += chosen->second;
            if (sum > r)
                break;
        }
    }
    return chosen->first;
}

} // namespace

QString generateWords(const QStringList &units, int n, int targetUnits)
{
    const Table table = tableOf(units, n);
    const int tailLength = qMin(int(units.size()), n);
    const Key tail(units.end() - tailLength, units.end());
    // A key after a last word without white space would be glued to it.
    const bool spaceAtRestart = !units.isEmpty() && !units.last().back().isSpace();

    QString text;
    int written = 0;
    Key key(units.begin(), units.begin() + tailLength);
    for (const QString &unit : key)
        text += unit;
    written += tailLength;
    if (key.size() < size_t(n))
        key = tail;
    // Without units the only key would be the empty tail, which never raises written.
    while (written < targetUnits && !units.isEmpty()) {
        const auto found = table.find(key);
        if (found != table.end()) {
            const QString follower = chosenFollower(found->second);
            text += follower;
            ++written;
            key.erase(key.begin());
            key.push_back(follower);
            continue;
        }
        // A dead end: every key and the tail, in order, equally likely.
        std::set<Key> keys;
        for (const auto &entry : table)
            keys.insert(entry.first);
        // The text's last n units have no follower there, so the table may lack them. If they also
        // occur earlier, the set holds them just once.
        keys.insert(tail);
        auto picked = keys.begin();
        std::advance(picked, uniformIndex(int(keys.size())));
        if (spaceAtRestart)
            text += QLatin1Char(' ');
        for (const QString &unit : *picked)
            text += unit;
        // The added space is not counted, but the key's units all are, so written can end above
        // targetUnits.
        written += int(picked->size());
        key = *picked;
    }
    return text;
}

QStringList generateWordLines(const QStringList &units, int n, int count, int maximumLength,
                              bool newOnly, int tries)
{
    const Table table = tableOf(units, n);
    QList<int> starts;
    for (int first = 0; first < units.size();) {
        int last = first;
        while (last + 1 < units.size() && !units.at(last).contains(QLatin1Char('\n')))
            ++last;
        // The unit with the line break counts as part of its line: "a ", "b\n", "c" with n 2 give
        // the one start 0.
        if (last - first + 1 >= n)
            starts << first;
        first = last + 1;
    }
    const QStringList textLines = units.join(QString()).split(QLatin1Char('\n'));
    QStringList kept;
    for (int tried = 0; tried < tries && kept.size() < count && !starts.isEmpty(); ++tried) {
        const int start = starts.at(uniformIndex(int(starts.size())));
        Key key(units.begin() + start, units.begin() + start + n);
        QString line;
        for (const QString &unit : key)
            line += unit;
        for (;;) {
            if (line.contains(QLatin1Char('\n')) || line.size() > maximumLength)
                break;
            const auto found = table.find(key);
            if (found == table.end())
                break;
            const QString follower = chosenFollower(found->second);
            line += follower;
            key.erase(key.begin());
            key.push_back(follower);
        }
        // Cut before the length is judged, since the break and what follows it do not count: "ab"
        // and "c\n" make 4 characters, yet "abc" fits a maximumLength of 3.
        if (line.contains(QLatin1Char('\n')))
            line.truncate(int(line.indexOf(QLatin1Char('\n'))));
        if (line.size() > maximumLength
            || (newOnly && (textLines.contains(line) || kept.contains(line))))
            continue;
        kept << line;
    }
    return kept;
}

} // namespace Reference
