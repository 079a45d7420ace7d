// SPDX-License-Identifier: MIT
#ifndef UTF8_H
#define UTF8_H

#include <QChar>

#include <cstddef>

// UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing
// above U+10FFFF.

// Decodes size bytes into UTF-16 at out, which has room for size units,
// and returns the number of units written; or, when the bytes are not
// UTF-8, returns -1 and sets invalidAt to the offset of the first byte of
// the first sequence that is not.
qint64 decodeUtf8(const char *bytes, qint64 size, QChar *out, qint64 &invalidAt);

// The code units the UTF-8 of size bytes decodes to: one for each byte
// that begins a character, two where it begins one of four bytes. Where
// the bytes are not UTF-8, no fewer than decodeUtf8() writes before the
// first sequence that is not.
qint64 utf16Length(const char *bytes, qint64 size);

// The least bytes decodeUtf8OnWorkers() gives a worker: fewer decode
// faster than the workers take their parts.
constexpr qint64 Utf8PartBytes = qint64(1) << 16;

// decodeUtf8() on the workers (Parallel::forEach()), in parts cut before a
// byte that begins a character, with the same units and the same
// invalidAt: each part is measured, then decoded where the parts before
// it end. out has room for size units, as decodeUtf8() needs: where the
// parts count more, the bytes are decoded on this thread. Not from a part
// of forEach().
qint64 decodeUtf8OnWorkers(const char *bytes, qint64 size, QChar *out, qint64 &invalidAt);

// Encodes UTF-16 piece by piece, as the walk makes it. A pair of
// surrogates becomes one four-byte character even when a piece ends
// between them; a surrogate without its partner has no UTF-8 of its own and
// becomes U+FFFD, the replacement character.
class Utf8Encoder
{
public:
    // The most bytes encode() writes for count units: three a unit (a
    // pair's four bytes are two units), and three for the U+FFFD of a high
    // surrogate that the piece before left waiting.
    static constexpr std::size_t maximumBytes(int count) { return 3 * std::size_t(count) + 3; }

    // Writes the UTF-8 of units to out and returns the end of what it
    // wrote. A high surrogate at the end waits for the next piece.
    char *encode(const QChar *units, int count, char *out);

    // Ends the text: a high surrogate still waiting is alone.
    char *finish(char *out);

private:
    ushort m_waitingHigh = 0;
};

#endif // UTF8_H
