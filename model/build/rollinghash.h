// SPDX-License-Identifier: MIT
#ifndef ROLLINGHASH_H
#define ROLLINGHASH_H

#include <QChar>
#include <QtGlobal>

// The hash of a string of code units: a polynomial in Base over its units,
// modulo 2^64, rolled on from one position of a text to the next in two
// multiplications; then mixed, since multiplication carries only upwards
// and leaves the low bits poorly spread.
//
// Invariants of Polynomial, at position p over length units:
// 1. value() == the polynomial of units[p], ..., units[p + length - 1],
//    first unit highest: sum of units[p + i] Base^(length - 1 - i).
// 2. The weight of the first unit is Base^(length - 1).
namespace RollingHash {

// 2^64 divided by the golden ratio, odd, so that multiplying by it loses no bit.
constexpr quint64 Base = 0x9e3779b97f4a7c15ULL;

// Base's inverse modulo 2^64, by Newton's iteration x <- x (2 - a x): an
// odd a is its own inverse modulo 8, and each step doubles the bits that
// are right, so five steps reach 64.
constexpr quint64 inverseOf(quint64 a)
{
    quint64 x = a;
    for (int i = 0; i < 5; ++i)
        x *= 2 - a * x;
    return x;
}
constexpr quint64 BaseInverse = inverseOf(Base);
static_assert(Base * BaseInverse == 1, "Base is odd, so it has an inverse");

// The polynomial of length units from units on, not rolled.
inline quint64 polynomialOf(const QChar *units, int length)
{
    quint64 value = 0;
    for (int i = 0; i < length; ++i)
        value = value * Base + units[i].unicode();
    return value;
}

// The polynomial of a string's units but its last, from the string's own
// and that last unit: the string's is the shorter one's times Base plus
// the last unit.
inline quint64 withoutLast(quint64 polynomial, QChar last)
{
    return (polynomial - last.unicode()) * BaseInverse;
}

// The polynomial of the length units at each position of a text in turn.
class Polynomial
{
public:
    Polynomial(const QChar *units, int length, int position)
        : m_units(units)
        , m_length(length)
        , m_position(position)
        , m_value(polynomialOf(units + position, length))
    {
        for (int i = 1; i < length; ++i)
            m_highestPower *= Base;
    }
    quint64 value() const { return m_value; }
    // On to the next position: the first unit's weight out, the next unit in.
    void next()
    {
        m_value = (m_value - m_units[m_position].unicode() * m_highestPower) * Base
                + m_units[m_position + m_length].unicode();
        ++m_position;
        // Checked at every 64th position only, since a debug build hashes
        // millions of them; a wrong step carries on to all that follow.
        Q_ASSERT(m_position % 64 != 0 || m_value == polynomialOf(m_units + m_position, m_length));
    }

private:
    const QChar *m_units;
    int m_length;
    int m_position;
    quint64 m_value;
    quint64 m_highestPower = 1;
};

// MurmurHash3's 64-bit finalising steps, as far as the high 32 bits need
// them: shift, multiply by its odd constant, shift.
constexpr quint64 mixedHigh(quint64 hash)
{
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

// All of MurmurHash3's finaliser, which spreads a polynomial over all 64
// bits: for what needs hashes uniform in [0, 2^64).
constexpr quint64 mixed(quint64 hash)
{
    hash = mixedHigh(hash);
    hash *= 0xc4ceb9fe1a85ec53ULL;
    hash ^= hash >> 33;
    return hash;
}

// Turns a polynomial into the hash table's hash: the high 32 bits of
// mixedHigh(). Tests pass their own to make different runs collide.
using Finish = quint32 (*)(quint64 rollingHash);
inline quint32 finish(quint64 rollingHash)
{
    return quint32(mixedHigh(rollingHash) >> 32);
}

} // namespace RollingHash

#endif // ROLLINGHASH_H
