// SPDX-License-Identifier: MIT
#include "options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>

#include <limits>

namespace {

const char optionList[] = "the options are -n, -c, --seed, --stats, --help and --version";

// A whole number written in digits alone: no sign, no space.
bool parseWholeNumber(const QString &text, quint64 maximum, quint64 &value)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return false;
    bool ok = false;
    value = text.toULongLong(&ok);
    return ok && value <= maximum;
}

struct ValueOption
{
    QCommandLineOption option;
    const char *shown; // as the messages name it
    const char *allowed;
};

} // namespace

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    ParsedCommandLine result;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
            "Writes imitation text from a character-level Markov model of order N built from the\n"
            "text of the FILEs, joined, or of standard input. The model and the walk are those of\n"
            "the Natterly window; the text goes to standard output as UTF-8."));
    const ValueOption sequenceLength{
            {{QStringLiteral("n"), QStringLiteral("sequence-length")},
             QStringLiteral("Sequence length N, from 1 to 20 (default 5)."),
             QStringLiteral("N"),
             QStringLiteral("5")},
            "-n (--sequence-length)",
            "a whole number from 1 to 20"};
    const ValueOption chars{{{QStringLiteral("c"), QStringLiteral("chars")},
                             QStringLiteral("Write COUNT characters (UTF-16 code units, default "
                                            "1000); 0 for no end."),
                             QStringLiteral("COUNT"),
                             QStringLiteral("1000")},
                            "-c (--chars)",
                            "a whole number, 0 for no end"};
    const ValueOption seed{{QStringLiteral("seed"),
                            QStringLiteral("Seed the draws with S, from 0 to 4294967295, to "
                                           "repeat a run (default: the clock)."),
                            QStringLiteral("S")},
                           "--seed",
                           "a whole number from 0 to 4294967295"};
    const QCommandLineOption stats(QStringLiteral("stats"),
                                   QStringLiteral("Write the statistics line and the seed to "
                                                  "standard error."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and exit."));
    for (const ValueOption *option : {&sequenceLength, &chars, &seed})
        parser.addOption(option->option);
    parser.addOptions({stats, help, version});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Files to read, in order; - or none for standard "
                                                "input."),
                                 QStringLiteral("[FILE...]"));

    const auto usageError = [&result](const QString &line) {
        result.action = ParsedCommandLine::Action::UsageError;
        result.text = line;
        return result;
    };
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString &name = unknown.first();
            return usageError(QStringLiteral("unknown option '%1%2'; %3")
                                      .arg(QLatin1String(name.size() == 1 ? "-" : "--"), name,
                                           QLatin1String(optionList)));
        }
        // Only the last argument can lack its value: any next one is taken.
        const QString last = arguments.size() > 1 ? arguments.last() : QString();
        for (const ValueOption *option : {&sequenceLength, &chars, &seed}) {
            for (const QString &name : option->option.names()) {
                if (last == QLatin1String(name.size() == 1 ? "-" : "--") + name)
                    return usageError(QStringLiteral("%1 needs a value: %2")
                                              .arg(QLatin1String(option->shown),
                                                   QLatin1String(option->allowed)));
            }
        }
        // What is left is a value given to an option that takes none.
        for (const QString &argument : arguments.mid(1)) {
            if (argument == QLatin1String("--"))
                break;
            const int equals = int(argument.indexOf(QLatin1Char('=')));
            const QString name = argument.left(equals);
            for (const QCommandLineOption *flag : {&stats, &help, &version}) {
                for (const QString &flagName : flag->names()) {
                    if (equals > 0
                        && (name == QLatin1Char('-') + flagName
                            || name == QLatin1String("--") + flagName))
                        return usageError(QStringLiteral("%1 takes no value, not '%2'")
                                                  .arg(name, argument.mid(equals + 1)));
                }
            }
        }
        return usageError(parser.errorText());
    }

    if (parser.isSet(help)) {
        result.action = ParsedCommandLine::Action::ShowHelp;
        result.text = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = ParsedCommandLine::Action::ShowVersion;
        return result;
    }

    Options &options = result.options;
    quint64 value = 0;
    const auto badValue = [&](const ValueOption &option) {
        return usageError(QStringLiteral("%1 must be %2, not '%3'")
                                  .arg(QLatin1String(option.shown), QLatin1String(option.allowed),
                                       parser.value(option.option)));
    };
    if (!parseWholeNumber(parser.value(sequenceLength.option), 20, value) || value < 1)
        return badValue(sequenceLength);
    options.n = int(value);
    if (!parseWholeNumber(parser.value(chars.option), std::numeric_limits<quint64>::max(), value))
        return badValue(chars);
    options.count = value;
    if (parser.isSet(seed.option)) {
        if (!parseWholeNumber(parser.value(seed.option), std::numeric_limits<quint32>::max(),
                              value))
            return badValue(seed);
        options.seedGiven = true;
        options.seed = static_cast<unsigned int>(value);
    }
    options.stats = parser.isSet(stats);
    for (const QString &input : parser.positionalArguments())
        options.inputs.append(input.toLatin1());
    if (options.inputs.isEmpty())
        options.inputs.append(QByteArrayLiteral("-"));
    return result;
}
