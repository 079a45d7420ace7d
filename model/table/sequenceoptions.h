// SPDX-License-Identifier: MIT
#ifndef SEQUENCEOPTIONS_H
#define SEQUENCEOPTIONS_H

#include <QChar>
#include <QMap>

// What followed one sequence of the input text, and how often.
struct SequenceOptions
{
    QMap<QChar, int> counts; // follower -> occurrences, by code unit value
    int total = 0;           // sum of counts

    void add(QChar follower);

    // A follower picked with probability count / total. Takes one draw,
    // or none when only one character ever followed. An empty record
    // gives a space.
    QChar choose() const;
};

#endif // SEQUENCEOPTIONS_H
