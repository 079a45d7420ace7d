// SPDX-License-Identifier: MIT
// Laying the steps out in key order, and putting records of steps in text
// order into key order: see steplayout.h.
#include "build/steplayout.h"

#include "build/layoutloops.h"
#include "build/runsort.h"
#include "memory/memorywatch.h"
#include "threads/buildprogress.h"
#include "threads/parallel.h"
#include "threads/prefetch.h"

#include <algorithm>
#include <numeric>

namespace {

using LayoutLoops::inStretches;
using LayoutLoops::onWorkers;
using LayoutLoops::partsOnWorkers;
using LayoutLoops::sealRecord;

// <0, 0 or >0 as the key at position sorts before, equal to or after the
// text's last n units.
int compareWithTail(const QString &text, int n, int position)
{
    const QChar *key = text.constData() + position;
    const QChar *tail = text.constData() + int(text.size()) - n;
    for (int i = 0; i < n; ++i) {
        if (key[i] != tail[i])
            return key[i] < tail[i] ? -1 : 1;
    }
    return 0;
}

// How far ahead of a loop over the sorted runs what it reads at random
// is fetched: the text at a run's position, its record's entry.
constexpr qint64 RunsAhead = 16;

// The passes over the runs that laying out in key order takes after the
// sort: on the workers records found, records named, next steps, records
// sealed; serially the first two are one.
constexpr int KeyOrderPassesOnWorkers = 4;
constexpr int KeyOrderPasses = 3;

// Key order on the workers, after the sort: the steps in the runs' order,
// and the records, as layOutInKeyOrder()'s serial loops give them, in four
// passes over the runs.
class SortedOnWorkers
{
public:
    SortedOnWorkers(const QString &text, int n, const CountedRuns &counted,
                    KeyOrderedRecords &records, LaidOutSteps &laidOut)
        : m_text(text)
        , m_units(text.constData())
        , m_n(n)
        , m_runs(counted.runs.data())
        , m_runCount(int(counted.runs.size()))
        , m_records(records)
        , m_laidOut(laidOut)
    {
    }

    void layOut()
    {
        // Each block checked as it is made: the room may shrink between.
        MemoryWatch::allow(qint64(m_runCount) * qint64(sizeof(int)));
        m_recordOfRun.assign(size_t(m_runCount), 0);
        MemoryWatch::allow(qint64(m_runCount) * StepBytes);
        m_laidOut.steps.resize(size_t(m_runCount));
        m_steps = m_laidOut.steps.data();
        m_parts = partsOnWorkers(m_runCount);
        findRecords();
        nameRecords();
        linkSteps();
        sealRecords();
        // Run 0 is the one at position 0.
        m_laidOut.firstStep = m_recordOfRun[0];
    }

private:
    static constexpr int Passes = KeyOrderPassesOnWorkers;

    // A record begins where a run's key differs from the run's before it,
    // a stretch's first run compared with the last of the stretch before:
    // each such step is marked by a record size of 2 until it is sealed.
    // A run's record is named by the record's first step, known here for
    // all runs of a stretch but those before its first record begins.
    void findRecords()
    {
        m_recordsIn.assign(size_t(m_parts), 0);
        m_lastFirstIn.assign(size_t(m_parts), -1);
        int *const recordOf = m_recordOfRun.data();
        onWorkers(m_runCount, m_parts, Passes, [&](int part, qint64 begin, qint64 end) {
            int found = 0;
            int first = -1;
            for (qint64 place = begin; place < end; ++place) {
                if (place + RunsAhead < m_runCount) {
                    const CountedRun &ahead = m_runs[place + RunsAhead];
                    prefetch(m_units + ahead.firstPosition);
                    prefetch(recordOf + ahead.run);
                }
                const CountedRun &run = m_runs[place];
                const int position = run.firstPosition;
                const bool isFirst = place == 0
                        || !std::equal(m_units + position, m_units + position + m_n,
                                       m_units + m_runs[place - 1].firstPosition);
                if (isFirst) {
                    ++found;
                    first = int(place);
                }
                if (first >= 0)
                    recordOf[run.run] = first;
                m_steps[place] = {run.count, TailStep, m_units[position + m_n],
                                  quint16(isFirst ? 1 : 0)};
            }
            m_recordsIn[size_t(part)] = found;
            m_lastFirstIn[size_t(part)] = first;
            return end - begin;
        });
    }

    // Each stretch's first record's number, and the first step of the
    // record it begins in (run 0 always begins one); then each record's
    // key and first step, and the runs before a stretch's first record.
    void nameRecords()
    {
        std::vector<int> recordsBefore(size_t(m_parts), 0);
        std::vector<int> firstBefore(size_t(m_parts), 0);
        for (int part = 1; part < m_parts; ++part) {
            recordsBefore[size_t(part)] =
                    recordsBefore[size_t(part) - 1] + m_recordsIn[size_t(part) - 1];
            const int last = m_lastFirstIn[size_t(part) - 1];
            firstBefore[size_t(part)] = last >= 0 ? last : firstBefore[size_t(part) - 1];
        }
        m_recordCount = recordsBefore.back() + m_recordsIn.back();
        Q_ASSERT(m_records.keyPositions.empty() && m_records.firstSteps.empty());
        MemoryWatch::resize(m_records.keyPositions, size_t(m_recordCount));
        MemoryWatch::resize(m_records.firstSteps, size_t(m_recordCount));
        int *const recordOf = m_recordOfRun.data();
        onWorkers(m_runCount, m_parts, Passes, [&](int part, qint64 begin, qint64 end) {
            int record = recordsBefore[size_t(part)] - 1;
            bool leading = true;
            for (qint64 place = begin; place < end; ++place) {
                const CountedRun &run = m_runs[place];
                if (m_steps[place].recordRunsLessOne != 0) {
                    leading = false;
                    ++record;
                    m_records.keyPositions[size_t(record)] = run.firstPosition;
                    m_records.firstSteps[size_t(record)] = int(place);
                } else if (leading) {
                    recordOf[run.run] = firstBefore[size_t(part)];
                }
            }
            return end - begin;
        });
        m_records.stepsInKeyOrder = true;
    }

    void linkSteps()
    {
        const int tailRecord = m_records.placeTail(m_text, m_n);
        m_laidOut.tailIsKey = tailRecord != NoRecord;
        const int tailStep =
                m_laidOut.tailIsKey ? m_records.firstSteps[size_t(tailRecord)] : TailStep;
        const int *const recordOf = m_recordOfRun.data();
        onWorkers(m_runCount, m_parts, Passes, [&](int, qint64 begin, qint64 end) {
            for (qint64 place = begin; place < end; ++place) {
                if (place + RunsAhead < m_runCount && m_runs[place + RunsAhead].nextRun != NoRun)
                    prefetch(recordOf + m_runs[place + RunsAhead].nextRun);
                const int nextRun = m_runs[place].nextRun;
                m_steps[place].next = nextRun == NoRun ? tailStep : recordOf[nextRun];
            }
            return end - begin;
        });
    }

    void sealRecords()
    {
        const int recordParts = partsOnWorkers(m_recordCount);
        std::vector<int> singlesIn(size_t(recordParts), 0);
        onWorkers(m_recordCount, recordParts, Passes, [&](int part, qint64 begin, qint64 end) {
            const auto stepAt = [&](qint64 record) {
                return record < m_recordCount ? m_records.firstSteps[size_t(record)] : m_runCount;
            };
            int singles = 0;
            for (qint64 record = begin; record < end; ++record)
                singles +=
                        sealRecord(m_steps + stepAt(record), m_steps + stepAt(record + 1)) ? 1 : 0;
            singlesIn[size_t(part)] = singles;
            return qint64(stepAt(end) - stepAt(begin));
        });
        m_laidOut.singleFollowerRecords = std::accumulate(singlesIn.begin(), singlesIn.end(), 0);
    }

    const QString &m_text;
    const QChar *m_units;
    int m_n;
    const CountedRun *m_runs;
    int m_runCount;
    KeyOrderedRecords &m_records;
    LaidOutSteps &m_laidOut;
    Step *m_steps = nullptr;
    int m_parts = 0;
    int m_recordCount = 0;
    std::vector<int> m_recordOfRun; // by run number: its record's first step
    std::vector<int> m_recordsIn;   // [part]: the records that begin in it
    std::vector<int> m_lastFirstIn; // [part]: the last first step in it, or -1
};

// Key order on this thread, after the sort: runs that share their first n
// units form one record; in string order they are neighbours, with their
// followers ascending. Each run's record is named by the record's first
// step; the counts stand in the running sums' place until the record is
// sealed. Fills recordOfRun with each run's record's first step.
void findRecordsSerially(const QChar *units, int n, const CountedRuns &counted, qint64 share,
                         KeyOrderedRecords &records, LaidOutSteps &laidOut,
                         std::vector<int> &recordOfRun)
{
    const int runCount = int(counted.runs.size());
    // Each run's record and the steps, each checked as it is made; the
    // records' arrays grow as found.
    MemoryWatch::allow(qint64(runCount) * qint64(sizeof(int)));
    recordOfRun.assign(size_t(runCount), 0);
    MemoryWatch::allow(qint64(runCount) * StepBytes);
    laidOut.steps.reserve(size_t(runCount));
    inStretches(runCount, share, [&](int begin, int end) {
        for (int place = begin; place < end; ++place) {
            const CountedRun &run = counted.runs[size_t(place)];
            const int position = run.firstPosition;
            if (place == 0
                || !std::equal(units + position, units + position + n,
                               units + records.keyPositions.back())) {
                MemoryWatch::roomForOne(records.keyPositions);
                records.keyPositions.push_back(position);
                MemoryWatch::roomForOne(records.firstSteps);
                records.firstSteps.push_back(place);
            }
            recordOfRun[size_t(run.run)] = records.firstSteps.back();
            laidOut.steps.push_back({run.count, TailStep, units[position + n], 0});
        }
    });
    // Each array is shrunk by a copy, made while the larger one is held.
    MemoryWatch::allow(qint64(records.keyPositions.size()) * qint64(sizeof(int)));
    records.keyPositions.shrink_to_fit();
    MemoryWatch::allow(qint64(records.firstSteps.size()) * qint64(sizeof(int)));
    records.firstSteps.shrink_to_fit();
    records.stepsInKeyOrder = true;
}

// The rest on this thread: each step's next, then the records sealed.
void linkAndSealSerially(const QString &text, int n, const CountedRuns &counted, qint64 share,
                         const std::vector<int> &recordOfRun, KeyOrderedRecords &records,
                         LaidOutSteps &laidOut)
{
    const int runCount = int(counted.runs.size());
    const int tailRecord = records.placeTail(text, n);
    laidOut.tailIsKey = tailRecord != NoRecord;
    const int tailStep = laidOut.tailIsKey ? records.firstSteps[size_t(tailRecord)] : TailStep;
    inStretches(runCount, share, [&](int begin, int end) {
        for (int place = begin; place < end; ++place) {
            const int nextRun = counted.runs[size_t(place)].nextRun;
            laidOut.steps[size_t(place)].next =
                    nextRun == NoRun ? tailStep : recordOfRun[size_t(nextRun)];
        }
    });
    Step *const steps = laidOut.steps.data();
    inStretches(records.size(), share, [&](int begin, int end) {
        for (int record = begin; record < end; ++record) {
            const int first = records.firstSteps[size_t(record)];
            const int last =
                    record + 1 < records.size() ? records.firstSteps[size_t(record) + 1] : runCount;
            laidOut.singleFollowerRecords += sealRecord(steps + first, steps + last) ? 1 : 0;
        }
    });
}

// orderKeys() on the workers. The sort counts the progress; the passes
// before and after it are short beside it.
void orderKeysOnWorkers(const QString &text, int n, const TextOrderedRecords &records,
                        std::vector<CountedRun> &keys, KeyOrderedRecords &ordered)
{
    const QChar *units = text.constData();
    const auto recordCount = qint64(keys.size());
    const int parts = partsOnWorkers(recordCount);
    onWorkers(recordCount, parts, 1, [&](int, qint64 begin, qint64 end) {
        for (qint64 record = begin; record < end; ++record) {
            CountedRun &key = keys[size_t(record)];
            key.firstPosition = records.keyPositions[size_t(record)];
            key.pack(units + key.firstPosition, n);
            key.run = int(record);
        }
        return qint64(0);
    });
    ParallelSort::sortRuns(keys.begin(), keys.end(), units, n);
    MemoryWatch::resize(ordered.keyPositions, size_t(recordCount));
    MemoryWatch::resize(ordered.firstSteps, size_t(recordCount));
    onWorkers(recordCount, parts, 1, [&](int, qint64 begin, qint64 end) {
        for (qint64 place = begin; place < end; ++place) {
            const CountedRun &key = keys[size_t(place)];
            ordered.keyPositions[size_t(place)] = key.firstPosition;
            ordered.firstSteps[size_t(place)] = records.firstSteps[size_t(key.run)];
        }
        return qint64(0);
    });
}

void orderKeysSerially(const QString &text, int n, const TextOrderedRecords &records,
                       std::vector<CountedRun> &keys, KeyOrderedRecords &ordered)
{
    const QChar *units = text.constData();
    const size_t recordCount = keys.size();
    inStretches(int(recordCount), 0, [&](int begin, int end) {
        for (int record = begin; record < end; ++record) {
            CountedRun &key = keys[size_t(record)];
            key.firstPosition = records.keyPositions[size_t(record)];
            key.pack(units + key.firstPosition, n);
            key.run = record;
        }
    });
    sortRuns(keys.begin(), keys.end(), 0, units, n);
    BuildProgress::advance(qint64(recordCount));
    MemoryWatch::reserve(ordered.keyPositions, recordCount);
    MemoryWatch::reserve(ordered.firstSteps, recordCount);
    for (const CountedRun &key : keys) {
        ordered.keyPositions.push_back(key.firstPosition);
        ordered.firstSteps.push_back(records.firstSteps[size_t(key.run)]);
    }
}

} // namespace

LaidOutSteps layOutInKeyOrder(const QString &text, int n, CountedRuns &counted,
                              KeyOrderedRecords &records)
{
    const QChar *units = text.constData();
    const int runCount = int(counted.runs.size());
    BuildProgress::begin(BuildProgress::Phase::Ordering, runCount);
    LaidOutSteps laidOut;
    if (ParallelSort::goesToWorkers(runCount)) {
        ParallelSort::sortRuns(counted.runs.begin(), counted.runs.end(), units, n + 1);
        BuildProgress::begin(BuildProgress::Phase::LayingOut, runCount);
        SortedOnWorkers(text, n, counted, records, laidOut).layOut();
        return laidOut;
    }
    sortRuns(counted.runs.begin(), counted.runs.end(), 0, units, n + 1);
    BuildProgress::advance(runCount);
    BuildProgress::begin(BuildProgress::Phase::LayingOut, runCount);
    constexpr qint64 share = BuildProgress::StepUnits / KeyOrderPasses;
    std::vector<int> recordOfRun;
    findRecordsSerially(units, n, counted, share, records, laidOut, recordOfRun);
    linkAndSealSerially(text, n, counted, share, recordOfRun, records, laidOut);
    // Run 0 is the one at position 0.
    laidOut.firstStep = recordOfRun[0];
    return laidOut;
}

KeyOrderedRecords orderKeys(const QString &text, int n, const TextOrderedRecords &records)
{
    const size_t recordCount = records.keyPositions.size();
    BuildProgress::begin(BuildProgress::Phase::Ordering, qint64(recordCount));
    // The keys sort as the runs do, each a run of n units that knows its
    // record's number; then two ints a key, each array checked again as
    // it is made.
    MemoryWatch::allow(qint64(recordCount) * (CountedRunBytes + 2 * qint64(sizeof(int))));
    MemoryWatch::allow(qint64(recordCount) * CountedRunBytes);
    std::vector<CountedRun> keys(recordCount);
    KeyOrderedRecords ordered;
    if (ParallelSort::goesToWorkers(qint64(recordCount)))
        orderKeysOnWorkers(text, n, records, keys, ordered);
    else
        orderKeysSerially(text, n, records, keys, ordered);
    ordered.placeTail(text, n);
    return ordered;
}

int KeyOrderedRecords::placeTail(const QString &text, int n)
{
    int low = 0;
    int high = size();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (compareWithTail(text, n, keyPositions[size_t(middle)]) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    tailPlace = low;
    return low < size() && compareWithTail(text, n, keyPositions[size_t(low)]) == 0 ? low
                                                                                    : NoRecord;
}

bool KeyOrderedRecords::invariantsHold(const QString &text, int n,
                                       const std::vector<bool> &isFirstStep) const
{
    if (firstSteps.size() != keyPositions.size() || tailPlace < 0 || tailPlace > size())
        return false;
    const QChar *units = text.constData();
    for (int record = 0; record < size(); ++record) {
        const int step = firstSteps[size_t(record)];
        if (step < 0 || size_t(step) >= isFirstStep.size() || !isFirstStep[size_t(step)])
            return false;
        if (record == 0)
            continue;
        const QChar *previous = units + keyPositions[size_t(record) - 1];
        const QChar *key = units + keyPositions[size_t(record)];
        if ((stepsInKeyOrder && step <= firstSteps[size_t(record) - 1])
            || !std::lexicographical_compare(previous, previous + n, key, key + n))
            return false;
    }
    const auto before = [&](int record) {
        return compareWithTail(text, n, keyPositions[size_t(record)]) < 0;
    };
    return (tailPlace == 0 || before(tailPlace - 1)) && (tailPlace == size() || !before(tailPlace));
}
