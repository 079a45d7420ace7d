#include "textgenerator.h"

#include "randomindex.h"
#include "randomsource.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

// Walks a table the way repeated lookups of the last n characters would,
// without making a string or searching the map at every step: each record
// met gets a state with its followers and their running sums, and each
// step from a state remembers the state it led to.
class Walk
{
public:
    explicit Walk(SequenceTable &table)
        : m_table(table)
    {
        // The states hold iterators into the table's own nodes.
        m_table.detach();
    }

    // The state of key's record; a key that is not in the table yet gets an
    // empty record, a dead end.
    int stateOf(const QString &key)
    {
        auto record = m_table.find(key);
        if (record == m_table.end()) {
            record = m_table.insert(key, SequenceOptions());
            if (!m_keysInOrder.empty())
                m_keysInOrder.insert(std::lower_bound(m_keysInOrder.begin(), m_keysInOrder.end(), key,
                                                      [](SequenceTable::iterator it, const QString &k) {
                                                          return it.key() < k;
                                                      }),
                                     record);
        }
        return stateOf(record);
    }

    bool isDeadEnd(int state) const { return m_states[size_t(state)].followers.isEmpty(); }

    // A follower of state, weighted by its count: no draw when there is only
    // one, one draw otherwise. Returns its index among the followers.
    int chooseFollower(int state) const
    {
        const State &from = m_states[size_t(state)];
        if (from.followers.size() == 1)
            return 0;
        const int r = scaleDraw(RandomSource::draw(), from.runningSums.last());
        // The first follower whose stretch of the running sum holds r.
        return int(std::upper_bound(from.runningSums.cbegin(), from.runningSums.cend(), r)
                   - from.runningSums.cbegin());
    }

    QChar follower(int state, int index) const { return m_states[size_t(state)].followers.at(index); }

    // The state of the last n characters of output. It is looked up only
    // here, when a step needs it, so that a run ending on a choice leaves
    // no record behind for the sequence it would have met next.
    int currentState(const QString &output, int n)
    {
        if (m_current < 0) {
            m_current = stateOf(output.right(n));
            if (m_cameFrom >= 0)
                m_states[size_t(m_cameFrom)].next[m_cameBy] = m_current;
        }
        return m_current;
    }

    // The walk took follower index of state.
    void moveAlong(int state, int index)
    {
        m_current = m_states[size_t(state)].next.at(index);
        m_cameFrom = state;
        m_cameBy = index;
    }

    void moveTo(int state)
    {
        m_current = state;
        m_cameFrom = -1;
    }

    // A restart: one key picked uniformly from all keys, in table order.
    SequenceTable::iterator pickKey()
    {
        if (m_keysInOrder.empty()) {
            m_keysInOrder.reserve(size_t(m_table.size()));
            for (auto it = m_table.begin(); it != m_table.end(); ++it)
                m_keysInOrder.push_back(it);
        }
        return m_keysInOrder[size_t(randomIndex(int(m_keysInOrder.size())))];
    }

    int stateOf(SequenceTable::iterator record)
    {
        const auto known = m_stateOfRecord.constFind(&record.value());
        if (known != m_stateOfRecord.constEnd())
            return known.value();

        State state;
        const QMap<QChar, int> &counts = record.value().counts;
        state.followers.reserve(counts.size());
        state.runningSums.reserve(counts.size());
        int runningSum = 0;
        for (auto count = counts.cbegin(); count != counts.cend(); ++count) {
            runningSum += count.value();
            state.followers.append(count.key());
            state.runningSums.append(runningSum);
        }
        state.next.fill(-1, counts.size());
        m_states.push_back(std::move(state));
        const int index = int(m_states.size()) - 1;
        m_stateOfRecord.insert(&record.value(), index);
        return index;
    }

private:
    struct State
    {
        QVector<QChar> followers;
        QVector<int> runningSums;
        QVector<int> next; // state after each follower, -1 until first taken
    };

    SequenceTable &m_table;
    std::vector<State> m_states;
    QHash<const SequenceOptions *, int> m_stateOfRecord;
    // Built at the first restart, then kept in step with every insertion.
    std::vector<SequenceTable::iterator> m_keysInOrder;
    int m_current = -1;  // -1 until looked up
    int m_cameFrom = -1; // the state and follower that led to m_current
    int m_cameBy = 0;
};

} // namespace

QString generateText(SequenceTable &table, const QString &text, int n, int targetLength)
{
    Walk walk(table);
    QString output = text.left(n);
    output.reserve(qMax(output.size(), targetLength + n));
    while (output.size() < targetLength) {
        const int current = walk.currentState(output, n);
        if (!walk.isDeadEnd(current)) {
            const int index = walk.chooseFollower(current);
            output.append(walk.follower(current, index));
            walk.moveAlong(current, index);
        } else {
            const SequenceTable::iterator record = walk.pickKey();
            // Only the empty text yields an empty key; it can never grow.
            if (record.key().isEmpty())
                break;
            output.append(record.key());
            walk.moveTo(walk.stateOf(record));
        }
    }
    return output;
}
