// SPDX-License-Identifier: MIT
#include "utf8.h"

#include "threads/parallel.h"

#include <QtAlgorithms>

#include <cstring>
#include <vector>

namespace {

// Converts between UTF-8 and UTF-16. decodeUtf8() takes a whole buffer and stops at the first bad
// sequence, while Utf8Encoder takes pieces and carries at most one high surrogate from one call to
// the next. Its pieces must therefore come in text order, with finish() after the last.
bool isContinuation(unsigned char byte)
{
    return (byte & 0xc0) == 0x80;
}

char *put(char *out, char32_t codePoint)
{
    // The lead byte holds the top bits and each later byte six more: U+20AC becomes E2 82 AC.
    if (codePoint < 0x80) {
        *out++ = char(codePoint);
    } else if (codePoint < 0x800) {
        *out++ = char(0xc0 | (codePoint >> 6));
        *out++ = char(0x80 | (codePoint & 0x3f));
    } else if (codePoint < 0x10000) {
        *out++ = char(0xe0 | (codePoint >> 12));
        *out++ = char(0x80 | ((codePoint >> 6) & 0x3f));
        *out++ = char(0x80 | (codePoint & 0x3f));
    } else {
        *out++ = char(0xf0 | (codePoint >> 18));
        *out++ = char(0x80 | ((codePoint >> 12) & 0x3f));
        *out++ = char(0x80 | ((codePoint >> 6) & 0x3f));
        *out++ = char(0x80 | (codePoint & 0x3f));
    }
    return out;
}

constexpr char32_t Replacement = 0xfffd;

} // namespace

qint64 decodeUtf8(const char *bytes, qint64 size, QChar *out, qint64 &invalidAt)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    QChar *const begin = out;
    qint64 i = 0;
    while (i < size) {
        // Most text is ASCII: eight bytes at a time while it lasts.
        if (size - i >= 8) {
            quint64 word;
            // Copied rather than read through a cast pointer, since in + i need not be aligned for
            // a quint64.
            std::memcpy(&word, in + i, 8);
            // One test for all eight top bits, whatever the byte order.
            if ((word & 0x8080808080808080ULL) == 0) {
                for (int k = 0; k < 8; ++k)
                    *out++ = QChar(ushort(in[i + k]));
                i += 8;
                continue;
            }
        }
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            *out++ = QChar(ushort(lead));
            ++i;
            continue;
        }
        // The sequence's length and the range its second byte must lie in:
        // narrower after E0, ED, F0 and F4, where the full range would give
        // overlong forms, surrogates or code points past U+10FFFF.
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        // Leads that match no branch keep length 0 and fail below: stray continuation bytes, C0
        // and C1, and F5 and up.
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0)
                low = 0xa0;
            else if (lead == 0xed)
                high = 0x9f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0)
                low = 0x90;
            else if (lead == 0xf4)
                high = 0x8f;
        }
        // The size is tested before the second byte is read, so a sequence cut off by the end of
        // the input counts as invalid.
        bool valid = length > 0 && size - i >= length && in[i + 1] >= low && in[i + 1] <= high;
        for (int k = 2; valid && k < length; ++k)
            valid = isContinuation(in[i + k]);
        if (!valid) {
            invalidAt = i;
            return -1;
        }
        // Keeps the lead's payload bits: for length 3 the mask is 0x0f, so E2 gives 2.
        char32_t codePoint = lead & (0xff >> (length + 1));
        for (int k = 1; k < length; ++k)
            codePoint = (codePoint << 6) | (in[i + k] & 0x3f);
        // Four bytes become two units here, so the output never has more units than the input has
        // bytes.
        if (codePoint >= 0x10000) {
            *out++ = QChar(QChar::highSurrogate(codePoint));
            *out++ = QChar(QChar::lowSurrogate(codePoint));
        } else {
            *out++ = QChar(ushort(codePoint));
        }
        i += length;
    }
    return out - begin;
}

qint64 utf16Length(const char *bytes, qint64 size)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    qint64 units = 0;
    qint64 i = 0;
    // Eight bytes at a time: the top bit of each byte says, in
    // continuations, 10 at its top, and in fours, 1111.
    constexpr quint64 Tops = 0x8080808080808080ULL;
    for (; size - i >= 8; i += 8) {
        quint64 word;
        std::memcpy(&word, in + i, 8);
        const quint64 continuations = word & ~(word << 1) & Tops;
        const quint64 fours = word & (word << 1) & (word << 2) & (word << 3) & Tops;
        units += 8 - qPopulationCount(continuations) + qPopulationCount(fours);
    }
    for (; i < size; ++i)
        units += int(!isContinuation(in[i])) + int(in[i] >= 0xf0);
    return units;
}

namespace {

// Where the part that begins near nominal begins: before the first byte
// from there that is not a continuation byte, which no sequence holds
// past its first, or three continuation bytes on, where a sequence across
// the cut would hold those three and the next. Either way no sequence
// that decodeUtf8() takes as valid spans the cut, and one it rejects
// across the cut, the part before rejects at the same byte.
qint64 partBegin(const unsigned char *in, qint64 size, qint64 nominal)
{
    qint64 begin = nominal;
    while (begin < size && begin < nominal + 3 && isContinuation(in[begin]))
        ++begin;
    return begin;
}

} // namespace

qint64 decodeUtf8OnWorkers(const char *bytes, qint64 size, QChar *out, qint64 &invalidAt)
{
    const int threads = Parallel::threads();
    const int parts = int(qMin(qint64(4) * threads, size / Utf8PartBytes));
    if (threads == 1 || parts <= 1)
        return decodeUtf8(bytes, size, out, invalidAt);
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    // begins[part]: where the part begins in bytes; begins[parts] is size.
    std::vector<qint64> begins(size_t(parts) + 1, size);
    begins[0] = 0;
    for (int part = 1; part < parts; ++part)
        begins[size_t(part)] = partBegin(in, size, Parallel::stretchBegin(part, parts, size));
    // Each part's units, then where they begin in out.
    std::vector<qint64> units(size_t(parts) + 1, 0);
    Parallel::forEach(parts, [&](int part) {
        units[size_t(part) + 1] = utf16Length(bytes + begins[size_t(part)],
                                              begins[size_t(part) + 1] - begins[size_t(part)]);
    });
    for (int part = 0; part < parts; ++part)
        units[size_t(part) + 1] += units[size_t(part)];
    // Valid UTF-8 takes a byte or more a unit; a count past the bytes is
    // of lead bytes with nothing after them, whose parts would write past
    // the room out has. One thread finds the first of them.
    if (units[size_t(parts)] > size)
        return decodeUtf8(bytes, size, out, invalidAt);
    // What each part wrote, or -1 and, in invalid, where it stopped.
    std::vector<qint64> written(size_t(parts), 0);
    std::vector<qint64> invalid(size_t(parts), 0);
    Parallel::forEach(parts, [&](int part) {
        const qint64 begin = begins[size_t(part)];
        written[size_t(part)] = decodeUtf8(bytes + begin, begins[size_t(part) + 1] - begin,
                                           out + units[size_t(part)], invalid[size_t(part)]);
    });
    for (int part = 0; part < parts; ++part) {
        if (written[size_t(part)] < 0) {
            invalidAt = begins[size_t(part)] + invalid[size_t(part)];
            return -1;
        }
        Q_ASSERT(written[size_t(part)] == units[size_t(part) + 1] - units[size_t(part)]);
    }
    Q_ASSERT(units[size_t(parts)] <= size);
    return units[size_t(parts)];
}

char *Utf8Encoder::encode(const QChar *units, int count, char *out)
{
    int i = 0;
    // An empty piece leaves the high surrogate waiting.
    if (m_waitingHigh != 0 && count > 0) {
        if (units[0].isLowSurrogate()) {
            out = put(out, QChar::surrogateToUcs4(m_waitingHigh, units[0].unicode()));
            i = 1;
        } else {
            // i stays 0, so the loop below still encodes the first unit itself.
            out = put(out, Replacement);
        }
        m_waitingHigh = 0;
    }
    for (; i < count; ++i) {
        const ushort unit = units[i].unicode();
        if (unit < 0x80) {
            *out++ = char(unit);
        } else if (!QChar::isSurrogate(unit)) {
            out = put(out, unit);
        } else if (QChar::isHighSurrogate(unit)) {
            // Its partner may open the next piece, so nothing is written yet.
            if (i + 1 == count) {
                m_waitingHigh = unit;
            } else if (units[i + 1].isLowSurrogate()) {
                out = put(out, QChar::surrogateToUcs4(unit, units[i + 1].unicode()));
                ++i;
            } else {
                out = put(out, Replacement);
            }
        } else {
            // A low surrogate that follows a high one was consumed with it, so one that gets here
            // is alone.
            out = put(out, Replacement);
        }
    }
    return out;
}

char *Utf8Encoder::finish(char *out)
{
    if (m_waitingHigh != 0)
        out = put(out, Replacement);
    // Cleared so that the encoder can begin another text.
    m_waitingHigh = 0;
    return out;
}
