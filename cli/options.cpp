// SPDX-License-Identifier: MIT
#include "options.h"

#include "build/wordunits.h"
#include "walk/pastedtext.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>

#include <limits>
#include <vector>

namespace {

using Action = ParsedCommandLine::Action;

// Beyond any run's patience, and within what the counts hold.
constexpr quint64 MaximumItems = 1000000000;
// Both the check in the entry for --max-length and the wording of what it allows use this bound,
// so the message cannot drift from the test.
constexpr quint64 MaximumItemLength = 1000000000;
// This is 4294967295, the top of 32 bits, so the cast to unsigned int in the entry for --seed
// loses nothing of a seed that passed the check.
constexpr quint64 LargestSeed = std::numeric_limits<quint32>::max();

// A whole number from minimum to maximum written in digits alone: no sign,
// no space.
bool readWholeNumber(const QString &text, quint64 minimum, quint64 maximum, quint64 &value)
{
    // Tested before the conversion because toULongLong() by itself would take a plus sign. An
    // empty value fails here too, since the pattern wants at least one digit.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return false;
    bool ok = false;
    // More digits than 64 bits hold leave ok false: 18446744073709551616, one past the largest
    // quint64, is refused here and not wrapped round to a small number. The output is written even
    // on refusal, so callers must go by the returned bool.
    value = text.toULongLong(&ok);
    return ok && value >= minimum && value <= maximum;
}

// A whole number from 1 to maximum, into a field of a narrower type.
template<typename Field>
bool readCount(const QString &value, quint64 maximum, Field &field)
{
    // Starting from zero keeps the cast below defined when the text is not digits at all and the
    // reader returns before it stores a number.
    quint64 count = 0;
    const bool allowed = readWholeNumber(value, 1, maximum, count);
    // Stored before the caller learns whether the count is allowed. The cast keeps an allowed
    // count whole only as long as maximum fits in Field, so raising a maximum means looking at the
    // field's type as well.
    field = Field(count);
    return allowed;
}

// How many lines or sentences to write.
bool readItemCount(const QString &value, ItemSettings::Kind kind, ParsedCommandLine &parsed)
{
    // The later reader wins: with both --lines and --sentences given, the kind ends as Sentences,
    // as that entry comes later in the table. combinationError() refuses the pair by asking the
    // parser, since the kind no longer shows it.
    parsed.options.items.kind = kind;
    return readCount(value, MaximumItems, parsed.options.items.count);
}

// One option of the command line, and all that is said about it: its names
// and help, and for an option with a value what the messages say it allows.
// read() stores the value (empty for a flag) in parsed and says whether it
// is allowed; it runs when the option is given, or has a default.
struct OptionEntry
{
    QCommandLineOption option;
    QString allowed; // empty for a flag
    // A plain function pointer, so the lambdas in the table cannot capture anything; all they
    // learn comes in through value, and all they find goes out through parsed.
    bool (*read)(const QString &value, ParsedCommandLine &parsed);

    // QCommandLineOption itself takes an empty value name to mean a flag, so this agrees with how
    // the parser treats the option. An entry with a value name needs its allowed text too, as the
    // messages print it.
    bool takesValue() const { return !option.valueName().isEmpty(); }
};

// Every option, once, in the order --help lists them. Adding an option is
// adding its entry here and its field to Options; the function is as long
// as the options are many.
const std::vector<OptionEntry> &optionTable()
{
    using namespace ModelLimits;
    // Built on the first call and then kept unchanged for the life of the process, which is why a
    // Failure can hold a plain pointer to an entry. The order matters beyond the help:
    // readValues() runs the readers in it, so --help wins over --version when both are given.
    static const std::vector<OptionEntry> table{
            {{{QStringLiteral("n"), QStringLiteral("sequence-length")},
              QStringLiteral("Sequence length N, from %1 to %2 (default %3); with --words "
                             "in words (default %4).")
                      .arg(MinimumSequenceLength)
                      .arg(MaximumSequenceLength)
                      .arg(DefaultSequenceLength)
                      .arg(DefaultWordSequenceLength),
              QStringLiteral("N"),
              QString::number(DefaultSequenceLength)},
             QStringLiteral("a whole number from %1 to %2")
                     .arg(MinimumSequenceLength)
                     .arg(MaximumSequenceLength),
             [](const QString &value, ParsedCommandLine &parsed) {
                 // Runs even when -n is absent, because the option has a default. With --words
                 // that default is the wrong one, and useWordDefaults() replaces it afterwards.
                 quint64 n = 0;
                 const bool allowed =
                         readWholeNumber(value, MinimumSequenceLength, MaximumSequenceLength, n);
                 parsed.options.n = int(n);
                 return allowed;
             }},
            {{{QStringLiteral("c"), QStringLiteral("chars")},
              QStringLiteral("Write COUNT characters (default %1), counted as UTF-16 code "
                             "units, or with --words COUNT words (default %2); 0 for no end.")
                      .arg(DefaultOutputLength)
                      .arg(DefaultWordCount),
              QStringLiteral("COUNT"),
              QString::number(DefaultOutputLength)},
             QStringLiteral("a whole number, 0 for no end"),
             [](const QString &value, ParsedCommandLine &parsed) {
                 // Zero is let through, as it stands for a walk without end. The upper bound is
                 // the whole range of the type, so only a number too long for 64 bits is refused
                 // for its size.
                 return readWholeNumber(value, 0, std::numeric_limits<quint64>::max(),
                                        parsed.options.count);
             }},
            {{QStringLiteral("seed"),
              QStringLiteral("Seed the draws with S, from 0 to %1, to repeat a run "
                             "(default: a fresh seed from the system).")
                      .arg(LargestSeed),
              QStringLiteral("S")},
             QStringLiteral("a whole number from 0 to %1").arg(LargestSeed),
             [](const QString &value, ParsedCommandLine &parsed) {
                 // There is no parser default, so this reader runs only for a seed that was given,
                 // and seedGiven tells a given seed of 0 from none.
                 quint64 seed = 0;
                 parsed.options.seedGiven = readWholeNumber(value, 0, LargestSeed, seed);
                 parsed.options.seed = static_cast<unsigned int>(seed);
                 return parsed.options.seedGiven;
             }},
            {{QStringLiteral("words"),
              QStringLiteral("Make the units words, each with the punctuation and space "
                             "after it: N and -c count words.")},
             {},
             [](const QString &, ParsedCommandLine &parsed) {
                 // Only the flag is noted here. The defaults for N and the count are read in the
                 // later pass over options with values and would overwrite word defaults set at
                 // this point.
                 parsed.options.words = true;
                 return true;
             }},
            {{QStringLiteral("stats"),
              QStringLiteral("Write the statistics line, the seed and the counts of items to "
                             "standard error.")},
             {},
             [](const QString &, ParsedCommandLine &parsed) {
                 parsed.options.stats = true;
                 return true;
             }},
            {{QStringLiteral("lines"),
              QStringLiteral("Write K whole lines instead, each started at a line start of "
                             "the text."),
              QStringLiteral("K")},
             QStringLiteral("a whole number from 1 to %1").arg(MaximumItems),
             [](const QString &value, ParsedCommandLine &parsed) {
                 return readItemCount(value, ItemSettings::Kind::Lines, parsed);
             }},
            {{QStringLiteral("sentences"),
              QStringLiteral("Write K whole sentences instead, each on a line of its own; "
                             "a line break inside a paragraph is a space."),
              QStringLiteral("K")},
             QStringLiteral("a whole number from 1 to %1").arg(MaximumItems),
             [](const QString &value, ParsedCommandLine &parsed) {
                 return readItemCount(value, ItemSettings::Kind::Sentences, parsed);
             }},
            {{QStringLiteral("max-length"),
              QStringLiteral("Drop an item longer than M characters and walk another "
                             "(default %1).")
                      .arg(ItemSettings::DefaultMaximumLength),
              QStringLiteral("M")},
             QStringLiteral("a whole number from 1 to %1").arg(MaximumItemLength),
             [](const QString &value, ParsedCommandLine &parsed) {
                 // Without a parser default the reader is skipped when the option is absent, and
                 // the field keeps the value it was initialised with.
                 return readCount(value, MaximumItemLength, parsed.options.items.maximumLength);
             }},
            {{QStringLiteral("new"),
              QStringLiteral("Drop an item the text holds, a line as a whole line, a "
                             "sentence anywhere, and one written already.")},
             {},
             [](const QString &, ParsedCommandLine &parsed) {
                 parsed.options.items.newOnly = true;
                 return true;
             }},
            {{QStringLiteral("max-overlap"),
              QStringLiteral("With --new, also drop an item of which a stretch longer than "
                             "R times its length is in the text."),
              QStringLiteral("R")},
             QStringLiteral("a number from 0 to 1, such as 0.7"),
             [](const QString &value, ParsedCommandLine &parsed) {
                 // Plain decimals only: 0, 1., .7 and 0.75 match, while 2, -0.5 and 1e-1 do not.
                 // The pattern still lets 1.5 through, which the comparison at the end of this
                 // reader turns down.
                 static const QRegularExpression ratio(
                         QStringLiteral("^([01](\\.[0-9]*)?|\\.[0-9]+)$"));
                 if (!ratio.match(value).hasMatch())
                     return false;
                 parsed.options.items.maximumOverlap = value.toDouble();
                 // An overlap limit switches on the dropping of copies by itself, so --max-overlap
                 // works without --new beside it.
                 parsed.options.items.newOnly = true;
                 return parsed.options.items.maximumOverlap <= 1;
             }},
            {{QStringLiteral("tries"),
              QStringLiteral("Walk at most T items in all (default: %1 for each item asked "
                             "for).")
                      .arg(ItemSettings::TriesPerItem),
              QStringLiteral("T")},
             QStringLiteral("a whole number from 1 to %1").arg(MaximumItems),
             [](const QString &value, ParsedCommandLine &parsed) {
                 return readCount(value, MaximumItems, parsed.options.items.tries);
             }},
            {{QStringLiteral("start"),
              QStringLiteral("Begin the walk, or every item, with TEXT; its last N "
                             "characters, or words, must be in the text."),
              QStringLiteral("TEXT")},
             QStringLiteral("UTF-8 text"),
             [](const QString &value, ParsedCommandLine &parsed) {
                 // The arguments arrive with one character for each byte, so toLatin1() gives back
                 // the bytes as typed, and only then are they read as UTF-8. An e with an acute
                 // accent comes in as the two characters C3 and A9 and becomes one.
                 const QByteArray bytes = value.toLatin1();
                 parsed.options.start = QString::fromUtf8(bytes);
                 parsed.options.startGiven = true;
                 // The way back to bytes shows whether the decoding lost anything. A lone byte E9
                 // decodes to U+FFFD, which encodes as EF BF BD, so the two differ and the value
                 // is refused.
                 return parsed.options.start.toUtf8() == bytes;
             }},
            {{{QStringLiteral("h"), QStringLiteral("help")},
              QStringLiteral("Show this help and exit.")},
             {},
             [](const QString &, ParsedCommandLine &parsed) {
                 // Any action other than Run makes readValues() stop at once, so options not yet
                 // read stay as they were.
                 parsed.action = Action::ShowHelp;
                 return true;
             }},
            {{QStringLiteral("version"), QStringLiteral("Show the version and exit.")},
             {},
             [](const QString &, ParsedCommandLine &parsed) {
                 parsed.action = Action::ShowVersion;
                 return true;
             }},
    };
    return table;
}

QString spelled(const QString &name)
{
    // The length of the name alone decides the dashes, so a long name must have two letters or
    // more to be shown as it is typed.
    return QLatin1String(name.size() == 1 ? "-" : "--") + name;
}

// An option as the messages name it: "-n (--sequence-length)".
QString shown(const OptionEntry &entry)
{
    QStringList names;
    for (const QString &name : entry.option.names())
        names << spelled(name);
    // takeFirst() needs a non-empty list, so each entry must have at least one name. The first
    // name listed leads, and the others follow in brackets.
    const QString first = names.takeFirst();
    return names.isEmpty() ? first : QStringLiteral("%1 (%2)").arg(first, names.join(", "));
}

// Why the arguments were refused, as found; failureLine() words it.
struct Failure
{
    // The kind decides which fields must be filled: MissingValue and BadValue need entry, as
    // failureLine() follows the pointer without a test, while UnknownOption and ValueForFlag need
    // written.
    enum class Kind { None, UnknownOption, MissingValue, ValueForFlag, BadValue, Other };
    Kind kind = Kind::None;
    const OptionEntry *entry = nullptr; // the option at fault, when known
    QString written;                    // the option as written: unknown, or a flag given a value
    QString value;                      // the value at fault; for Other, the parser's own message
};

QString failureLine(const Failure &failure)
{
    switch (failure.kind) {
    case Failure::Kind::UnknownOption: {
        // Only the first name of each option is listed, to keep the line short; the last is taken
        // off so that it can follow the word "and".
        QStringList names;
        for (const OptionEntry &entry : optionTable())
            names << spelled(entry.option.names().first());
        const QString last = names.takeLast();
        // All three values go into one arg() call, which replaces the markers in a single pass. An
        // option typed as --%2 is thus shown as it is, where chained calls would fill in its %2.
        return QStringLiteral("unknown option '%1'; the options are %2 and %3")
                .arg(failure.written, names.join(", "), last);
    }
    case Failure::Kind::MissingValue:
        return QStringLiteral("%1 needs a value: %2")
                .arg(shown(*failure.entry), failure.entry->allowed);
    case Failure::Kind::ValueForFlag:
        return QStringLiteral("%1 takes no value, not '%2'").arg(failure.written, failure.value);
    case Failure::Kind::BadValue:
        // One arg() call here as well, so a percent sign and digit inside the refused value are
        // left alone.
        return QStringLiteral("%1 must be %2, not '%3'")
                .arg(shown(*failure.entry), failure.entry->allowed, failure.value);
    // Other carries the finished message in value and needs no wording. None ends here too and
    // gives an empty line.
    case Failure::Kind::Other:
    case Failure::Kind::None:
        break;
    }
    return failure.value;
}

// What QCommandLineParser refused, found again from the arguments: it
// names unknown options, but its other messages do not say what the
// option allows.
Failure refusal(const QCommandLineParser &parser, const QStringList &arguments)
{
    // The parser gives these names without their dashes, so spelled() puts them back by length.
    // Unknown options are dealt with first, and the searches below look only for names in the
    // table.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return {Failure::Kind::UnknownOption, nullptr, spelled(unknown.first()), {}};
    // Only the last argument can lack its value: any next one is taken.
    const QString last = arguments.size() > 1 ? arguments.last() : QString();
    for (const OptionEntry &entry : optionTable()) {
        for (const QString &name : entry.option.names()) {
            // For "natterly-cli a.txt -n" the last argument equals the spelled short name, and the
            // message then says what -n allows. Flags are passed over, since they lack nothing.
            if (entry.takesValue() && last == spelled(name))
                return {Failure::Kind::MissingValue, &entry, {}, {}};
        }
    }
    // What is left is a value given to an option that takes none.
    for (const QString &argument : arguments.mid(1)) {
        // What follows a bare -- is a file name, even if it looks like --words=3.
        if (argument == QLatin1String("--"))
            break;
        // Without an equals sign this is -1, and left(-1) then gives the whole argument; the test
        // for equals > 0 below keeps such an argument from matching. "--words=3" has it at 7,
        // which splits into "--words" and "3".
        const int equals = int(argument.indexOf(QLatin1Char('=')));
        const QString written = argument.left(equals);
        for (const OptionEntry &entry : optionTable()) {
            for (const QString &name : entry.option.names()) {
                // The name is compared with one dash and with two, and the form found is passed
                // on, so the message repeats what was typed.
                if (equals > 0 && !entry.takesValue()
                    && (written == QLatin1Char('-') + name
                        || written == QLatin1String("--") + name))
                    return {Failure::Kind::ValueForFlag, &entry, written, argument.mid(equals + 1)};
            }
        }
    }
    // Nothing above matched, so the parser's own message is passed on, and failureLine() returns
    // it unchanged.
    return {Failure::Kind::Other, nullptr, {}, parser.errorText()};
}

// Reads every option given or with a default into parsed. Flags come
// first, so that --help and --version win over a value that is not allowed.
Failure readValues(const QCommandLineParser &parser, ParsedCommandLine &parsed)
{
    // With "--help -n 0" the first pass meets --help and returns before the second would refuse
    // the 0. This holds only for arguments the parser accepted: an unknown option beside --help is
    // still a usage error.
    for (const bool values : {false, true}) {
        for (const OptionEntry &entry : optionTable()) {
            // Passes over entries that belong to the other pass, and those neither given nor
            // provided with a default, whose fields keep their initial values.
            if (entry.takesValue() != values
                || (!parser.isSet(entry.option) && entry.option.defaultValues().isEmpty()))
                continue;
            // For an option given more than once value() returns the last one, so earlier values
            // are neither checked nor used; for one not given it returns the default.
            const QString value = values ? parser.value(entry.option) : QString();
            if (!entry.read(value, parsed))
                return {Failure::Kind::BadValue, &entry, {}, value};
            // Help and version need no inputs, so the list of files is left empty on this way out.
            if (parsed.action != Action::Run)
                return {};
        }
    }
    // Back from one character for each byte to the bytes themselves, so a file name that is not
    // UTF-8 survives.
    for (const QString &input : parser.positionalArguments())
        parsed.options.inputs.append(input.toLatin1());
    // Standard input is named explicitly here, so a run finds at least one input in the list.
    if (parsed.options.inputs.isEmpty())
        parsed.options.inputs.append(QByteArrayLiteral("-"));
    return {};
}

// Options that go only with others, or not with them: a line that says
// so, or an empty one.
QString combinationError(const QCommandLineParser &parser, const Options &options)
{
    // Asks what was typed, not what was stored: isSet() is false for a mere default. The stored
    // count would not do, as the default fills it on every run. Either name of an option finds it.
    const auto given = [&](const char *name) {
        return parser.isSet(QLatin1String(name));
    };
    // Has to come from the parser, because the stored kind can hold only one of the two.
    if (given("lines") && given("sentences"))
        return QStringLiteral("--lines and --sentences do not go together");
    const bool items = options.items.kind != ItemSettings::Kind::None;
    if (items && given("chars"))
        return QStringLiteral("-c (--chars) counts the plain walk's %1; with --lines "
                              "or --sentences the count is of items")
                .arg(QLatin1String(options.words ? "words" : "characters"));
    // The parser is asked about --new as well, not newOnly, which --max-overlap also sets;
    // otherwise --max-overlap alone could be reported as a --new nobody typed.
    for (const char *name : {"max-length", "new", "max-overlap", "tries"}) {
        if (!items && given(name))
            return QStringLiteral("--%1 needs --lines or --sentences").arg(QLatin1String(name));
    }
    // Relies on useWordDefaults() having run, as options.n must be the final N in words. The walk
    // goes on from the last N units of the start, so a shorter one offers no key.
    if (options.words && options.startGiven
        && wordUnits(pastedText(options.start)).size() < options.n)
        return QStringLiteral("--start needs at least N (%1) words, not '%2'")
                .arg(options.n)
                .arg(QString::fromLatin1(options.start.toUtf8()));
    // The size is in UTF-16 code units: with N at 4, "abc" is refused, and a character outside the
    // basic plane counts as two. In the message, UTF-8 bytes become one character each, which
    // toLatin1() in main() turns back into the same bytes.
    if (!options.words && options.startGiven && options.start.size() < options.n)
        return QStringLiteral("--start needs at least N (%1) characters, not '%2'")
                .arg(options.n)
                .arg(QString::fromLatin1(options.start.toUtf8()));
    // Every item is on a line of its own, and a sentence has one end.
    if (items && options.startGiven && pastedText(options.start).contains(LineBreak))
        return QStringLiteral("--start holds a line break; with --lines or --sentences every "
                              "item is one line");
    const QChar *start = options.start.constData();
    const int startLength = int(options.start.size());
    // Two tests are needed: the first refuses a boundary found before the last position, the
    // second looks at how the start ends. Either one would leave the walk nothing of the sentence
    // to continue.
    if (options.items.kind == ItemSettings::Kind::Sentences && options.startGiven
        && (firstSentenceBoundary(start, startLength) < startLength
            || endsAfterTerminal(start, startLength)))
        return QStringLiteral("--start holds the end of a sentence; with --sentences every item "
                              "is one sentence, not '%1'")
                .arg(QString::fromLatin1(options.start.toUtf8()));
    return {};
}

// N and the count at word level, where they were not given.
void useWordDefaults(const QCommandLineParser &parser, Options &options)
{
    // Goes by whether the option was typed, not by its value, so an N given with --words is kept
    // even when it equals the default for characters.
    if (!parser.isSet(QStringLiteral("sequence-length")))
        options.n = DefaultWordSequenceLength;
    if (!parser.isSet(QStringLiteral("chars")))
        options.count = DefaultWordCount;
}

} // namespace

// Expects the program name first and every argument as one character for each byte. The result's
// action says what to do: for UsageError text is the message, for ShowHelp the help, and for Run
// the options are filled in and checked against each other.
ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
            "Writes imitation text from a character-level Markov model of order N built\n"
            "from the text of the FILEs, joined, or of standard input. The model and the\n"
            "walk are those of the Natterly window; the text goes to standard output as\n"
            "UTF-8. With --words the model is one of words instead."));
    // The options have to be known before parse() runs, and registering them from the table gives
    // the help its order.
    for (const OptionEntry &entry : optionTable())
        parser.addOption(entry.option);
    // This serves the help text alone; the parser does not insist on a file, and readValues()
    // supplies "-" when there is none.
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Files to read, in order; - or none for standard "
                                                "input."),
                                 QStringLiteral("[FILE...]"));

    ParsedCommandLine parsed;
    // parse() only reports success or failure, where process() would print and exit by itself.
    // That leaves the wording and the exit status to this program, and refusal() can look into the
    // parser afterwards.
    const Failure failure =
            parser.parse(arguments) ? readValues(parser, parsed) : refusal(parser, arguments);
    if (failure.kind != Failure::Kind::None) {
        parsed.action = Action::UsageError;
        parsed.text = failureLine(failure);
    } else if (parsed.action == Action::Run) {
        // Must come before combinationError(), which measures --start against N: checked earlier,
        // a start would be held to the default for characters.
        if (parsed.options.words)
            useWordDefaults(parser, parsed.options);
        // An empty line means the options agree, and the action stays Run.
        parsed.text = combinationError(parser, parsed.options);
        if (!parsed.text.isEmpty())
            parsed.action = Action::UsageError;
    } else if (parsed.action == Action::ShowHelp) {
        parsed.text = parser.helpText();
    }
    return parsed;
}
