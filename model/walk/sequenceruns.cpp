// SPDX-License-Identifier: MIT
#include "walk/sequenceruns.h"

#include "memory/heapsettings.h"
#include "memory/memorywatch.h"
#include "table/tablememory.h"
#include "threads/buildprogress.h"
#include "threads/parallel.h"
#include "threads/prefetch.h"

#include <QHash>

#include <optional>
#include <utility>

namespace {

// How many records ahead the fill fetches a key and its steps: enough to
// cover a miss to memory at a few dozen nanoseconds a record.
constexpr size_t FetchAhead = 8;
// The fill reports its progress every BuildProgress::StepUnits records,
// and follows the heap's growth every this many.
constexpr int GrowthRecords = 1 << 10;

} // namespace

SequenceRuns::SequenceRuns(QString text, int n, HashFinish finish)
    : SequenceRuns(std::move(text), n, StepOrder::Key, finish)
{
}

SequenceRuns::SequenceRuns(QString text, int n, StepOrder order, HashFinish finish)
    : m_text(std::move(text))
    , m_n(n)
{
    Q_ASSERT(n >= 1);
    if (int(m_text.size()) <= n) {
        // No run has a follower: no record, and the whole text is the tail.
        m_keysOrdered = true;
        return;
    }
    // Counting and laying out call on the workers hundreds of times.
    const Parallel::Team workers;
    if (order == StepOrder::Key) {
        CountedRuns counted = countRuns(m_text, n, finish);
        m_firstBlockRunCount = ThreadedCounting::firstBlockRuns(counted, int(m_text.size()) - n);
        m_steps = layOutInKeyOrder(m_text, n, counted, m_keyOrder);
        m_recordCount = m_keyOrder.size();
        m_keysOrdered = true;
    } else {
        CountedRuns counted = countRunsWithRecords(m_text, n, finish);
        m_firstBlockRunCount = ThreadedCounting::firstBlockRuns(counted, int(m_text.size()) - n);
        m_steps = layOutInTextOrder(m_text, n, counted, m_textOrder);
        m_recordCount = int(m_textOrder.keyPositions.size());
    }
    Q_ASSERT(invariantsHold());
}

const KeyOrderedRecords &SequenceRuns::keysInOrder()
{
    if (!m_keysOrdered) {
        m_keyOrder = orderKeys(m_text, m_n, m_textOrder);
        m_textOrder = TextOrderedRecords();
        m_keysOrdered = true;
        Q_ASSERT(invariantsHold());
    }
    return m_keyOrder;
}

bool SequenceRuns::invariantsHold() const
{
    const int positions = qMax(0, int(m_text.size()) - m_n);
    if (positions == 0)
        return m_steps.steps.empty() && m_recordCount == 0 && m_keysOrdered;
    if (!m_steps.invariantsHold(m_recordCount, positions))
        return false;
    const std::vector<bool> isFirstStep = m_steps.firstStepFlags();
    if (!m_keysOrdered) {
        return m_keyOrder.keyPositions.empty() && m_keyOrder.firstSteps.empty()
                && m_textOrder.invariantsHold(isFirstStep)
                && int(m_textOrder.keyPositions.size()) == m_recordCount
                && m_textOrder.firstSteps.front() == m_steps.firstStep;
    }
    // The tail is a key when it sorts in at its place and equals the key
    // there.
    const int tailPlace = m_keyOrder.tailPlace;
    const bool tailIsKey = tailPlace < m_recordCount
            && QStringView(m_text).mid(m_keyOrder.keyPositions[size_t(tailPlace)], m_n)
                    == QStringView(m_text).right(m_n);
    return m_textOrder.keyPositions.empty() && m_textOrder.firstSteps.empty()
            && m_keyOrder.invariantsHold(m_text, m_n, isFirstStep)
            && m_keyOrder.size() == m_recordCount && tailIsKey == m_steps.tailIsKey;
}

namespace {

// Most sequences have one follower; records whose counts are alike share
// one implicitly shared map, which saves two allocations a record.
class SharedCounts
{
public:
    explicit SharedCounts(const std::vector<Step> &steps)
        : m_steps(steps)
    {
    }

    // The map of the record whose one step is first.
    const QMap<QChar, int> &of(int first)
    {
        const Step &step = m_steps[size_t(first)];
        QMap<QChar, int> &counts =
                m_maps[(quint64(step.follower.unicode()) << 32) | quint32(step.runningSum)];
        if (counts.isEmpty())
            counts.insert(step.follower, step.runningSum);
        return counts;
    }

private:
    const std::vector<Step> &m_steps;
    QHash<quint64, QMap<QChar, int>> m_maps;
};

// Inserts at the table's end the record of key whose steps begin at first.
// The record goes in empty, and its counts into the node: one reference
// more on a shared map rather than three.
inline void appendRecord(SequenceTable &table, const QString &key, const std::vector<Step> &steps,
                         int first, SharedCounts &shared)
{
    const int end = first + steps[size_t(first)].recordRuns();
    SequenceOptions &options = *table.insert(table.cend(), key, SequenceOptions());
    options.total = steps[size_t(end) - 1].runningSum;
    if (end - first == 1) {
        options.counts = shared.of(first);
        return;
    }
    int before = 0;
    for (int run = first; run < end; ++run) {
        const Step &step = steps[size_t(run)];
        options.counts.insert(options.counts.cend(), step.follower, step.runningSum - before);
        before = step.runningSum;
    }
}

// The table's pages faulted in on a thread of its own while it lives, as
// the fill grows the heap; the serial build faults them on the way.
class FaultingAhead
{
public:
    explicit FaultingAhead(HeapSettings::TableGrowth &growth)
        : m_growth(growth)
    {
        if (growth.active() && Parallel::threads() > 1)
            m_thread.emplace([&growth] { growth.faultIn(); });
    }
    ~FaultingAhead() { m_growth.finish(); }
    FaultingAhead(const FaultingAhead &) = delete;
    FaultingAhead &operator=(const FaultingAhead &) = delete;

private:
    HeapSettings::TableGrowth &m_growth;
    std::optional<Parallel::Beside> m_thread;
};

} // namespace

void SequenceRuns::fillTable(SequenceTable &table)
{
    Q_ASSERT(table.isEmpty());
    Q_ASSERT(!m_tailInserted);
    const KeyOrderedRecords &keys = keysInOrder();
    const QChar *units = m_text.constData();
    const std::vector<Step> &steps = m_steps.steps;
    BuildProgress::begin(BuildProgress::Phase::Filling, m_recordCount);
    SharedCounts shared(steps);
    // Where room is short, the maps are made before the table, so that the
    // hash's own blocks, freed when it goes, leave no holes among the
    // table's: the table's blocks, freed in their turn, then make one
    // stretch that the next build's large blocks can use. That is a second
    // pass over the records, not worth its time where room is ample.
    if (!MemoryWatch::reservesWhole()) {
        for (int record = 0; record < m_recordCount; ++record) {
            const int first = keys.firstSteps[size_t(record)];
            if (steps[size_t(first)].recordRuns() == 1)
                shared.of(first);
        }
    }
    HeapSettings::TableGrowth growth(
            TableMemory::bytes(m_recordCount, singleFollowerRecordCount(), runCount(), m_n));
    const FaultingAhead faulting(growth);
    // Showing progress allocates, and some of what it keeps would lie among
    // the table's blocks and split the stretch they leave when freed: where
    // room is short, the fill's share is counted but shown only as it begins.
    const bool showsProgress = MemoryWatch::reservesWhole();
    int reported = 0;
    for (int record = 0; record < m_recordCount; ++record) {
        // The keys lie all over the text, and their first steps far apart
        // where records have many runs: fetched a few records ahead, they
        // are in the cache when their record is made.
        const size_t ahead = size_t(record) + FetchAhead;
        if (ahead < size_t(m_recordCount)) {
            prefetch(units + keys.keyPositions[ahead]);
            prefetch(&steps[size_t(keys.firstSteps[ahead])]);
        }
        if ((record & (BuildProgress::StepUnits - 1)) == 0 && record > 0) {
            growth.follow();
            BuildProgress::advance(record - reported);
            reported = record;
            if (showsProgress)
                BuildProgress::poll();
        } else if ((record & (GrowthRecords - 1)) == 0) {
            growth.follow();
        }
        appendRecord(table, QString(units + keys.keyPositions[size_t(record)], m_n), steps,
                     keys.firstSteps[size_t(record)], shared);
    }
    BuildProgress::advance(m_recordCount - reported);
    Q_ASSERT(table.size() == m_recordCount);
}

void SequenceRuns::moveToHugePages()
{
    if (!MemoryWatch::reservesWhole())
        return;
    HeapSettings::moveToHugePages(m_text.constData(), size_t(m_text.size()) * sizeof(QChar));
    HeapSettings::moveToHugePages(m_steps.steps.data(), m_steps.steps.size() * sizeof(Step));
}

QString SequenceRuns::generateText(SequenceTable &table, int targetLength)
{
    Q_ASSERT(table.size() == recordCount() + (m_tailInserted ? 1 : 0));
    bool metTail = false;
    QString output = walkText(targetLength, metTail);
    if (metTail)
        insertTail(table);
    return output;
}

QString SequenceRuns::walkText(int targetLength, bool &metTail)
{
    QString output;
    output.reserve(qMax(targetLength + m_n, m_n));
    Walk walk;
    // In pieces of BuildProgress::StepUnits, to tell how far it is: a walk
    // goes on where it stopped, draw for draw.
    // Beside the fill, on a thread of its own, the walk's units are not the
    // fill's to count.
    const bool reports = BuildProgress::onBuildingThread();
    BuildProgress::begin(BuildProgress::Phase::Writing, targetLength);
    metTail = false;
    int length = 0;
    do {
        length = targetLength - length > BuildProgress::StepUnits
                ? length + BuildProgress::StepUnits
                : targetLength;
        const qint64 before = output.size();
        metTail = continueWalk(walk, output, length) || metTail;
        if (reports)
            BuildProgress::advance(output.size() - before);
        // Beside the fill it polls only to see a stop.
        BuildProgress::poll();
        // Only the empty text's walk stops short: it never grows.
    } while (length < targetLength && output.size() >= length);
    return output;
}

void SequenceRuns::insertTail(SequenceTable &table)
{
    // Nothing reads the table during the walk: the tail's record can go in
    // once it is over.
    Q_ASSERT(table.size() == recordCount() + (m_tailInserted ? 1 : 0));
    if (!m_tailInserted) {
        table.insert(m_text.right(m_n), SequenceOptions());
        m_tailInserted = true;
    }
}

SequenceTable buildSequenceTable(const QString &text, int n)
{
    SequenceTable table;
    SequenceRuns(text, n).fillTable(table);
    return table;
}
