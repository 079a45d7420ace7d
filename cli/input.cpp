// SPDX-License-Identifier: MIT
#include "input.h"

#include "standardstreams.h"
#include "utf8.h"

#include "memory/memorybudget.h"
#include "memory/memorywatch.h"
#include "memory/processroom.h"
#include "threads/parallel.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest text the model takes: positions are ints, and a QString
// needs room for its header.
constexpr qint64 MaximumUnits = std::numeric_limits<int>::max() / 2;

// The most units a QString holds. Qt 5 allocates them, a terminating null
// and a header in one block of at most INT_MAX bytes, a few units short of
// the model's limit: a text between the two is too long there.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
constexpr qint64 StringCeiling =
        (qint64(std::numeric_limits<int>::max()) - qint64(sizeof(QArrayData))) / 2 - 1;
#else
constexpr qint64 StringCeiling = MaximumUnits;
#endif

// Bytes read at a time, and the most of them that wait beside the text:
// a buffer on the stack, which leaves the heap as the build will find it.
constexpr std::size_t PieceBytes = std::size_t(1) << 16;
// Bytes read at a time where the workers decode them: a block mapped on
// its own (MemoryWatch::SmallBlockBytes and more), so that freeing it
// leaves the heap as it was too, and large enough that each worker
// decodes several parts of it.
constexpr std::size_t WorkersPieceBytes = std::size_t(4) << 20;

constexpr qint64 UnitBytes = qint64(sizeof(QChar));

// Kept free beside a text of units for what the process needs besides it,
// before the plan weighs the build: a sixteenth of the text's bytes, and a
// megabyte at least. A build at N 1 takes little beside its text (1.5 MB
// beside 40 MB of letters), and more only where the runs are more, which
// the plan tells once the text is read.
qint64 headroom(qint64 units)
{
    return qMax(MemoryWatch::SmallBlockBytes, UnitBytes * units / 16);
}

QByteArray shownName(const QByteArray &input)
{
    return input == "-" ? QByteArrayLiteral("standard input") : input;
}

QByteArray systemReason(const QByteArray &input, int error)
{
    return shownName(input) + ": " + QByteArray(std::strerror(error));
}

QByteArray tooLongLine(const QByteArray &input)
{
    return shownName(input) + ": the input is too long: the most is "
            + QByteArray::number(MaximumUnits) + " code units";
}

// The figure of room that need does not fit in.
qint64 shortFigure(qint64 need, const MemoryFigures &room)
{
    return need > room.resident ? room.resident : room.addressSpace;
}

QByteArray bytesText(qint64 bytes)
{
    return MemoryBudget::formatBytes(bytes).toUtf8();
}

// The length of the bytes up to a UTF-8 sequence that the end cuts short:
// the cut falls where the decoder starts a sequence, so decoding the rest
// with the next piece gives what decoding all at once would.
std::size_t wholeSequences(const char *bytes, std::size_t size)
{
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xc0) == 0x80)
            continue;
        const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

// The buffer a piece is read into.
struct Span
{
    char *first;
    std::size_t length;
    char *data() const { return first; }
    std::size_t size() const { return length; }
};

// One input being read: its descriptor and, for a regular file, how it
// was when it was opened.
class Reader
{
public:
    Reader(const QByteArray &input, QString &text, QByteArray &error)
        : m_input(input)
        , m_text(text)
        , m_error(error)
        , m_start(text.size())
    {
    }
    ~Reader()
    {
        if (m_descriptor > STDIN_FILENO)
            close(m_descriptor);
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    bool read();

private:
    bool open();
    bool weighSize();
    bool readPieces();
    bool decode(const char *bytes, std::size_t size, qint64 offset);
    bool grow(qint64 wanted);
    bool fail(const QByteArray &line);
    bool changed() const;

    const QByteArray &m_input;
    QString &m_text;
    QByteArray &m_error;
    int m_descriptor = -1;
    bool m_regular = false;
    struct stat m_opened = {};
    const qint64 m_start;  // the text's length before this input
    qint64 m_expected = 0; // a regular file's bytes from where reading starts
    std::size_t m_pieceBytes = PieceBytes;
    qint64 m_read = 0;
};

bool Reader::read()
{
    return open() && weighSize() && readPieces();
}

bool Reader::open()
{
    if (m_input == "-") {
        if (StandardStreams::wasClosed(STDIN_FILENO))
            return fail(systemReason(m_input, EBADF));
        m_descriptor = STDIN_FILENO;
    } else {
        m_descriptor = ::open(m_input.constData(), O_RDONLY | O_CLOEXEC);
        if (m_descriptor < 0)
            return fail(systemReason(m_input, errno));
    }
    m_regular = fstat(m_descriptor, &m_opened) == 0 && S_ISREG(m_opened.st_mode);
    if (m_regular) {
        const off_t at = lseek(m_descriptor, 0, SEEK_CUR);
        m_expected = qMax<qint64>(0, qint64(m_opened.st_size) - qMax<qint64>(0, at));
    }
    return true;
}

// A regular file's size tells, before a byte is read, whether its text can
// fit: at least a code unit for every three bytes (after a byte-order mark
// of three), at most one for each, and the headroom beside it, which the
// line counts in so that its need is never below the room it names. What
// surely fits is reserved at once.
bool Reader::weighSize()
{
    if (!m_regular || m_expected == 0)
        return true;
    if (m_start + m_expected - 3 > MaximumUnits)
        return fail(tooLongLine(m_input));
    const qint64 least = UnitBytes * ((m_expected - 3) / 3) + headroom((m_expected - 3) / 3);
    // What is reserved is claimed with the room it was weighed against.
    const ProcessRoom::ClaimsLock claims;
    const MemoryFigures room = MemoryBudget::room();
    if (!MemoryBudget::fits({least, least}, room)) {
        const auto [needText, roomText] =
                MemoryBudget::formatApart(least, shortFigure(least, room));
        return fail(shownName(m_input) + ": the input is too long for the memory: its "
                    + bytesText(m_expected) + " need at least " + needText.toUtf8() + ", and only "
                    + roomText.toUtf8() + " is available");
    }
    const qint64 most = UnitBytes * m_expected + headroom(m_expected);
    // A long text is decoded on the workers, in pieces read into a block
    // of their own, where that fits beside the text.
    const bool onWorkers = Parallel::threads() > 1 && m_expected >= qint64(WorkersPieceBytes);
    const qint64 piece = onWorkers ? qint64(WorkersPieceBytes) : 0;
    if (MemoryBudget::fits({most + piece, most + piece}, room)) {
        if (onWorkers)
            m_pieceBytes = WorkersPieceBytes;
        MemoryBudget::claimBeside(UnitBytes * m_expected);
        m_text.reserve(decltype(m_text.size())(qMin(m_start + m_expected, StringCeiling)));
        // The decoding writes them one after another: their pages, which
        // the claim counts, are faulted in on every core first.
        const qint64 ahead = qMin<qint64>(m_expected, m_text.capacity() - m_start);
        if (ahead > 0)
            Parallel::faultInOnWorkers(m_text.data() + m_start, size_t(ahead * UnitBytes));
    }
    return true;
}

bool Reader::readPieces()
{
    // Room for a piece after a sequence that the last one cut short.
    std::array<char, PieceBytes + 4> onStack;
    const std::unique_ptr<char[]> ownBlock(m_pieceBytes > PieceBytes ? new char[m_pieceBytes + 4]
                                                                     : nullptr);
    const Span buffer{ownBlock ? ownBlock.get() : onStack.data(),
                      ownBlock ? m_pieceBytes + 4 : onStack.size()};
    std::size_t held = 0;  // bytes in buffer not decoded yet
    qint64 offset = 0;     // the input's byte offset of buffer[0]
    qint64 markLength = 0; // a UTF-8 byte-order mark's, once seen
    bool started = false;  // the start is looked at for byte-order marks
    for (;;) {
        const ssize_t got = ::read(m_descriptor, buffer.data() + held, buffer.size() - held);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int reason = errno;
            return fail(changed() ? shownName(m_input) + ": the file changed while it was read"
                                  : systemReason(m_input, reason));
        }
        const bool end = got == 0;
        held += std::size_t(got);
        m_read += got;
        if (!started) {
            if (held < 3 && !end)
                continue;
            started = true;
            const char *start = buffer.data();
            if (held >= 2
                && (std::memcmp(start, "\xff\xfe", 2) == 0
                    || std::memcmp(start, "\xfe\xff", 2) == 0))
                return fail(shownName(m_input)
                            + ": the text is UTF-16, not UTF-8; convert it with "
                              "iconv -f UTF-16 -t UTF-8");
            if (held >= 3 && std::memcmp(start, "\xef\xbb\xbf", 3) == 0) {
                markLength = 3;
                held -= 3;
                std::memmove(buffer.data(), buffer.data() + 3, held);
                offset = 3;
            }
        }
        // At most one code unit a byte, as the size was weighed.
        if (m_start + m_read - markLength > MaximumUnits)
            return fail(tooLongLine(m_input));
        // A file cut short ends in what looks like broken UTF-8.
        if (end && changed())
            return fail(shownName(m_input) + ": the file changed while it was read");
        const std::size_t whole = end ? held : wholeSequences(buffer.data(), held);
        if (!decode(buffer.data(), whole, offset))
            return false;
        if (end)
            return true;
        held -= whole;
        std::memmove(buffer.data(), buffer.data() + whole, held);
        offset += qint64(whole);
    }
}

bool Reader::decode(const char *bytes, std::size_t size, qint64 offset)
{
    const qint64 before = m_text.size();
    if (!grow(before + qint64(size)))
        return false;
    m_text.resize(decltype(m_text.size())(before + qint64(size)));
    qint64 invalidAt = 0;
    const qint64 units =
            decodeUtf8OnWorkers(bytes, qint64(size), m_text.data() + before, invalidAt);
    if (units < 0) {
        return fail(changed() ? shownName(m_input) + ": the file changed while it was read"
                              : shownName(m_input) + ": not UTF-8 at byte offset "
                                    + QByteArray::number(offset + invalidAt));
    }
    m_text.resize(decltype(m_text.size())(before + units));
    return true;
}

// Grows the text's capacity to at least wanted units: doubling where the
// room allows it, so that a stream of unknown length is moved seldom, but
// not past what a regular file can still hold; by what is wanted alone
// where the room allows no more. The room is looked at before each growth,
// before its pages are touched.
bool Reader::grow(qint64 wanted)
{
    const qint64 capacity = m_text.capacity();
    if (wanted <= capacity)
        return true;
    if (wanted > StringCeiling)
        return fail(tooLongLine(m_input));
    const ProcessRoom::ClaimsLock claims;
    const MemoryFigures room = MemoryBudget::room();
    const qint64 ceiling = m_regular && m_read <= m_expected ? m_start + m_expected : StringCeiling;
    const qint64 doubled = qMin(2 * capacity, qMin(ceiling, StringCeiling));
    for (const qint64 target : {qMax(wanted, doubled), wanted}) {
        const qint64 need = UnitBytes * (target - capacity) + headroom(target);
        if (MemoryBudget::fits({need, need}, room)) {
            MemoryBudget::claimBeside(UnitBytes * (target - capacity));
            m_text.reserve(decltype(m_text.size())(target));
            return true;
        }
    }
    const qint64 need = UnitBytes * (wanted - capacity) + headroom(wanted);
    const auto [needText, roomText] = MemoryBudget::formatApart(need, shortFigure(need, room));
    return fail(shownName(m_input) + ": the input is too long for the memory: " + bytesText(m_read)
                + " read, reading on needs at least " + needText.toUtf8() + ", and only "
                + roomText.toUtf8() + " is available");
}

bool Reader::fail(const QByteArray &line)
{
    m_error = line;
    return false;
}

// Whether a regular file's size or time of change differs from when it was
// opened. Files whose size is not their length, as under /proc and /sys,
// keep both.
bool Reader::changed() const
{
    struct stat now = {};
    return m_regular && fstat(m_descriptor, &now) == 0
            && (now.st_size != m_opened.st_size || now.st_mtim.tv_sec != m_opened.st_mtim.tv_sec
                || now.st_mtim.tv_nsec != m_opened.st_mtim.tv_nsec);
}

} // namespace

bool readInputs(const QList<QByteArray> &inputs, QString &text, QByteArray &error)
{
    // The same workers fault the text's pages in and decode its pieces.
    const Parallel::Team workers;
    text.clear();
    for (const QByteArray &input : inputs) {
        Reader reader(input, text, error);
        if (!reader.read())
            return false;
    }
    // A stream's last doubling can leave much of the capacity unused: give
    // it back before the model is built beside it.
    if (text.capacity() - text.size() > text.size() / 8)
        text.squeeze();
    if (text.isEmpty()) {
        QByteArray names;
        for (const QByteArray &input : inputs)
            names += (names.isEmpty() ? "" : ", ") + shownName(input);
        error = names + (inputs.size() == 1 ? ": the input is empty" : ": the inputs are empty");
        return false;
    }
    return true;
}
