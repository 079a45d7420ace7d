// SPDX-License-Identifier: MIT
#include "textgenerator.h"

#include "randomindex.h"
#include "randomsource.h"
#include "runnumbering.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Walks a table the way indexing it with the last n characters at every
// step would, without a string or a tree search per step: the records are
// numbered and found through a hash of their keys, each record met gets its
// followers with running sums of their counts, and each step taken
// remembers the record it led to.
class Walk
{
public:
    // Where a record's followers, their running sums and the records they
    // lead to stand in the walk's flat arrays.
    struct Span
    {
        int first = -1; // -1 until the record is first met
        int count = 0;
    };

    explicit Walk(SequenceTable &table)
        : m_table(table)
    {
        // The walk keeps iterators into the table's own nodes, and pointers
        // to the units of their keys.
        m_table.detach();
        m_records.reserve(size_t(m_table.size()));
        for (auto it = m_table.begin(); it != m_table.end(); ++it) {
            const QString &key = it.key();
            m_keys.add(key.constData(), key.size(),
                       RunNumbering::hash(key.constData(), key.size()));
            m_records.push_back(it);
        }
        m_spans.resize(m_records.size());
    }

    // The record keyed by these code units. A key that is not in the table
    // yet gets an empty record there, which is a dead end.
    int recordFor(const QChar *units, int count)
    {
        const quint32 hash = RunNumbering::hash(units, count);
        const int record = m_keys.find(units, count, hash);
        return record != RunNumbering::NotFound ? record
                                                : insertRecord(QString(units, count), hash);
    }

    // The span of a record, filled from its counts when first met.
    Span spanOf(int record)
    {
        Span &span = m_spans[size_t(record)];
        if (span.first < 0) {
            const QMap<QChar, int> &counts = m_records[size_t(record)].value().counts;
            span.first = int(m_followers.size());
            span.count = counts.size();
            int runningSum = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                runningSum += it.value();
                m_followers.push_back(it.key());
                m_runningSums.push_back(runningSum);
                m_next.push_back(Unknown);
            }
        }
        return span;
    }

    // A follower from a span that is not empty, weighted by its count: no
    // draw when there is only one, one draw otherwise. The result is the
    // follower's place in the flat arrays.
    int chooseStep(const Span &span) const
    {
        if (span.count == 1)
            return span.first;
        const auto begin = m_runningSums.cbegin() + span.first;
        const auto end = begin + span.count;
        const int r = scaleDraw(RandomSource::draw(), *(end - 1));
        // The first follower whose stretch of the running sum holds r.
        return int(std::upper_bound(begin, end, r) - m_runningSums.cbegin());
    }

    QChar follower(int step) const { return m_followers[size_t(step)]; }

    // The record a step leads to, keyed by units (the last n characters of
    // the output once the step's follower is appended), found the first time.
    int next(int step, const QChar *units, int n)
    {
        if (m_next[size_t(step)] == Unknown)
            m_next[size_t(step)] = recordFor(units, n);
        return m_next[size_t(step)];
    }

    // A restart: a record picked uniformly among all keys in table order.
    int pickRecord() const
    {
        const int position = randomIndex(int(m_records.size()));
        return m_order.empty() ? position : m_order[size_t(position)];
    }

    const QString &key(int record) const { return m_records[size_t(record)].key(); }

private:
    static constexpr int Unknown = -1;

    int insertRecord(const QString &newKey, quint32 hash)
    {
        const auto inserted = m_table.insert(newKey, SequenceOptions());
        const int record = m_keys.add(inserted.key().constData(), newKey.size(), hash);
        m_records.push_back(inserted);
        m_spans.emplace_back();
        // Restarts pick by place in table order, which the numbers of
        // inserted records do not follow: from now on keep it explicitly.
        if (m_order.empty()) {
            m_order.resize(size_t(record));
            std::iota(m_order.begin(), m_order.end(), 0);
        }
        const auto position =
                std::lower_bound(m_order.begin(), m_order.end(), newKey,
                                 [this](int other, const QString &k) { return key(other) < k; });
        m_order.insert(position, record);
        return record;
    }

    SequenceTable &m_table;
    RunNumbering m_keys;
    std::vector<SequenceTable::iterator> m_records; // by number: table order, then insertions
    std::vector<int> m_order;                       // records in table order, once one was inserted
    std::vector<Span> m_spans;
    std::vector<QChar> m_followers;
    std::vector<int> m_runningSums;
    std::vector<int> m_next; // record after each follower, Unknown until taken
};

} // namespace

QString generateText(SequenceTable &table, const QString &text, int n, int targetLength)
{
    QString output = text.left(n);
    // No step runs, so nothing is looked up or inserted.
    if (output.size() >= targetLength)
        return output;

    Walk walk(table);
    output.reserve(targetLength + n);
    int current = walk.recordFor(output.constData(), output.size());
    for (;;) {
        const Walk::Span span = walk.spanOf(current);
        if (span.count != 0) {
            const int step = walk.chooseStep(span);
            output.append(walk.follower(step));
            if (output.size() >= targetLength)
                break;
            current = walk.next(step, output.constData() + output.size() - n, n);
        } else {
            current = walk.pickRecord();
            const QString &key = walk.key(current);
            // Only the empty text yields an empty key; it can never grow.
            if (key.isEmpty())
                break;
            output.append(key);
            if (output.size() >= targetLength)
                break;
        }
    }
    return output;
}
