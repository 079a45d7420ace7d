// SPDX-License-Identifier: MIT
// Times the Go run and its phases, the model against the plain reference,
// on the sample text and on the texts that make-texts.sh assembles, and
// the floor of each Go run: the least work its table, output and draws
// need, and what the event loop still does after a Go run's slot returns.
// Prints tables of the ratios at the end.
#include "finalrecords.h"
#include "finishlayout.h"
#include "gomemory.h"
#include "gowindow.h"
#include "mainwindow.h"
#include "memory/heapsettings.h"
#include "peakmemory.h"
#include "referencemodel.h"
#include "table/sequencetable.h"
#include "threads/parallel.h"
#include "walk/sequenceruns.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int Target = 500000;
constexpr unsigned int Seed = 12345;

// The floor is measured with glibc's own settings. Where this process runs
// with the front ends' (HeapSettings::forFrontEnd()), which no call can
// take back, each floor row runs in a child of the benchmark that keeps
// the defaults, told so by this variable; it also names the one corpus
// the child loads.
constexpr char DefaultHeapVariable[] = "NATTERLY_BENCH_DEFAULT_HEAP";
bool frontEndHeap = false;

// The thread counts of the Go and counting rows; 0 for all of
// Parallel::threads(), as the front ends run.
const int ThreadCounts[] = {1, 2, 4, 0};

std::string threadsName(int threads)
{
    return threads == 0 ? std::string("all") : 't' + std::to_string(threads);
}

// Parallel::ThreadCount for a count of ThreadCounts.
class Threads
{
public:
    explicit Threads(int threads)
    {
        if (threads > 0)
            m_scope = std::make_unique<Parallel::ThreadCount>(threads);
    }

private:
    std::unique_ptr<Parallel::ThreadCount> m_scope;
};

struct Corpus
{
    QString name;
    QString text;
};

QVector<Corpus> loadCorpora()
{
    QVector<Corpus> corpora;
    const QString only = qEnvironmentVariable(DefaultHeapVariable);
    if (only.isEmpty() || only == QLatin1String("sample")) {
        MainWindow window;
        corpora.append({QStringLiteral("sample"),
                        window.findChild<QPlainTextEdit *>(QStringLiteral("m_inTextEdit"))
                                ->toPlainText()});
    }
    const QString dataDir =
            qEnvironmentVariable("NATTERLY_BENCH_DATA", QStringLiteral(NATTERLY_BENCH_DATA));
    for (const char *name : {"english-100k", "english-1m", "english-5m", "german-1m", "chinese-1m",
                             "chinese", "joined-13m", "dna-20k", "hex-20k", "abracadabra"}) {
        if (!only.isEmpty() && only != QLatin1String(name))
            continue;
        QFile file(dataDir + QLatin1Char('/') + QLatin1String(name) + QLatin1String(".txt"));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "skipping %s: run bench/make-texts.sh %s\n", name,
                         qPrintable(dataDir));
            continue;
        }
        corpora.append({QLatin1String(name), QString::fromUtf8(file.readAll())});
    }
    return corpora;
}

enum class Variant { Model, Reference };

const char *variantName(Variant variant)
{
    return variant == Variant::Model ? "model" : "reference";
}

SequenceTable buildWith(Variant variant, const QString &text, int n)
{
    SequenceTable table;
    if (variant == Variant::Model)
        SequenceRuns(text, n).fillTable(table);
    else
        Reference::buildTable(table, text, n);
    return table;
}

// The model's build is the counting of the runs and the fill of the table.
void benchmarkBuild(benchmark::State &state, const Corpus &corpus, int n, Variant variant)
{
    for (auto _ : state) {
        SequenceTable table = buildWith(variant, corpus.text, n);
        benchmark::DoNotOptimize(table);
        state.PauseTiming();
        table = SequenceTable(); // freeing is not part of the build
        state.ResumeTiming();
    }
}

void benchmarkStatistics(benchmark::State &state, const Corpus &corpus, int n, Variant variant)
{
    const SequenceTable table = buildSequenceTable(corpus.text, n);
    for (auto _ : state) {
        const QString line = variant == Variant::Model
                ? statisticsLine(table, corpus.text.size(), n)
                : Reference::statisticsLine(table, corpus.text.size(), n);
        benchmark::DoNotOptimize(line);
    }
}

void benchmarkGenerate(benchmark::State &state, const Corpus &corpus, int n, Variant variant)
{
    SequenceRuns runs(corpus.text, n);
    SequenceTable table;
    runs.fillTable(table);
    for (auto _ : state) {
        std::srand(Seed);
        const QString output = variant == Variant::Model
                ? runs.generateText(table, Target)
                : Reference::generate(table, corpus.text, n, Target);
        benchmark::DoNotOptimize(output);
    }
}

// The reference's Go run, on the controls of a real window: the same frame
// as the slot, with the plain loops inside.
void referenceGoRun(QWidget &window, SequenceTable &table)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    table.clear();
    const QString text =
            window.findChild<QPlainTextEdit *>(QStringLiteral("m_inTextEdit"))->toPlainText();
    const int n = window.findChild<QSpinBox *>(QStringLiteral("m_spinBox"))->value();
    Reference::buildTable(table, text, n);
    window.findChild<QLabel *>(QStringLiteral("m_label"))
            ->setText(Reference::statisticsLine(table, text.size(), n));
    const int target = window.findChild<QSpinBox *>(QStringLiteral("m_lengthSpinBox"))->value();
    auto *output = window.findChild<QPlainTextEdit *>(QStringLiteral("m_outTextEdit"));
    output->setPlainText(Reference::generate(table, text, n, target));
    finishLayout(output);
    QGuiApplication::restoreOverrideCursor();
}

// A window with the corpus, N and the largest output length set.
class CorpusWindow : public GoWindow
{
public:
    CorpusWindow(const Corpus &corpus, int n)
        : GoWindow(corpus.text, n, Target)
    {
    }
};

// The Go run as a user sees it: a click on a real window, until the slot
// returns, with threads workers. The peak is the growth of a first run,
// from an empty table; the timed runs are second presses, each of which
// also releases the table of the run before. After each click, untimed, the
// event loop turns as a user's would: the longest it took over all clicks,
// the first included (an empty output pane before it), is the after-slot
// time.
void benchmarkGoRun(benchmark::State &state, const Corpus &corpus, int n, Variant variant,
                    int threads)
{
    const Threads workers(threads);
    CorpusWindow go(corpus, n);
    auto *button = go.child<QPushButton>("m_goButton");
    SequenceTable referenceTable;
    const auto run = [&] {
        if (variant == Variant::Model)
            button->click();
        else
            referenceGoRun(go.window, referenceTable);
    };
    double afterMilliseconds = 0;
    const auto afterSlot = [&] {
        QElapsedTimer timer;
        timer.start();
        GoWindow::turnEventLoop();
        afterMilliseconds = std::max(afterMilliseconds, double(timer.nsecsElapsed()) / 1e6);
    };

    if (variant == Variant::Model) {
        // What the run itself works out before it builds.
        const SequenceRuns runs(corpus.text, n);
        state.counters["estimate_MB"] =
                double(GoMemory::peak(MemoryNeed::countsOf(runs), corpus.text.size(),
                                      int(corpus.text.count(QLatin1Char('\n'))) + 1, n, Target)
                               .resident)
                / (1024.0 * 1024.0);
    }

    std::srand(Seed);
    PeakMemory peak;
    peak.start();
    run();
    state.counters["peak_MB"] = peak.megabytesAboveStart();
    afterSlot();

    for (auto _ : state) {
        state.PauseTiming();
        std::srand(Seed);
        state.ResumeTiming();
        run();
        state.PauseTiming();
        afterSlot();
        state.ResumeTiming();
    }
    state.counters["after_ms"] = afterMilliseconds;
}

// One click in a fresh window, the window made and shown untimed: a first
// Go, which has no table to release.
void benchmarkFirstGo(benchmark::State &state, const Corpus &corpus, int n)
{
    double peakMegabytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<CorpusWindow> go(std::in_place, corpus, n);
        auto *button = go->child<QPushButton>("m_goButton");
        std::srand(Seed);
        PeakMemory peak;
        peak.start();
        state.ResumeTiming();
        button->click();
        state.PauseTiming();
        peakMegabytes = std::max(peakMegabytes, peak.megabytesAboveStart());
        go.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peakMegabytes;
}

// Counting the runs and ordering them into records, with threads workers:
// the build's part that does not touch the table. Freeing is untimed.
void benchmarkRuns(benchmark::State &state, const Corpus &corpus, int n, int threads,
                   SequenceRuns::StepOrder order)
{
    const Threads workers(threads);
    PeakMemory peak;
    peak.start();
    {
        const SequenceRuns runs(corpus.text, n, order);
        benchmark::DoNotOptimize(runs.recordCount());
    }
    state.counters["peak_MB"] = peak.megabytesAboveStart();
    for (auto _ : state) {
        std::optional<SequenceRuns> runs(std::in_place, corpus.text, n, order);
        benchmark::DoNotOptimize(runs->recordCount());
        state.PauseTiming();
        runs.reset();
        state.ResumeTiming();
    }
}

// The model's fill of an empty table from runs already counted and
// ordered; releasing the table is untimed. The peak is the table's own.
void benchmarkFill(benchmark::State &state, const Corpus &corpus, int n)
{
    SequenceRuns runs(corpus.text, n);
    std::optional<SequenceTable> table(std::in_place);
    PeakMemory peak;
    peak.start();
    runs.fillTable(*table);
    state.counters["peak_MB"] = peak.megabytesAboveStart();
    for (auto _ : state) {
        state.PauseTiming();
        table.emplace();
        state.ResumeTiming();
        runs.fillTable(*table);
    }
}

// The least any Go run on this text must do, with glibc's default
// settings: fill the table from its final records the cheapest way and
// destroy the previous one, show the output in a real window, laid out as
// the slot leaves it, and take the draws. The peak is a first fill's
// growth: the table's own size, with the shown output.
void benchmarkFloor(benchmark::State &state, const Corpus &corpus, int n)
{
    QString output;
    {
        CorpusWindow first(corpus, n);
        std::srand(Seed);
        first.child<QPushButton>("m_goButton")->click();
        output = first.child<QPlainTextEdit>("m_outTextEdit")->toPlainText();
    }
    const FinalRecords records(buildSequenceTable(corpus.text, n), corpus.text, n);
    CorpusWindow go(corpus, n);
    auto *outputPane = go.child<QPlainTextEdit>("m_outTextEdit");

    SequenceTable table;
    const auto run = [&] {
        table = SequenceTable();
        records.fill(table, corpus.text, n);
        benchmark::DoNotOptimize(showAndDraw(outputPane, output, Target));
    };

    // This window's own table is empty: Go was never pressed in it.
    PeakMemory peak;
    peak.start();
    run();
    state.counters["peak_MB"] = peak.megabytesAboveStart();

    for (auto _ : state)
        run();
}

// The floor row in a child with the default heap: one child a repetition,
// its mean time per iteration taken as this row's.
void benchmarkFloorInChild(benchmark::State &state, const Corpus &corpus, int n)
{
    const QString name = QStringLiteral("floor/%1/N%2").arg(corpus.name).arg(n);
    for (auto _ : state) {
        // The JSON goes to a file: the command line's table follows on
        // standard output at exit.
        QTemporaryFile out;
        if (!out.open()) {
            state.SkipWithError("no file for the floor's child");
            return;
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(DefaultHeapVariable), corpus.name);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--benchmark_filter=^%1$").arg(name),
                     QStringLiteral("--benchmark_out=") + out.fileName(),
                     QStringLiteral("--benchmark_out_format=json")});
        child.waitForFinished(-1);
        const QJsonArray rows = QJsonDocument::fromJson(out.readAll())
                                        .object()
                                        .value(QLatin1String("benchmarks"))
                                        .toArray();
        if (rows.isEmpty()) {
            state.SkipWithError("the floor's child reported nothing");
            return;
        }
        const QJsonObject row = rows.first().toObject();
        // The child's rows are in milliseconds.
        state.SetIterationTime(row.value(QLatin1String("real_time")).toDouble() / 1000.0);
        state.counters["peak_MB"] = row.value(QLatin1String("peak_MB")).toDouble();
    }
}

struct Result
{
    double milliseconds = 0;
    double peakMegabytes = 0;
    double estimateMegabytes = 0;
    double afterMilliseconds = 0; // Go runs only
};

// Collects every run by name, so that the ratios can be printed after the
// usual console output.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // With --benchmark_repetitions the median stands for the row.
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median")
                continue;
            Result result;
            result.milliseconds = run.GetAdjustedRealTime()
                    * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond)
                    / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto peak = run.counters.find("peak_MB");
            if (peak != run.counters.end())
                result.peakMegabytes = peak->second;
            const auto estimate = run.counters.find("estimate_MB");
            if (estimate != run.counters.end())
                result.estimateMegabytes = estimate->second;
            const auto after = run.counters.find("after_ms");
            if (after != run.counters.end())
                result.afterMilliseconds = after->second;
            QString name = QString::fromStdString(run.run_name.str());
            name.remove(QLatin1String("/iterations:1")).remove(QLatin1String("/manual_time"));
            if (!results.contains(name))
                order.append(name);
            results[name] = result;
        }
    }

    QMap<QString, Result> results;
    QStringList order; // as run
};

void printRatios(const CollectingReporter &reporter)
{
    const QMap<QString, Result> &results = reporter.results;
    std::printf("\n| phase | input | N | model ms | reference ms | ratio | model peak MB | "
                "reference peak MB |\n");
    std::printf("|---|---|---|---:|---:|---:|---:|---:|\n");
    for (const QString &name : reporter.order) {
        if (!name.endsWith(QLatin1String("/reference")))
            continue;
        const QStringList parts = name.split(QLatin1Char('/'));
        const bool isGo = parts.at(0) == QLatin1String("go");
        // The Go as the window runs it, on every thread.
        QString modelName = name;
        modelName.chop(9);
        modelName += isGo ? QStringLiteral("all") : QStringLiteral("model");
        if (!results.contains(modelName))
            continue;
        const Result model = results.value(modelName);
        const Result reference = results.value(name);
        QString peaks = QStringLiteral("| |");
        if (isGo)
            peaks = QString::asprintf("| %.1f | %.1f |", model.peakMegabytes,
                                      reference.peakMegabytes);
        std::printf("| %s | %s | %s | %.1f | %.1f | %.1fx %s\n", qPrintable(parts.at(0)),
                    qPrintable(parts.at(1)), qPrintable(parts.at(2).mid(1)), model.milliseconds,
                    reference.milliseconds, reference.milliseconds / model.milliseconds,
                    qPrintable(peaks));
    }
}

// Each Go row (a second press) beside its floor and, for every thread
// count, the counting and ordering alone; a first Go in a fresh window
// beside the second; the event loop's time after the slot: the bound is
// 60 ms or 15 % of the whole Go (slot and after), whichever is larger.
void printFloorTable(const CollectingReporter &reporter)
{
    const QMap<QString, Result> &results = reporter.results;
    std::printf("\n| input | N | threads | Go ms | floor ms | Go/floor | first Go ms | "
                "counting and ordering ms | Go peak MB | counting peak MB | floor peak MB | "
                "estimate MB | estimate/peak | after slot ms | after/whole Go |\n");
    std::printf("|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    const auto cell = [&](const QString &name, double Result::*field) {
        return results.contains(name) ? QString::number(results.value(name).*field, 'f', 1)
                                      : QStringLiteral("–");
    };
    for (const QString &name : reporter.order) {
        const QStringList parts = name.split(QLatin1Char('/'));
        if (parts.size() != 4 || parts.at(0) != QLatin1String("go")
            || parts.at(3) == QLatin1String("reference"))
            continue;
        const QString where = parts.at(1) + QLatin1Char('/') + parts.at(2);
        const QString floorName = QStringLiteral("floor/") + where;
        const QString runsName = QStringLiteral("runs/") + where + QLatin1Char('/') + parts.at(3);
        const QString firstName =
                QStringLiteral("first-go/") + where + QLatin1Char('/') + parts.at(3);
        const Result go = results.value(name);
        const QString ratio = results.contains(floorName)
                ? QString::number(go.milliseconds / results.value(floorName).milliseconds, 'f', 2)
                : QStringLiteral("–");
        std::printf("| %s | %s | %s | %.1f | %s | %s | %s | %s | %.1f | %s | %s | %.1f | %.2f | "
                    "%.1f | %.0f %% |\n",
                    qPrintable(parts.at(1)), qPrintable(parts.at(2).mid(1)),
                    qPrintable(parts.at(3)), go.milliseconds,
                    qPrintable(cell(floorName, &Result::milliseconds)), qPrintable(ratio),
                    qPrintable(cell(firstName, &Result::milliseconds)),
                    qPrintable(cell(runsName, &Result::milliseconds)), go.peakMegabytes,
                    qPrintable(cell(runsName, &Result::peakMegabytes)),
                    qPrintable(cell(floorName, &Result::peakMegabytes)), go.estimateMegabytes,
                    go.estimateMegabytes / go.peakMegabytes, go.afterMilliseconds,
                    100 * go.afterMilliseconds / (go.milliseconds + go.afterMilliseconds));
    }
}

// The builds, the window's and natterly-cli's, on each count of threads
// against one.
void printThreadTable(const CollectingReporter &reporter)
{
    const QMap<QString, Result> &results = reporter.results;
    std::printf("\n| build | input | N | 1 thread ms | 2 | 4 | all | 4 against 1 |\n"
                "|---|---|---:|---:|---:|---:|---:|---:|\n");
    for (const QString &name : reporter.order) {
        const QStringList parts = name.split(QLatin1Char('/'));
        if (parts.size() != 4 || parts.at(3) != QLatin1String("t1")
            || (parts.at(0) != QLatin1String("runs") && parts.at(0) != QLatin1String("cli-runs")))
            continue;
        QString prefix = name;
        prefix.chop(2);
        const auto milliseconds = [&](const char *threads) {
            return results.value(prefix + QLatin1String(threads)).milliseconds;
        };
        const double one = milliseconds("t1");
        const double four = milliseconds("t4");
        std::printf("| %s | %s | %s | %.1f | %.1f | %.1f | %.1f | %s |\n",
                    parts.at(0) == QLatin1String("runs") ? "window" : "natterly-cli",
                    qPrintable(parts.at(1)), qPrintable(parts.at(2).mid(1)), one,
                    milliseconds("t2"), four, milliseconds("all"),
                    four > 0 ? qPrintable(QString::asprintf("%.2fx", one / four)) : "–");
    }
}

// The sequence lengths each input is measured at. The texts without a line
// break make one unbreakable paragraph of output, slow to show: one N each.
QVector<int> lengthsFor(const QString &corpus)
{
    if (corpus == QLatin1String("abracadabra"))
        return {2};
    if (corpus == QLatin1String("dna-20k"))
        return {5};
    if (corpus == QLatin1String("hex-20k"))
        return {3};
    return {1, 5, 20};
}

// The reference takes minutes on the joined text, and on the unbreakable
// outputs the showing dominates both alike.
bool referenceRuns(const QString &corpus)
{
    return corpus != QLatin1String("joined-13m") && corpus != QLatin1String("dna-20k")
            && corpus != QLatin1String("hex-20k") && corpus != QLatin1String("abracadabra");
}

// The rows of one input at one N, named phase/input/N<n>[/variant], so
// that --benchmark_filter picks them by name; a Go and its floor are
// timed close together on a shared machine.
void registerRows(const Corpus &corpus, int n)
{
    const std::string where = corpus.name.toStdString() + "/N" + std::to_string(n);
    // phase/where, then /variant where one is given.
    const auto add = [&where](const char *phase, const std::string &variant, auto &&function) {
        std::string name = phase;
        name += '/';
        name += where;
        if (!variant.empty()) {
            name += '/';
            name += variant;
        }
        return benchmark::RegisterBenchmark(name.c_str(), function)->Unit(benchmark::kMillisecond);
    };
    const bool reference = referenceRuns(corpus.name);
    for (Variant variant : {Variant::Model, Variant::Reference}) {
        if (variant == Variant::Reference && !reference)
            continue;
        const std::string name = variantName(variant);
        add("build", name, [&corpus, n, variant](benchmark::State &state) {
            benchmarkBuild(state, corpus, n, variant);
        });
        add("statistics", name, [&corpus, n, variant](benchmark::State &state) {
            benchmarkStatistics(state, corpus, n, variant);
        });
        add("generate", name, [&corpus, n, variant](benchmark::State &state) {
            benchmarkGenerate(state, corpus, n, variant);
        });
    }
    add("fill", std::string(),
        [&corpus, n](benchmark::State &state) { benchmarkFill(state, corpus, n); });
    for (int threads : ThreadCounts) {
        add("runs", threadsName(threads), [&corpus, n, threads](benchmark::State &state) {
            benchmarkRuns(state, corpus, n, threads, SequenceRuns::StepOrder::Key);
        });
    }
    // natterly-cli's build: counted and laid out in text order.
    for (int threads : ThreadCounts) {
        add("cli-runs", threadsName(threads), [&corpus, n, threads](benchmark::State &state) {
            benchmarkRuns(state, corpus, n, threads, SequenceRuns::StepOrder::Text);
        });
    }
    for (int threads : ThreadCounts) {
        add("go", threadsName(threads), [&corpus, n, threads](benchmark::State &state) {
            benchmarkGoRun(state, corpus, n, Variant::Model, threads);
        });
    }
    add("first-go", threadsName(0),
        [&corpus, n](benchmark::State &state) { benchmarkFirstGo(state, corpus, n); });
    if (reference) {
        add("go", variantName(Variant::Reference), [&corpus, n](benchmark::State &state) {
            benchmarkGoRun(state, corpus, n, Variant::Reference, 0);
        });
    }
    if (frontEndHeap) {
        add("floor", std::string(),
            [&corpus, n](benchmark::State &state) { benchmarkFloorInChild(state, corpus, n); })
                ->UseManualTime()
                ->Iterations(1);
    } else {
        add("floor", std::string(),
            [&corpus, n](benchmark::State &state) { benchmarkFloor(state, corpus, n); });
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // The Go rows run on the heap the front ends set; a floor's child keeps
    // glibc's own.
    const bool floorChild = !qEnvironmentVariableIsEmpty(DefaultHeapVariable);
    if (!floorChild) {
        HeapSettings::forFrontEnd();
        frontEndHeap = true;
    }
    useQuietOffscreenPlatform();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);

    static const QVector<Corpus> corpora = loadCorpora();
    // Input by input, so that a Go run and its floor are timed close together
    // on a shared machine.
    for (const Corpus &corpus : corpora) {
        for (int n : lengthsFor(corpus.name))
            registerRows(corpus, n);
    }

    if (floorChild) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    printFloorTable(reporter);
    printThreadTable(reporter);
    benchmark::Shutdown();
    return 0;
}
