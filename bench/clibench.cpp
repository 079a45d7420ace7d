// SPDX-License-Identifier: MIT
// The command line against the window, in the same run: the whole
// natterly-cli process on a book beside the window's Go on the same text;
// its peak memory for a long stream against a short one; and its speed on
// a long stream against generateText, the window's walk, of the same count;
// and its whole run on one processor against all of them. The rows
// register themselves; a table of the ratios is printed at exit.
#include "mainwindow.h"
#include "table/sequencetable.h"
#include "walk/sequenceruns.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The window's spin box and the -c option both take this count, but the "cli-500000" row names and
// the table's text spell the number out, so a new value has to be changed there as well.
constexpr int BookLength = 500000;
// benchmarkGenerateText narrows this to int, so it has to stay within int's range, as 100,000,000
// does. The row names follow the constant; the headings in printTable do not.
constexpr qint64 StreamLength = 100000000;
// Short enough that the run is nearly all start-up and build; printTable subtracts its time from
// the long run's and compares the peaks of the two.
constexpr qint64 ShortStreamLength = 1000;
// Goes to natterly-cli as --seed and to std::srand before each in-process measurement, so that
// repetitions of a row start from the same random state.
constexpr unsigned int Seed = 12345;

using Clock = std::chrono::steady_clock;

// Every measurement by row, for the table at exit.
struct Figures
{
    // Holds one value per iteration, keyed by the plain row name without the suffixes that the
    // benchmark library adds for its console output. Repetitions of a row add to the same list.
    std::map<std::string, std::vector<double>> seconds;
    // Filled by benchmarkCli alone; the rows that run inside this process leave no entry here.
    std::map<std::string, std::vector<double>> peakMegabytes;
};

// A local static is made at the first call, so the registration code can use it while the
// program's other globals are still being set up.
Figures &figures()
{
    static Figures collected;
    return collected;
}

// Takes its argument by value because it sorts it, and the collected figures are to stay as they
// are. No values give 0, which printTable reads as a missing row.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // An even count has two middle values and their mean is taken: 4, 1, 3, 2 sorts to 1, 2, 3, 4,
    // middle is 2, and the result is (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString dataPath(const char *corpus)
{
    // A directory set in the environment takes precedence over the compiled-in one. natterly-cli
    // is handed this same path, so both sides of a comparison read the same file.
    const QString dataDir =
            qEnvironmentVariable("NATTERLY_BENCH_DATA", QStringLiteral(NATTERLY_BENCH_DATA));
    return dataDir + QLatin1Char('/') + QLatin1String(corpus) + QLatin1String(".txt");
}

const QString &corpusText(const char *corpus)
{
    // Keeps each text for the rest of the run, so several rows share one load. References into a
    // std::map stay valid as entries are added, which lets callers hold on to the returned one.
    static std::map<std::string, QString> texts;
    QString &text = texts[corpus];
    // A new map entry starts as a null string, which marks a text that has not been loaded yet.
    if (text.isNull()) {
        QFile file(dataPath(corpus));
        text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("");
    }
    return text;
}

struct ProcessRun
{
    // Stays false on each early return of runCli; the two figures mean something only when it is
    // true.
    bool ok = false;
    double seconds = 0;
    double peakMegabytes = 0;
};

// The processors a run may use: all those the benchmark may, or the first
// of them alone, which natterly-cli then builds on with one thread.
enum class Processors { All, One };

// The real program from start to end, its output thrown away: the time
// and its peak resident memory, which peaklauncher reports. A child takes
// the processors of the thread that starts it.
ProcessRun runCli(const QString &input, int n, const std::vector<std::string> &what,
                  Processors processors = Processors::All)
{
    const std::string launcher = NATTERLY_PEAK_LAUNCHER;
    const std::string program = NATTERLY_CLI;
    const std::string path = QFile::encodeName(input).toStdString();
    const std::string sequenceLength = std::to_string(n);
    const std::string seed = std::to_string(Seed);
    const std::string options[] = {"-n", "--seed"};
    std::vector<char *> arguments;
    for (const std::string *argument :
         {&launcher, &program, &options[0], &sequenceLength, &options[1], &seed})
        arguments.push_back(const_cast<char *>(argument->c_str()));
    for (const std::string &argument : what)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(const_cast<char *>(path.c_str()));
    arguments.push_back(nullptr);

    ProcessRun run;
    int report[2];
    if (pipe(report) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, report[0]);
    posix_spawn_file_actions_addclose(&actions, report[1]);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const bool narrowed =
            processors == Processors::One && sched_getaffinity(0, sizeof(allowed), &allowed) == 0;
    if (narrowed) {
        cpu_set_t first;
        CPU_ZERO(&first);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &first);
                break;
            }
        }
        sched_setaffinity(0, sizeof(first), &first);
    }
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const int spawned =
            posix_spawn(&child, launcher.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (narrowed)
        sched_setaffinity(0, sizeof(allowed), &allowed);
    close(report[1]);
    std::string kilobytes;
    char buffer[64];
    for (ssize_t got; spawned == 0 && (got = read(report[0], buffer, sizeof buffer)) > 0;)
        kilobytes.append(buffer, size_t(got));
    close(report[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child)
        return run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !kilobytes.empty();
    run.peakMegabytes = std::atof(kilobytes.c_str()) / 1024.0;
    return run;
}

std::vector<std::string> chars(qint64 count)
{
    return {"-c", std::to_string(count)};
}

void benchmarkCliOn(benchmark::State &state, const std::string &row, const char *corpus, int n,
                    const std::vector<std::string> &what, Processors processors)
{
    if (corpusText(corpus).isEmpty()) {
        state.SkipWithError("no text: run bench/make-texts.sh");
        return;
    }
    for (auto _ : state) {
        const ProcessRun run = runCli(dataPath(corpus), n, what, processors);
        if (!run.ok) {
            state.SkipWithError("natterly-cli failed");
            return;
        }
        state.SetIterationTime(run.seconds);
        state.counters["peak_MB"] = run.peakMegabytes;
        figures().seconds[row].push_back(run.seconds);
        figures().peakMegabytes[row].push_back(run.peakMegabytes);
    }
}

void benchmarkCli(benchmark::State &state, const std::string &row, const char *corpus, int n,
                  const std::vector<std::string> &what)
{
    benchmarkCliOn(state, row, corpus, n, what, Processors::All);
}

// The window's Go, as the benchmark's go/ rows run it: a click on a real,
// shown window holding the text, N and the largest output length.
void benchmarkWindowGo(benchmark::State &state, const std::string &row, const char *corpus, int n)
{
    const QString &text = corpusText(corpus);
    if (text.isEmpty()) {
        state.SkipWithError("no text: run bench/make-texts.sh");
        return;
    }
    // One window serves all iterations of the loop, so a click after the first also releases the
    // table that the previous click built.
    MainWindow window;
    // The widgets are found by object name, so these strings have to match the names that the
    // window gives its children.
    window.findChild<QPlainTextEdit *>(QStringLiteral("m_inTextEdit"))->setPlainText(text);
    window.findChild<QSpinBox *>(QStringLiteral("m_spinBox"))->setValue(n);
    window.findChild<QSpinBox *>(QStringLiteral("m_lengthSpinBox"))->setValue(BookLength);
    window.show();
    // Lets the newly shown window handle its pending events now, so that they do not fall into the
    // first click's time.
    QCoreApplication::processEvents();
    auto *button = window.findChild<QPushButton *>(QStringLiteral("m_goButton"));
    for (auto _ : state) {
        std::srand(Seed);
        const Clock::time_point start = Clock::now();
        // click() runs the directly connected slot before it returns, so the clock around it
        // covers the whole Go.
        button->click();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        figures().seconds[row].push_back(seconds);
    }
}

// The window's walk, generateText, for the same count as the stream, on a
// table filled beforehand.
void benchmarkGenerateText(benchmark::State &state, const std::string &row, const char *corpus,
                           int n)
{
    const QString &text = corpusText(corpus);
    if (text.isEmpty()) {
        state.SkipWithError("no text: run bench/make-texts.sh");
        return;
    }
    SequenceRuns runs(text, n);
    SequenceTable table;
    // The build stays outside the loop, while the time of a natterly-cli run includes its own.
    // That is why printTable also gives a ratio with the short run subtracted.
    runs.fillTable(table);
    for (auto _ : state) {
        std::srand(Seed);
        const Clock::time_point start = Clock::now();
        const QString output = runs.generateText(table, int(StreamLength));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Keeps the compiler from dropping a result that nothing else reads. The output is freed
        // at the end of the iteration, after the clock has been read.
        benchmark::DoNotOptimize(output.constData());
        state.SetIterationTime(seconds);
        figures().seconds[row].push_back(seconds);
    }
}

// N20 is fixed here and has to agree with the 20 passed where the book rows are registered.
// Example: cli/book/english-5m/N20/window-go.
std::string bookRow(const char *corpus, const char *what)
{
    return std::string("cli/book/") + corpus + "/N20/" + what;
}

// Registration and printTable both build their names here, so that a lookup finds what was
// measured. Example: cli/stream/english-1m/N5/cli-1000.
std::string streamRow(const char *corpus, int n, const std::string &what)
{
    return std::string("cli/stream/") + corpus + "/N" + std::to_string(n) + '/' + what;
}

// These names have to stay above registered: globals are set up in order of definition, and its
// initialiser uses them. Being complete before the exit handler is registered, they are also
// destroyed after it has run.
const std::string cliShort = "cli-" + std::to_string(ShortStreamLength);
const std::string cliLong = "cli-" + std::to_string(StreamLength);
const std::string generateLong = "generateText-" + std::to_string(StreamLength);

struct Stream
{
    const char *corpus;
    int n;
    // Printed as the bound beside the measured ratio; no run fails for missing it.
    double leastSpeedUp;
};
const Stream streams[] = {{"english-5m", 20, 5.0}, {"english-1m", 5, 1.2}};
const char *const books[] = {"english-5m", "joined-13m"};

// Items on a book at N 8: 1,000 sentences of at most 140 units, with and
// without --new; the plain walk of about as many units as they write
// (their lines less the breaks, measured once: 1,000 sentences of some 37
// units); and the plain walk of 1,000, which is the build and little else.
constexpr const char *ItemCorpus = "english-5m";
constexpr int ItemN = 8;
struct ItemRow
{
    // The last part of the row name. printTable looks the rows up by the same words, so a renamed
    // row has to change in both places.
    const char *name;
    std::vector<std::string> arguments;
};
const ItemRow itemRows[] = {
        {"chars-1000", {"-c", "1000"}},
        {"chars-37000", {"-c", "37000"}},
        {"sentences-1000", {"--sentences", "1000", "--max-length", "140"}},
        {"sentences-1000-new", {"--sentences", "1000", "--max-length", "140", "--new"}},
        {"lines-1000", {"--lines", "1000", "--max-length", "140"}},
        {"lines-1000-new", {"--lines", "1000", "--max-length", "140", "--new"}},
};

// The word level beside the characters, on the same text: the build alone
// (a run of one unit) of words at N 2 against characters at N 5 shows
// what splitting into words and numbering them adds to a run, and 1,000
// new sentences of words at N 2 what the word items and their copy
// checks cost on a large book.
constexpr const char *WordCorpus = "english-5m";
struct WordRow
{
    const char *name;
    int n;
    std::vector<std::string> arguments;
};
const WordRow wordRows[] = {
        {"chars-build", 5, {"-c", "1"}},
        {"words-build", 2, {"--words", "-c", "1"}},
        {"words-sentences-1000-new", 2, {"--words", "--sentences", "1000", "--new"}},
        {"words-100000", 2, {"--words", "-c", "100000"}},
};

std::string wordRow(const char *what)
{
    return std::string("cli/words/") + WordCorpus + '/' + what;
}

// The whole run of 1,000 units on the 13 M text at N 20, the build and
// little else, on one processor and on all: what the build's threads
// gain. Each run a fresh process, one after the other.
constexpr const char *CoresCorpus = "joined-13m";
constexpr int CoresN = 20;

std::string coresRow(const char *what)
{
    return std::string("cli/cores/") + CoresCorpus + "/N" + std::to_string(CoresN) + '/' + what;
}

std::string itemRow(const char *what)
{
    return std::string("cli/items/") + ItemCorpus + "/N" + std::to_string(ItemN) + '/' + what;
}

void printTable()
{
    const Figures &collected = figures();
    const auto time = [&](const std::string &row) {
        const auto found = collected.seconds.find(row);
        return found == collected.seconds.end() ? 0.0 : median(found->second);
    };
    const auto peak = [&](const std::string &row) {
        const auto found = collected.peakMegabytes.find(row);
        return found == collected.peakMegabytes.end() ? 0.0 : median(found->second);
    };
    std::printf("\n| natterly-cli | input | N | cli | against | ratio | bound |\n"
                "|---|---|---:|---:|---:|---:|---|\n");
    for (const char *corpus : books) {
        const double cli = time(bookRow(corpus, "cli-500000"));
        const double go = time(bookRow(corpus, "window-go"));
        if (cli > 0 && go > 0)
            std::printf("| whole run, 500,000 chars, against the window's Go | %s | 20 | %.0f ms "
                        "| %.0f ms | %.2f | at most 0.6 |\n",
                        corpus, cli * 1000, go * 1000, cli / go);
    }
    for (const Stream &stream : streams) {
        const double longPeak = peak(streamRow(stream.corpus, stream.n, cliLong));
        const double shortPeak = peak(streamRow(stream.corpus, stream.n, cliShort));
        if (longPeak > 0 && shortPeak > 0)
            std::printf("| peak memory, 100,000,000 against 1,000 chars | %s | %d | %.1f MB | "
                        "%.1f MB | %.3f | at most 1.15 |\n",
                        stream.corpus, stream.n, longPeak, shortPeak, longPeak / shortPeak);
    }
    for (const Stream &stream : streams) {
        const double cli = time(streamRow(stream.corpus, stream.n, cliLong));
        const double start = time(streamRow(stream.corpus, stream.n, cliShort));
        const double generate = time(streamRow(stream.corpus, stream.n, generateLong));
        if (cli > 0 && generate > 0) {
            std::printf("| 100,000,000 chars, whole run with writing, against generateText | %s "
                        "| %d | %.2f s | %.2f s | %.2fx faster | at least %.1fx |\n",
                        stream.corpus, stream.n, cli, generate, generate / cli,
                        stream.leastSpeedUp);
        }
        if (cli > start && start > 0 && generate > 0)
            std::printf("| the same less the run of 1,000 chars (the build) | %s | %d | %.2f s | "
                        "%.2f s | %.2fx faster | |\n",
                        stream.corpus, stream.n, cli - start, generate, generate / (cli - start));
    }
    const double build = time(itemRow("chars-1000"));
    const double plain = time(itemRow("chars-37000"));
    const double sentences = time(itemRow("sentences-1000"));
    const double newSentences = time(itemRow("sentences-1000-new"));
    const double lines = time(itemRow("lines-1000"));
    const double newLines = time(itemRow("lines-1000-new"));
    if (build > 0 && plain > 0 && sentences > 0 && newSentences > 0) {
        std::printf("| 1,000 sentences against 37,000 chars, whole runs | %s | %d | %.0f ms | "
                    "%.0f ms | %.2f | about 1 |\n",
                    ItemCorpus, ItemN, sentences * 1000, plain * 1000, sentences / plain);
        std::printf("| what --new adds to 1,000 sentences, against the run of 1,000 chars | %s "
                    "| %d | %.0f ms | %.0f ms | %.2f | at most 1 |\n",
                    ItemCorpus, ItemN, (newSentences - sentences) * 1000, build * 1000,
                    (newSentences - sentences) / build);
    }
    const double charBuild = time(wordRow("chars-build"));
    const double wordBuild = time(wordRow("words-build"));
    const double wordSentences = time(wordRow("words-sentences-1000-new"));
    if (charBuild > 0 && wordBuild > 0)
        std::printf("| word build at N 2 against the character build at N 5, whole runs | %s | "
                    "2 | %.0f ms | %.0f ms | %.2f | at most 1 |\n",
                    WordCorpus, wordBuild * 1000, charBuild * 1000, wordBuild / charBuild);
    if (wordSentences > 0)
        std::printf("| 1,000 new sentences of words, whole run | %s | 2 | %.0f ms | | | at most "
                    "1000 ms |\n",
                    WordCorpus, wordSentences * 1000);
    const double oneProcessor = time(coresRow("one"));
    const double allProcessors = time(coresRow("all"));
    if (oneProcessor > 0 && allProcessors > 0)
        std::printf("| whole run of 1,000 chars, one processor against all | %s | %d | %.0f ms "
                    "| %.0f ms | %.2fx faster | at least 5x |\n",
                    CoresCorpus, CoresN, allProcessors * 1000, oneProcessor * 1000,
                    oneProcessor / allProcessors);
    if (build > 0 && lines > 0 && newLines > 0)
        std::printf("| what --new adds to 1,000 lines, against the run of 1,000 chars | %s | %d "
                    "| %.0f ms | %.0f ms | %.2f | at most 1 |\n",
                    ItemCorpus, ItemN, (newLines - lines) * 1000, build * 1000,
                    (newLines - lines) / build);
}

// Registers the rows when the program starts, before main registers its
// own, and the table to print at exit.
const bool registered = [] {
    const auto add = [](const std::string &name, auto function, auto... arguments) {
        benchmark::RegisterBenchmark(name.c_str(), function, name, arguments...)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    };
    for (const char *corpus : books) {
        add(bookRow(corpus, "cli-500000"), benchmarkCli, corpus, 20, chars(BookLength));
        add(bookRow(corpus, "window-go"), benchmarkWindowGo, corpus, 20);
    }
    for (const Stream &stream : streams) {
        add(streamRow(stream.corpus, stream.n, cliShort), benchmarkCli, stream.corpus, stream.n,
            chars(ShortStreamLength));
        add(streamRow(stream.corpus, stream.n, cliLong), benchmarkCli, stream.corpus, stream.n,
            chars(StreamLength));
        add(streamRow(stream.corpus, stream.n, generateLong), benchmarkGenerateText, stream.corpus,
            stream.n);
    }
    // Items beside the plain walk, interleaved by the benchmark's repetitions.
    for (const ItemRow &row : itemRows)
        add(itemRow(row.name), benchmarkCli, ItemCorpus, ItemN, row.arguments);
    for (const WordRow &row : wordRows)
        add(wordRow(row.name), benchmarkCli, WordCorpus, row.n, row.arguments);
    add(coresRow("one"), benchmarkCliOn, CoresCorpus, CoresN, chars(ShortStreamLength),
        Processors::One);
    add(coresRow("all"), benchmarkCliOn, CoresCorpus, CoresN, chars(ShortStreamLength),
        Processors::All);
    // Made before the handler is registered, so destroyed after it ran.
    figures();
    std::atexit(printTable);
    return true;
}();

} // namespace
