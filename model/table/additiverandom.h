// SPDX-License-Identifier: MIT
#ifndef ADDITIVERANDOM_H
#define ADDITIVERANDOM_H

#include <QtGlobal>

// The GNU C library's default random() (its TYPE_3), written out so that a
// seed gives the same values on every platform; on glibc they are rand()'s
// after srand(seed). Seeding fills r[0..30] from the seed (0 counts as 1) by
// r[i] = 16807 r[i - 1] mod 2147483647 (2^31 - 1), the "minimal standard"
// generator of Park and Miller, and copies r[31..33] = r[0..2]. From then on r[i] =
// r[i - 31] + r[i - 3] mod 2^32, an additive feedback generator on the
// trinomial x^31 + x^3 + 1; value k is r[k + 344] >> 1, from 0 to 2^31 - 1:
// the first 310 words after seeding are dropped to mix the seed in.
//
// Only the last 31 words are ever read, so they live in a ring of 32 where
// r[i] sits at i mod 32.
class AdditiveRandom
{
public:
    explicit AdditiveRandom(quint32 seed);

    int next()
    {
        const quint32 word = m_ring[(m_index - 31) & 31] + m_ring[(m_index - 3) & 31];
        m_ring[m_index & 31] = word;
        ++m_index;
        return int(word >> 1);
    }

private:
    quint32 m_ring[32];
    quint32 m_index; // the i of the next r[i]
};

#endif // ADDITIVERANDOM_H
