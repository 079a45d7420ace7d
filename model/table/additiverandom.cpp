// SPDX-License-Identifier: MIT
#include "table/additiverandom.h"

AdditiveRandom::AdditiveRandom(quint32 seed)
{
    constexpr qint64 Modulus = 2147483647; // 2^31 - 1
    // The seed is taken as a signed 32-bit word, as the C library stores it.
    qint64 word = qint32(seed == 0 ? 1 : seed);
    m_ring[0] = quint32(word);
    for (int i = 1; i < 31; ++i) {
        // 16807 word mod 2^31 - 1 by Schrage's method, as 32-bit code must
        // compute it: 127773 is the modulus divided by 16807, 2836 the
        // remainder. With a seed read as negative the result can be too,
        // once; the modulus then brings it back.
        const qint64 high = word / 127773;
        const qint64 low = word % 127773;
        word = 16807 * low - 2836 * high;
        if (word < 0)
            word += Modulus;
        m_ring[i] = quint32(word);
    }
    for (int i = 31; i < 34; ++i)
        m_ring[i & 31] = m_ring[(i - 31) & 31];
    m_index = 34;
    for (int i = 34; i < 344; ++i)
        next();
}
