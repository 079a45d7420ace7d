// SPDX-License-Identifier: MIT
#include "steplayout.h"

#include "memorywatch.h"

#include <algorithm>

namespace {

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

// A record's steps hold their runs' counts in the running sums' place;
// turns them into running sums and gives each step the record's size.
// Returns whether the record has a single follower.
bool sealRecord(Step *first, Step *end)
{
    const int size = int(end - first);
    Q_ASSERT(size >= 1 && size <= 65536);
    int runningSum = 0;
    for (Step *step = first; step != end; ++step) {
        runningSum += step->runningSum;
        step->runningSum = runningSum;
        step->recordRunsLessOne = quint16(size - 1);
    }
    return size == 1;
}

// Each record's size, and where its most frequent run leads (the run first
// met among equals): the record a walk most often goes to next.
void measureRecords(const CountedRuns &counted, int records, std::vector<int> &sizes,
                    std::vector<int> &likeliest)
{
    sizes.assign(size_t(records), 0);
    likeliest.assign(size_t(records), NoRecord);
    std::vector<int> likeliestCount(size_t(records), 0);
    const std::vector<int> &recordOfRun = counted.recordOfRun;
    for (size_t number = 0; number < counted.runs.size(); ++number) {
        const CountedRun &run = counted.runs[number];
        const int record = recordOfRun[number];
        ++sizes[size_t(record)];
        if (run.count > likeliestCount[size_t(record)]) {
            likeliestCount[size_t(record)] = run.count;
            likeliest[size_t(record)] =
                    run.nextRun == NoRun ? NoRecord : recordOfRun[size_t(run.nextRun)];
        }
    }
}

// Chains: from each record not placed yet, in the order their keys are
// first met, the records that most often follow one another, until one is
// placed already. Returns where each record's steps start.
std::vector<int> chainRecords(const std::vector<int> &sizes, const std::vector<int> &likeliest)
{
    const size_t records = sizes.size();
    std::vector<int> firstSteps(records, 0);
    std::vector<bool> placed(records, false);
    int step = 0;
    for (int start = 0; start < int(records); ++start) {
        for (int record = start; record != NoRecord && !placed[size_t(record)];
             record = likeliest[size_t(record)]) {
            placed[size_t(record)] = true;
            firstSteps[size_t(record)] = step;
            step += sizes[size_t(record)];
        }
    }
    return firstSteps;
}

} // namespace

LaidOutSteps layOutInKeyOrder(const QString &text, int n, CountedRuns &counted,
                              KeyOrderedRecords &records)
{
    const QChar *units = text.constData();
    sortRuns(counted.runs.begin(), counted.runs.end(), 0, units, n + 1);
    const int runCount = int(counted.runs.size());

    // Runs that share their first n units form one record; in string order
    // they are neighbours, with their followers ascending. Each run's
    // record is named by the record's first step; the counts stand in the
    // running sums' place until the record is sealed.
    LaidOutSteps laidOut;
    // The steps and each run's record; the records' arrays grow as found.
    MemoryWatch::allow(qint64(runCount) * (StepBytes + qint64(sizeof(int))));
    std::vector<int> recordOfRun(size_t(runCount), 0);
    laidOut.steps.reserve(size_t(runCount));
    for (int place = 0; place < runCount; ++place) {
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
    records.keyPositions.shrink_to_fit();
    records.firstSteps.shrink_to_fit();
    records.stepsInKeyOrder = true;

    const int tailRecord = records.placeTail(text, n);
    laidOut.tailIsKey = tailRecord != NoRecord;
    const int tailStep = laidOut.tailIsKey ? records.firstSteps[size_t(tailRecord)] : TailStep;
    for (int place = 0; place < runCount; ++place) {
        const int nextRun = counted.runs[size_t(place)].nextRun;
        laidOut.steps[size_t(place)].next =
                nextRun == NoRun ? tailStep : recordOfRun[size_t(nextRun)];
    }
    Step *const steps = laidOut.steps.data();
    for (int record = 0; record < records.size(); ++record) {
        const int first = records.firstSteps[size_t(record)];
        const int end =
                record + 1 < records.size() ? records.firstSteps[size_t(record) + 1] : runCount;
        laidOut.singleFollowerRecords += sealRecord(steps + first, steps + end) ? 1 : 0;
    }
    // Run 0 is the one at position 0.
    laidOut.firstStep = recordOfRun[0];
    return laidOut;
}

LaidOutSteps layOutInTextOrder(const QString &text, int n, CountedRuns &counted,
                               TextOrderedRecords &records)
{
    const std::vector<CountedRun> &runs = counted.runs;
    const std::vector<int> &recordOfRun = counted.recordOfRun;
    const int recordCount = int(counted.keyPositions.size());
    // Four ints a record (sizes, likeliest, its count and the first steps,
    // filled as a copy) and a step a run.
    MemoryWatch::allow(qint64(recordCount) * 4 * qint64(sizeof(int))
                       + qint64(runs.size()) * StepBytes);
    std::vector<int> sizes;
    std::vector<int> likeliest;
    measureRecords(counted, recordCount, sizes, likeliest);
    std::vector<int> firstSteps = chainRecords(sizes, likeliest);

    LaidOutSteps laidOut;
    laidOut.tailIsKey = counted.tailRecord != NoRecord;
    const int tailStep = laidOut.tailIsKey ? firstSteps[size_t(counted.tailRecord)] : TailStep;
    // Runs are numbered as first met, so where the text does not repeat,
    // run after run goes to the next step and leads to the next record:
    // these reads and writes mostly go from one place to the next.
    std::vector<int> filled = firstSteps;
    const QChar *units = text.constData();
    laidOut.steps.resize(runs.size());
    for (size_t number = 0; number < runs.size(); ++number) {
        const CountedRun &run = runs[number];
        const int step = filled[size_t(recordOfRun[number])]++;
        const int next = run.nextRun == NoRun
                ? tailStep
                : firstSteps[size_t(recordOfRun[size_t(run.nextRun)])];
        // The count stands in the running sum's place until the record is sealed.
        laidOut.steps[size_t(step)] = {run.count, next, units[run.firstPosition + n], 0};
    }
    for (int record = 0; record < recordCount; ++record) {
        Step *first = laidOut.steps.data() + firstSteps[size_t(record)];
        Step *end = first + sizes[size_t(record)];
        if (end - first > 1) {
            std::sort(first, end,
                      [](const Step &a, const Step &b) { return a.follower < b.follower; });
        }
        laidOut.singleFollowerRecords += sealRecord(first, end) ? 1 : 0;
    }
    records.keyPositions = std::move(counted.keyPositions);
    records.firstSteps = std::move(firstSteps);
    // Record 0, the key at position 0, starts the first chain.
    laidOut.firstStep = 0;
    return laidOut;
}

KeyOrderedRecords orderKeys(const QString &text, int n, const TextOrderedRecords &records)
{
    const QChar *units = text.constData();
    const size_t recordCount = records.keyPositions.size();
    // The keys sort as the runs do, each a run of n units that knows its
    // record's number; then two ints a key.
    MemoryWatch::allow(qint64(recordCount) * (CountedRunBytes + 2 * qint64(sizeof(int))));
    std::vector<CountedRun> keys(recordCount);
    for (size_t record = 0; record < recordCount; ++record) {
        CountedRun &key = keys[record];
        key.firstPosition = records.keyPositions[record];
        key.pack(units + key.firstPosition, n);
        key.run = int(record);
    }
    sortRuns(keys.begin(), keys.end(), 0, units, n);
    KeyOrderedRecords ordered;
    ordered.keyPositions.reserve(recordCount);
    ordered.firstSteps.reserve(recordCount);
    for (const CountedRun &key : keys) {
        ordered.keyPositions.push_back(key.firstPosition);
        ordered.firstSteps.push_back(records.firstSteps[size_t(key.run)]);
    }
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

std::vector<bool> LaidOutSteps::firstStepFlags() const
{
    std::vector<bool> isFirstStep(steps.size(), false);
    for (size_t first = 0; first < steps.size(); first += size_t(steps[first].recordRuns()))
        isFirstStep[first] = true;
    return isFirstStep;
}

bool LaidOutSteps::invariantsHold(int records, int positions) const
{
    const int runs = int(steps.size());
    qint64 totals = 0;
    int counted = 0;
    for (int first = 0; first < runs; ++counted) {
        const int end = first + steps[size_t(first)].recordRuns();
        if (end > runs || steps[size_t(first)].runningSum < 1)
            return false;
        for (int run = first + 1; run < end; ++run) {
            const Step &step = steps[size_t(run)];
            const Step &before = steps[size_t(run) - 1];
            if (step.recordRuns() != end - first || step.runningSum <= before.runningSum
                || step.follower <= before.follower)
                return false;
        }
        totals += steps[size_t(end) - 1].runningSum;
        first = end;
    }
    if (counted != records || totals != positions)
        return false;
    const std::vector<bool> isFirstStep = firstStepFlags();
    const auto isFirst = [&](int step) {
        return step >= 0 && step < runs && isFirstStep[size_t(step)];
    };
    for (const Step &step : steps) {
        if (step.next == TailStep ? tailIsKey : !isFirst(step.next))
            return false;
    }
    return isFirst(firstStep);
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

bool TextOrderedRecords::invariantsHold(const std::vector<bool> &isFirstStep) const
{
    if (firstSteps.size() != keyPositions.size() || keyPositions.empty()
        || keyPositions.front() != 0)
        return false;
    for (size_t record = 0; record < keyPositions.size(); ++record) {
        const int step = firstSteps[record];
        if ((record > 0 && keyPositions[record] <= keyPositions[record - 1]) || step < 0
            || size_t(step) >= isFirstStep.size() || !isFirstStep[size_t(step)])
            return false;
    }
    return true;
}
