// SPDX-License-Identifier: MIT
#include "estimates/runforecast.h"

#include <set>
#include <vector>

namespace {

// A polynomial rolling hash modulo 2^64 in an odd multiplier (2^64 over
// the golden ratio), then MurmurHash3's 64-bit finaliser, which spreads it
// over all 64 bits, as the estimate needs hashes uniform in [0, 2^64).
constexpr quint64 Base = 0x9e3779b97f4a7c15ULL;
constexpr size_t RecentlyOffered = 4096;

quint64 mixed(quint64 hash)
{
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    hash ^= hash >> 33;
    return hash;
}

} // namespace

namespace RunForecast {

qint64 distinctRuns(QStringView text, int length)
{
    const int positions = int(text.size()) - length + 1;
    if (length < 1 || positions < 1)
        return 0;
    const QChar *units = text.data();
    quint64 highest = 1; // Base^(length - 1)
    quint64 rolling = 0;
    for (int i = 0; i < length; ++i) {
        rolling = rolling * Base + units[i].unicode();
        if (i > 0)
            highest *= Base;
    }
    std::set<quint64> smallest;
    // The hashes last offered, by their low bits: a text of few runs offers
    // the same ones again and again, and each finds its own here instead of
    // in the set.
    std::vector<quint64> offered(RecentlyOffered, 0);
    for (int position = 0;; ++position) {
        const quint64 hash = mixed(rolling);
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
        rolling = (rolling - units[position].unicode() * highest) * Base
                + units[position + length].unicode();
    }
    if (int(smallest.size()) < Sketch)
        return qint64(smallest.size());
    // The largest kept hash as a fraction of 2^64.
    const double fraction = double(*smallest.rbegin()) / 18446744073709551616.0;
    return qint64(double(Sketch - 1) / fraction);
}

} // namespace RunForecast
