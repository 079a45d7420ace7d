// SPDX-License-Identifier: MIT
#ifndef WORDWALK_H
#define WORDWALK_H

#include "build/wordruns.h"
#include "build/wordunits.h"
#include "table/weightedchoice.h"

#include <QString>

#include <vector>

// The word-level model and its walk: the text's units (wordunits.h) as
// ids, their runs counted and laid out (wordruns.h). A step draws a
// follower by weight with the character walk's rule (weightedchoice.h);
// the tail, the only dead end, restarts the walk from a key drawn with
// uniformIndex(), every key and the tail as likely, in the keys' order.
// When the text's last unit ends without white space, a restart writes a
// space before its key, which would else be glued to the word before.
//
// Invariants:
// 1. m_steps keeps the invariants of WordSteps for m_words.ids and m_n.
// 2. m_keyOrder is empty until the first restart, then holds every
//    record once, its keys ascending; m_tailPlace is the number of keys
//    below the tail.
// 3. A started walk's current is the first step of the record of the last
//    n units it appended, or TailStep when they are the tail, no key.
class WordRuns
{
public:
    // Stands among the units a walk appends for the space before a
    // restart's key; no spelling has this id.
    static constexpr quint32 RestartSpace = 0xffffffffU;

    struct Walk
    {
        bool started = false;
        int current = TailStep;
    };

    WordRuns(WordText words, int n);

    const WordText &words() const { return m_words; }
    int n() const { return m_n; }
    int recordCount() const { return m_steps.recordCount(); }
    int runCount() const { return int(m_steps.steps.size()); }
    int singleFollowerRecordCount() const { return m_steps.singleFollowerRecords; }
    bool spaceAtRestart() const { return m_spaceAtRestart; }

    // The first call appends the text's first n units (all of them when
    // there are fewer); then each step appends a follower, or at the tail
    // a whole key, after RestartSpace when spaceAtRestart(). Appends to
    // units until they number at least length: a restart can pass that by
    // n. Returns whether the walk met the tail.
    bool continueWalk(Walk &walk, std::vector<quint32> &units, size_t length);

    // A walk standing on the key at position, a unit's place from 0 to
    // units - n; its n units are the caller's to write.
    Walk walkAt(int position) const;
    // One follower drawn, false at the tail.
    bool stepWalk(Walk &walk, quint32 &unit) const
    {
        Q_ASSERT(walk.started);
        if (walk.current == TailStep)
            return false;
        unit = takeStep(walk.current);
        return true;
    }

    // The first position whose n units are key's, or -1.
    int findKey(const quint32 *key) const;

    // Invariant 2, once the keys are ordered; invariant 3 for a walk,
    // where units ends with its last n units.
    bool keyOrderHolds() const;
    bool walkHolds(const Walk &walk, const std::vector<quint32> &units) const;

private:
    quint32 takeStep(int &current) const
    {
        const WordStep *record = m_steps.steps.data() + current;
        const int choice = chooseByRunningSums(record->recordRuns,
                                               [record](int i) { return record[i].runningSum; });
        Q_ASSERT(choice != NoChoice);
        current = record[choice].next;
        return record[choice].follower;
    }
    // Appends the key of a restart and returns its first step.
    int restart(std::vector<quint32> &units);

    WordText m_words;
    int m_n;
    WordSteps m_steps;
    std::vector<int> m_keyOrder;
    int m_tailPlace = 0;
    bool m_spaceAtRestart = false;
};

// The units' spellings appended to text, a space for RestartSpace.
void appendSpellings(QString &text, const WordText &words, const quint32 *units, size_t count);

#endif // WORDWALK_H
