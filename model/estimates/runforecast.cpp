// SPDX-License-Identifier: MIT
#include "estimates/runforecast.h"

#include "build/rollinghash.h"

#include <set>
#include <vector>

namespace {

// The hashes last offered, by their low bits: see distinctRuns().
constexpr size_t RecentlyOffered = 4096;

} // namespace

namespace RunForecast {

qint64 distinctRuns(QStringView text, int length)
{
    const int positions = int(text.size()) - length + 1;
    if (length < 1 || positions < 1)
        return 0;
    // The counting's polynomial, mixed over all 64 bits, as the estimate
    // needs hashes uniform in [0, 2^64).
    RollingHash::Polynomial polynomial(text.data(), length, 0);
    std::set<quint64> smallest;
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
    if (int(smallest.size()) < Sketch)
        return qint64(smallest.size());
    // The largest kept hash as a fraction of 2^64.
    const double fraction = double(*smallest.rbegin()) / 18446744073709551616.0;
    return qint64(double(Sketch - 1) / fraction);
}

} // namespace RunForecast
