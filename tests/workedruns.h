// SPDX-License-Identifier: MIT
#ifndef WORKEDRUNS_H
#define WORKEDRUNS_H

#include <QString>
#include <QVector>

// Runs of the walk worked out by hand, step by step, from its rules: a
// choice among followers takes a draw, a single follower none, and a dead
// end inserts its sequence with no followers and restarts at the key
// randomIndex picks among all keys, the inserted one included.
struct WorkedStep
{
    QString output; // the output once this step is taken
    int drawsTaken; // the draws taken up to here
    QString table;  // the table then, as describeTable writes it
};

struct WorkedRun
{
    const char *name;
    QString text;
    int n;
    int target; // the run stops at its first step that reaches it
    QVector<int> draws;
    QString line; // the statistics line of the text at N
    QVector<WorkedStep> steps;
};

inline QVector<WorkedRun> workedRuns()
{
    const QString aab = QStringLiteral("a{a:1,b:1}=2");
    const QString aabTail = QStringLiteral("a{a:1,b:1}=2 b{}=0");
    const QString abcd = QStringLiteral("ab{c:1}=1 bc{d:1}=1");
    const QString abcdTail = QStringLiteral("ab{c:1}=1 bc{d:1}=1 cd{}=0");
    const QString cab = QStringLiteral("a{b:1}=1 c{a:1}=1");
    const QString cabTail = QStringLiteral("a{b:1}=1 b{}=0 c{a:1}=1");
    return {
            // Restarts among a and the inserted b.
            {"aab",
             QStringLiteral("aab"),
             1,
             10,
             {0, 32767, 20000, 100, 16383, 16384, 5, 40, 30000},
             QStringLiteral("3 characters with 1 unique sequences of 1, averaging 2.00 options "
                            "per sequence"),
             {{QStringLiteral("aa"), 1, aab},
              {QStringLiteral("aab"), 2, aab},
              {QStringLiteral("aabb"), 3, aabTail},
              {QStringLiteral("aabba"), 4, aabTail},
              {QStringLiteral("aabbaa"), 5, aabTail},
              {QStringLiteral("aabbaab"), 6, aabTail},
              {QStringLiteral("aabbaaba"), 7, aabTail},
              {QStringLiteral("aabbaabaa"), 8, aabTail},
              {QStringLiteral("aabbaabaab"), 9, aabTail}}},
            // A restart passes the target.
            {"abcd",
             QStringLiteral("abcd"),
             2,
             10,
             {20000, 32767, 0},
             QStringLiteral("4 characters with 2 unique sequences of 2, averaging 1.00 options "
                            "per sequence"),
             {{QStringLiteral("abc"), 0, abcd},
              {QStringLiteral("abcd"), 0, abcd},
              {QStringLiteral("abcdbc"), 1, abcdTail},
              {QStringLiteral("abcdbcd"), 1, abcdTail},
              {QStringLiteral("abcdbcdcd"), 2, abcdTail},
              {QStringLiteral("abcdbcdcdab"), 3, abcdTail}}},
            // The restart after the tail "b" was inserted counts it among
            // the keys a, b, c: the last index is c, no longer the tail's place.
            {"cab",
             QStringLiteral("cab"),
             1,
             10,
             {32767, 0, 20000, 32767},
             QStringLiteral("3 characters with 2 unique sequences of 1, averaging 1.00 options "
                            "per sequence"),
             {{QStringLiteral("ca"), 0, cab},
              {QStringLiteral("cab"), 0, cab},
              {QStringLiteral("cabc"), 1, cabTail},
              {QStringLiteral("cabca"), 1, cabTail},
              {QStringLiteral("cabcab"), 1, cabTail},
              {QStringLiteral("cabcaba"), 2, cabTail},
              {QStringLiteral("cabcabab"), 2, cabTail},
              {QStringLiteral("cabcababb"), 3, cabTail},
              {QStringLiteral("cabcababbc"), 4, cabTail}}},
    };
}

#endif // WORKEDRUNS_H
