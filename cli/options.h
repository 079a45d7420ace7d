// SPDX-License-Identifier: MIT
#ifndef OPTIONS_H
#define OPTIONS_H

#include "table/modellimits.h"
#include "walk/itemwalk.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// At word level, without -n or -c.
constexpr int DefaultWordSequenceLength = 2;
constexpr quint64 DefaultWordCount = 200;

// What the command line asks for.
struct Options
{
    int n = ModelLimits::DefaultSequenceLength;
    quint64 count = ModelLimits::DefaultOutputLength; // code units to write; 0 for no end
    bool seedGiven = false;
    unsigned int seed = 0; // when given
    bool stats = false;
    // The units are words (see build/wordunits.h): N and the count are of
    // words, --max-length still of characters.
    bool words = false;
    // Whole lines or sentences instead of the plain walk, when its kind is
    // not None.
    ItemSettings items;
    bool startGiven = false;
    QString start;            // what the walk, or every item, begins with
    QList<QByteArray> inputs; // file names as given; "-" is standard input
};

struct ParsedCommandLine
{
    enum class Action { Run, ShowHelp, ShowVersion, UsageError };
    Action action = Action::Run;
    Options options;
    // The help text, or for a usage error the line that names the option
    // and what it allows.
    QString text;
};

// Parses the arguments, the program's name first, each given byte for byte
// as one Latin-1 character so that file names come back whatever their
// encoding. Needs a QCoreApplication for the help text.
ParsedCommandLine parseCommandLine(const QStringList &arguments);

#endif // OPTIONS_H
