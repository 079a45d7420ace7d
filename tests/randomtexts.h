// SPDX-License-Identifier: MIT
#ifndef RANDOMTEXTS_H
#define RANDOMTEXTS_H

#include <QChar>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Scripted random texts: from a seed, the same numbers and the same text
// on every platform, compiler and Qt version, which std::rand() and the
// standard distributions do not promise. The texts come in the few shapes
// the tests need: units of an alphabet, units of a range of the 16 bits
// (lone surrogate halves and NUL included), pieces in a random order
// (surrogate pairs among them), words in sentences, and lines.
//
// Invariants of RandomText:
// 1. The state is the seed taken through one step of
//    state * 1664525 + 1013904223 (mod 2^32) for each number drawn: a
//    generator whose period is all 2^32 states, and whose high bits are
//    the random ones, so every pick is made from them.
// 2. below(bound) is at least 0 and below bound, for bound from 1 on.
// 3. letters(), units() and lines() give exactly length units, pieces()
//    count pieces, words() at least length units.
class RandomText
{
public:
    explicit RandomText(quint32 seed)
        : m_state(seed)
    {
    }

    // The next state, all 32 bits of it.
    quint32 next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state;
    }

    // From 0 to bound - 1, the state scaled down from its high bits.
    int below(int bound)
    {
        Q_ASSERT(bound >= 1);
        const int picked = int(quint64(next()) * quint64(bound) >> 32);
        Q_ASSERT(picked >= 0 && picked < bound);
        return picked;
    }

    // One of the count units from first on; by default any unit at all.
    QChar unit(char16_t first = 0, int count = 0x10000)
    {
        Q_ASSERT(count >= 1 && int(first) + count <= 0x10000);
        return {char16_t(int(first) + below(count))};
    }

    // length units, each one of alphabet's: a unit listed twice comes
    // twice as often.
    QString letters(int length, const QString &alphabet)
    {
        Q_ASSERT(!alphabet.isEmpty());
        QString text;
        text.reserve(length);
        for (int i = 0; i < length; ++i)
            text += alphabet.at(below(int(alphabet.size())));
        Q_ASSERT(text.size() == length);
        return text;
    }

    // length units, each one of the count units from first on.
    QString units(int length, char16_t first = 0, int count = 0x10000)
    {
        QString text;
        text.reserve(length);
        for (int i = 0; i < length; ++i)
            text += unit(first, count);
        Q_ASSERT(text.size() == length);
        return text;
    }

    // count pieces, each one of pieces.
    QString pieces(int count, const QStringList &pieces)
    {
        Q_ASSERT(!pieces.isEmpty());
        QString text;
        for (int i = 0; i < count; ++i)
            text += pieces.at(below(int(pieces.size())));
        return text;
    }

    // Words of vocabulary, each followed by a space or, one time in
    // sentenceOdds, by sentenceEnd, up to the first word that ends at or
    // past length units.
    QString words(int length, const QStringList &vocabulary, const QString &sentenceEnd,
                  int sentenceOdds)
    {
        Q_ASSERT(!vocabulary.isEmpty() && sentenceOdds >= 1);
        QString text;
        text.reserve(length);
        while (text.size() < length) {
            text += vocabulary.at(below(int(vocabulary.size())));
            text += below(sentenceOdds) == 0 ? sentenceEnd : QStringLiteral(" ");
        }
        Q_ASSERT(text.size() >= length);
        return text;
    }

    // length units of alphabet's in lines of lineLength units, the last of
    // each the line break.
    QString lines(int length, int lineLength, const QString &alphabet)
    {
        Q_ASSERT(lineLength >= 1 && !alphabet.isEmpty());
        QString text;
        text.reserve(length);
        while (text.size() < length) {
            text += (text.size() + 1) % lineLength == 0 ? QChar(u'\n')
                                                        : alphabet.at(below(int(alphabet.size())));
        }
        Q_ASSERT(text.size() == length);
        return text;
    }

private:
    quint32 m_state;
};

#endif // RANDOMTEXTS_H
