// SPDX-License-Identifier: MIT
// The command line against the window, in the same run: the whole
// natterly-cli process on a book beside the window's Go on the same text;
// its peak memory for a long stream against a short one; and its speed on
// a long stream against generateText, the window's walk, of the same count.
// The rows register themselves; a table of the ratios is printed at exit.
#include "mainwindow.h"
#include "sequenceruns.h"
#include "sequencetable.h"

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
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int BookLength = 500000;
constexpr qint64 StreamLength = 100000000;
constexpr qint64 ShortStreamLength = 1000;
constexpr unsigned int Seed = 12345;

using Clock = std::chrono::steady_clock;

// Every measurement by row, for the table at exit.
struct Figures
{
    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, std::vector<double>> peakMegabytes;
};

Figures &figures()
{
    static Figures collected;
    return collected;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString dataPath(const char *corpus)
{
    const QString dataDir =
            qEnvironmentVariable("NATTERLY_BENCH_DATA", QStringLiteral(NATTERLY_BENCH_DATA));
    return dataDir + QLatin1Char('/') + QLatin1String(corpus) + QLatin1String(".txt");
}

const QString &corpusText(const char *corpus)
{
    static std::map<std::string, QString> texts;
    QString &text = texts[corpus];
    if (text.isNull()) {
        QFile file(dataPath(corpus));
        text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("");
    }
    return text;
}

struct ProcessRun
{
    bool ok = false;
    double seconds = 0;
    double peakMegabytes = 0;
};

// The real program from start to end, its output thrown away: the time
// and its peak resident memory, which peaklauncher reports.
ProcessRun runCli(const QString &input, int n, qint64 count)
{
    const std::string launcher = NATTERLY_PEAK_LAUNCHER;
    const std::string program = NATTERLY_CLI;
    const std::string path = QFile::encodeName(input).toStdString();
    const std::string sequenceLength = std::to_string(n);
    const std::string chars = std::to_string(count);
    const std::string seed = std::to_string(Seed);
    const std::string options[] = {"-n", "-c", "--seed"};
    std::vector<char *> arguments;
    for (const std::string *argument : {&launcher, &program, &options[0], &sequenceLength,
                                        &options[1], &chars, &options[2], &seed, &path})
        arguments.push_back(const_cast<char *>(argument->c_str()));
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
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const int spawned =
            posix_spawn(&child, launcher.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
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

void benchmarkCli(benchmark::State &state, const std::string &row, const char *corpus, int n,
                  qint64 count)
{
    if (corpusText(corpus).isEmpty()) {
        state.SkipWithError("no text: run bench/make-texts.sh");
        return;
    }
    for (auto _ : state) {
        const ProcessRun run = runCli(dataPath(corpus), n, count);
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

// The window's Go, as the benchmark's go/ rows run it: a click on a real,
// shown window holding the text, N and the largest output length.
void benchmarkWindowGo(benchmark::State &state, const std::string &row, const char *corpus, int n)
{
    const QString &text = corpusText(corpus);
    if (text.isEmpty()) {
        state.SkipWithError("no text: run bench/make-texts.sh");
        return;
    }
    MainWindow window;
    window.findChild<QPlainTextEdit *>(QStringLiteral("m_inTextEdit"))->setPlainText(text);
    window.findChild<QSpinBox *>(QStringLiteral("m_spinBox"))->setValue(n);
    window.findChild<QSpinBox *>(QStringLiteral("m_lengthSpinBox"))->setValue(BookLength);
    window.show();
    QCoreApplication::processEvents();
    auto *button = window.findChild<QPushButton *>(QStringLiteral("m_goButton"));
    for (auto _ : state) {
        std::srand(Seed);
        const Clock::time_point start = Clock::now();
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
    runs.fillTable(table);
    for (auto _ : state) {
        std::srand(Seed);
        const Clock::time_point start = Clock::now();
        const QString output = runs.generateText(table, int(StreamLength));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(output.constData());
        state.SetIterationTime(seconds);
        figures().seconds[row].push_back(seconds);
    }
}

std::string bookRow(const char *corpus, const char *what)
{
    return std::string("cli/book/") + corpus + "/N20/" + what;
}

std::string streamRow(const char *corpus, int n, const std::string &what)
{
    return std::string("cli/stream/") + corpus + "/N" + std::to_string(n) + '/' + what;
}

const std::string cliShort = "cli-" + std::to_string(ShortStreamLength);
const std::string cliLong = "cli-" + std::to_string(StreamLength);
const std::string generateLong = "generateText-" + std::to_string(StreamLength);

struct Stream
{
    const char *corpus;
    int n;
    double leastSpeedUp;
};
const Stream streams[] = {{"english-5m", 20, 5.0}, {"english-1m", 5, 1.2}};
const char *const books[] = {"english-5m", "joined-13m"};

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
        add(bookRow(corpus, "cli-500000"), benchmarkCli, corpus, 20, qint64(BookLength));
        add(bookRow(corpus, "window-go"), benchmarkWindowGo, corpus, 20);
    }
    for (const Stream &stream : streams) {
        add(streamRow(stream.corpus, stream.n, cliShort), benchmarkCli, stream.corpus, stream.n,
            ShortStreamLength);
        add(streamRow(stream.corpus, stream.n, cliLong), benchmarkCli, stream.corpus, stream.n,
            StreamLength);
        add(streamRow(stream.corpus, stream.n, generateLong), benchmarkGenerateText, stream.corpus,
            stream.n);
    }
    // Made before the handler is registered, so destroyed after it ran.
    figures();
    std::atexit(printTable);
    return true;
}();

} // namespace
