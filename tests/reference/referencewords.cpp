// SPDX-License-Identifier: MIT
#include "referencewords.h"

#include "table/randomindex.h"
#include "table/randomsource.h"
#include "walk/itemwalk.h"

#include <map>
#include <set>
#include <vector>

namespace Reference {

QString generateWords(const QStringList &units, int n, int targetUnits)
{
    using Key = std::vector<QString>;
    std::map<Key, std::map<QString, int>> table;
    for (int position = 0; position + n < units.size(); ++position) {
        const Key key(units.begin() + position, units.begin() + position + n);
        ++table[key][units.at(position + n)];
    }
    const int tailLength = qMin(int(units.size()), n);
    const Key tail(units.end() - tailLength, units.end());

    Key out(units.begin(), units.begin() + tailLength);
    Key key = tail.size() < size_t(n) ? tail : Key(out.end() - n, out.end());
    while (out.size() < size_t(targetUnits) && !units.isEmpty()) {
        const auto found = table.find(key);
        if (found != table.end()) {
            // The followers in string order; one is taken without a draw.
            const std::map<QString, int> &followers = found->second;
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
            out.push_back(chosen->first);
            key.erase(key.begin());
            key.push_back(chosen->first);
            continue;
        }
        // A dead end: every key and the tail, in order, equally likely.
        std::set<Key> keys;
        for (const auto &entry : table)
            keys.insert(entry.first);
        keys.insert(tail);
        auto picked = keys.begin();
        std::advance(picked, uniformIndex(int(keys.size())));
        out.insert(out.end(), picked->begin(), picked->end());
        key = *picked;
    }
    QString text;
    for (const QString &unit : out)
        text += unit;
    return text;
}

} // namespace Reference
