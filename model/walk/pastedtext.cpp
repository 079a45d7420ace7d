// SPDX-License-Identifier: MIT
#include "walk/pastedtext.h"

#include "threads/parallel.h"

#include <cstring>
#include <vector>

namespace {

// Below this many units the text is rewritten on the calling thread.
constexpr int OnWorkersFrom = 1 << 18;

// Rewrites units[begin, end) to the front of that stretch and returns how
// many it kept. An LF right after a CR is dropped, the CR standing for
// both; afterCr says whether the unit before begin was a CR, read before
// anything was rewritten.
int rewrite(QChar *units, int begin, int end, bool afterCr)
{
    int written = begin;
    bool lastWasCr = afterCr;
    for (int read = begin; read < end; ++read) {
        QChar unit = units[read];
        const bool dropped = lastWasCr && unit.unicode() == 0x000a;
        lastWasCr = unit.unicode() == 0x000d;
        if (dropped)
            continue;
        switch (unit.unicode()) {
        case 0x000d:
        case 0x2028:
        case 0x2029:
        case 0xfdd0:
        case 0xfdd1:
            unit = QLatin1Char('\n');
            break;
        case 0x00a0:
            unit = QLatin1Char(' ');
            break;
        default:
            break;
        }
        units[written++] = unit;
    }
    return written - begin;
}

} // namespace

QString pastedText(QString text)
{
    const int length = int(text.size());
    QChar *units = text.data();
    const int parts = length < OnWorkersFrom ? 1 : Parallel::threads();
    if (parts == 1) {
        text.truncate(rewrite(units, 0, length, false));
        return text;
    }
    // Each stretch is rewritten in place on a worker; then the stretches
    // move down, in order, over the LFs dropped before them.
    std::vector<char> afterCr(size_t(parts), 0);
    for (int part = 1; part < parts; ++part) {
        const auto begin = int(Parallel::stretchBegin(part, parts, length));
        afterCr[size_t(part)] = units[begin - 1].unicode() == 0x000d ? 1 : 0;
    }
    std::vector<int> kept(size_t(parts), 0);
    Parallel::forEach(parts, [&](int part) {
        kept[size_t(part)] = rewrite(units, int(Parallel::stretchBegin(part, parts, length)),
                                     int(Parallel::stretchBegin(part + 1, parts, length)),
                                     afterCr[size_t(part)] != 0);
    });
    int written = kept[0];
    for (int part = 1; part < parts; ++part) {
        const auto begin = int(Parallel::stretchBegin(part, parts, length));
        Q_ASSERT(written <= begin);
        if (written != begin)
            std::memmove(units + written, units + begin,
                         size_t(kept[size_t(part)]) * sizeof(QChar));
        written += kept[size_t(part)];
    }
    text.truncate(written);
    return text;
}
