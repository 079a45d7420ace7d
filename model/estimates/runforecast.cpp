// SPDX-License-Identifier: MIT
#include "estimates/runforecast.h"

#include "build/rollinghash.h"

#include <set>
#include <unordered_map>
#include <vector>

namespace {

// The hashes last offered, by their low bits: see distinctRuns().
constexpr size_t RecentlyOffered = 4096;

using RunForecast::Sketch;

// The Sketch smallest distinct hashes of the runs of length of text,
// mixed over all 64 bits as the estimates need them uniform in [0, 2^64).
std::set<quint64> smallestHashes(QStringView text, int length)
{
    std::set<quint64> smallest;
    const int positions = int(text.size()) - length + 1;
    if (length < 1 || positions < 1)
        return smallest;
    // The counting's polynomial.
    RollingHash::Polynomial polynomial(text.data(), length, 0);
    // The hashes last offered, by their low bits: a text of few runs offers
    // the same ones again and again, and each finds its own here instead of
    // in the set.
    std::vector<quint64> offered(RecentlyOffered, 0);
    for (int position = 0;; ++position) {
        const quint64 hash = RollingHash::mixed(polynomial.value());
        if (int(smallest.size()) < Sketch || hash < *smallest.rbegin()) {
            quint64 &recent = offered[hash & (RecentlyOffered - 1)];
            if (recent != hash) {
                recent = hash;
                if (smallest.insert(hash).second && int(smallest.size()) > Sketch)
                    smallest.erase(std::prev(smallest.end()));
            }
        }
        if (position + 1 == positions)
            break;
        polynomial.next();
    }
    return smallest;
}

// The distinct runs that the smallest of their hashes tell.
qint64 distinctFrom(const std::set<quint64> &smallest)
{
    if (int(smallest.size()) < Sketch)
        return qint64(smallest.size());
    // The largest kept hash as a fraction of 2^64.
    const double fraction = double(*smallest.rbegin()) / 18446744073709551616.0;
    return qint64(double(Sketch - 1) / fraction);
}

} // namespace

namespace RunForecast {

qint64 distinctRuns(QStringView text, int length)
{
    return distinctFrom(smallestHashes(text, length));
}

Keys keys(QStringView text, int n)
{
    // The keys with a follower end before the text's last unit.
    const std::set<quint64> sample =
            text.isEmpty() ? std::set<quint64>() : smallestHashes(text.chopped(1), n);
    if (sample.empty())
        return {};
    // Each sampled key's first follower, and whether another came.
    struct Followers
    {
        QChar first;
        bool more = false;
        bool met = false;
    };
    std::unordered_map<quint64, Followers> followers;
    followers.reserve(sample.size());
    for (const quint64 hash : sample)
        followers.emplace(hash, Followers());
    const quint64 largest = *sample.rbegin();
    const int positions = int(text.size()) - n;
    RollingHash::Polynomial polynomial(text.data(), n, 0);
    for (int position = 0;; ++position) {
        const quint64 hash = RollingHash::mixed(polynomial.value());
        if (hash <= largest) {
            const auto found = followers.find(hash);
            if (found != followers.end()) {
                Followers &key = found->second;
                const QChar follower = text[position + n];
                if (!key.met)
                    key = {follower, false, true};
                else if (key.first != follower)
                    key.more = true;
            }
        }
        if (position + 1 == positions)
            break;
        polynomial.next();
    }
    qint64 single = 0;
    for (const auto &key : followers)
        single += key.second.met && !key.second.more ? 1 : 0;
    return {distinctFrom(sample), double(single) / double(sample.size())};
}

} // namespace RunForecast
