// SPDX-License-Identifier: MIT
// Times the Go run and its phases, the model against the plain reference,
// on the sample text and on the texts that make-texts.sh assembles, and
// prints a table of the ratios at the end.
#include "mainwindow.h"
#include "peakmemory.h"
#include "referencemodel.h"
#include "sequencetable.h"
#include "textgenerator.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int Target = 500000;
constexpr unsigned int Seed = 12345;

struct Corpus
{
    QString name;
    QString text;
};

QVector<Corpus> loadCorpora()
{
    QVector<Corpus> corpora;
    {
        MainWindow window;
        corpora.append({QStringLiteral("sample"),
                        window.findChild<QPlainTextEdit *>(QStringLiteral("m_inTextEdit"))
                                ->toPlainText()});
    }
    const QString dataDir =
            qEnvironmentVariable("NATTERLY_BENCH_DATA", QStringLiteral(NATTERLY_BENCH_DATA));
    for (const char *name : {"english-100k", "english-1m", "english-5m", "chinese"}) {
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
    if (variant == Variant::Model)
        return buildSequenceTable(text, n);
    SequenceTable table;
    Reference::buildTable(table, text, n);
    return table;
}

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
    SequenceTable table = buildSequenceTable(corpus.text, n);
    for (auto _ : state) {
        std::srand(Seed);
        const QString output = variant == Variant::Model
                ? generateText(table, corpus.text, n, Target)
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
    window.findChild<QPlainTextEdit *>(QStringLiteral("m_outTextEdit"))
            ->setPlainText(Reference::generate(table, text, n, target));
    QGuiApplication::restoreOverrideCursor();
}

void benchmarkGoRun(benchmark::State &state, const Corpus &corpus, int n, Variant variant)
{
    MainWindow window;
    window.findChild<QPlainTextEdit *>(QStringLiteral("m_inTextEdit"))->setPlainText(corpus.text);
    window.findChild<QSpinBox *>(QStringLiteral("m_spinBox"))->setValue(n);
    window.findChild<QSpinBox *>(QStringLiteral("m_lengthSpinBox"))->setValue(Target);
    auto *go = window.findChild<QPushButton *>(QStringLiteral("m_goButton"));
    SequenceTable referenceTable;

    double peakMegabytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::srand(Seed);
        PeakMemory peak;
        peak.start();
        state.ResumeTiming();

        if (variant == Variant::Model)
            go->click();
        else
            referenceGoRun(window, referenceTable);

        state.PauseTiming();
        peakMegabytes = qMax(peakMegabytes, peak.megabytesAboveStart());
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peakMegabytes;
}

using Phase = void (*)(benchmark::State &, const Corpus &, int, Variant);

struct Result
{
    double milliseconds = 0;
    double peakMegabytes = 0;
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
            Result result;
            result.milliseconds = run.GetAdjustedRealTime()
                    * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond)
                    / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto peak = run.counters.find("peak_MB");
            if (peak != run.counters.end())
                result.peakMegabytes = peak->second;
            const QString name = QString::fromStdString(run.benchmark_name());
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
        if (!name.endsWith(QLatin1String("/model")))
            continue;
        QString referenceName = name;
        referenceName.replace(referenceName.size() - 5, 5, QStringLiteral("reference"));
        if (!results.contains(referenceName))
            continue;
        const Result model = results.value(name);
        const Result reference = results.value(referenceName);
        const QStringList parts = name.split(QLatin1Char('/'));
        QString peaks = QStringLiteral("| |");
        if (parts.at(0) == QLatin1String("go"))
            peaks = QString::asprintf("| %.1f | %.1f |", model.peakMegabytes,
                                      reference.peakMegabytes);
        std::printf("| %s | %s | %s | %.1f | %.1f | %.1fx %s\n", qPrintable(parts.at(0)),
                    qPrintable(parts.at(1)), qPrintable(parts.at(2).mid(1)), model.milliseconds,
                    reference.milliseconds, reference.milliseconds / model.milliseconds,
                    qPrintable(peaks));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);

    static const QVector<Corpus> corpora = loadCorpora();
    const QVector<QPair<const char *, Phase>> phases{{"build", benchmarkBuild},
                                                     {"statistics", benchmarkStatistics},
                                                     {"generate", benchmarkGenerate},
                                                     {"go", benchmarkGoRun}};
    for (const auto &phase : phases) {
        for (const Corpus &corpus : corpora) {
            for (int n : {1, 5, 20}) {
                for (Variant variant : {Variant::Model, Variant::Reference}) {
                    const std::string name = std::string(phase.first) + '/'
                            + corpus.name.toStdString() + "/N" + std::to_string(n) + '/'
                            + variantName(variant);
                    benchmark::RegisterBenchmark(name.c_str(), phase.second, std::cref(corpus), n,
                                                 variant)
                            ->Unit(benchmark::kMillisecond);
                }
            }
        }
    }

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
