// Importing observations: a 10,000-row CSV file and a workbook of 10 sheets
// of 1,000 rows each, from the file to the observations. The yardstick is
// reading the same file's bytes in the same process.
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>

#include "analysis_bench.h"
#include "platform/observationfile.h"
#include "scenario/observationworkbook.h"

namespace {

// 10,000 distinct observations: months from January 1950, every group and indicator.
std::vector<TObservation> Rows()
{
    std::vector<TObservation> rows;
    for (int r = 0; r < 10'000; ++r) {
        TObservation o;
        // Each group of 12 rows shares one month (r / 12), and within a group the pair (r % 3, (r
        // / 3) % 4) takes 12 different values, so no two rows repeat. For example, r = 25 is March
        // 1950, group 1, indicator 0.
        o.Period.First = o.Period.Last = CalendarMonth(1950, 1) + r / 12;
        o.Group = ObservedGroups[r % 3];
        o.Indicator = ObservedIndicators[(r / 3) % 4];
        o.Value = 1000.5 + r;
        // Every tenth row has bounds 100 either side of its value: row 0 gets 900.5 to 1100.5.
        if (r % 10 == 0) {
            o.Low = o.Value - 100;
            o.High = o.Value + 100;
        }
        o.Source = "register";
        rows.push_back(o);
    }
    return rows;
}

// Writes the bytes to a file in the temp directory. If the file cannot be opened or written, it
// reports this on stderr and still returns the path.
QString Written(const char* name, const std::string& bytes)
{
    const QString path = QString::fromStdString((std::filesystem::temp_directory_path() / name).string());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), static_cast<qint64>(bytes.size())) < 0)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return path;
}

const QString& CsvFile()
{
    // The static means the file is written once, on first use, and then shared by both CSV
    // benchmarks and by main's removal.
    static const QString path = Written("velmora-bench-observations.csv", WriteObservationsCsv(Rows()));
    return path;
}

const QString& WorkbookFile()
{
    static const QString path = [] {
        std::string bytes, error;
        // With 1000 as the last argument, the 10,000 rows fill the 10 sheets of 1,000 rows that
        // the header describes.
        if (!ObservationsWorkbook(Rows(), bytes, error, 1000))
            std::fprintf(stderr, "no workbook: %s\n", error.c_str());
        return Written("velmora-bench-observations.xlsx", bytes);
    }();
    return path;
}

// The yardstick measures only opening the file and reading all its bytes.
void ReadBytes(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot open");
        benchmark::DoNotOptimize(file.readAll());
    }
}

void Import(benchmark::State& state, const QString& path)
{
    std::size_t count = 0;
    for (auto _ : state) {
        // A fresh set each iteration keeps the observations from piling up, so the counter shows
        // one import's count.
        TObservationSet set;
        ReadObservationFile(path, set);
        count = set.Observations.size();
    }
    state.counters["observations"] = static_cast<double>(count);
}

void BM_CsvBytes(benchmark::State& state) { ReadBytes(state, CsvFile()); }
void BM_CsvImport(benchmark::State& state) { Import(state, CsvFile()); }
void BM_WorkbookBytes(benchmark::State& state) { ReadBytes(state, WorkbookFile()); }
void BM_WorkbookImport(benchmark::State& state) { Import(state, WorkbookFile()); }
BENCHMARK(BM_CsvBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkbookBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkbookImport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ::benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    ::benchmark::RunSpecifiedBenchmarks(&reporter);
    ::benchmark::Shutdown();
    for (const auto& [what, bytes, import] :
         {std::tuple{"10,000-row CSV", "BM_CsvBytes", "BM_CsvImport"},
          std::tuple{"10-sheet workbook", "BM_WorkbookBytes", "BM_WorkbookImport"}}) {
        // The import time is printed only when the bytes benchmark's reported time is above zero,
        // which also keeps the ratio from dividing by zero.
        const double base = reporter.Time(bytes), time = reporter.Time(import);
        if (base > 0)
            std::printf("%s: import %.1f ms (goal below 500 ms), %.0f times reading its bytes (%.3f ms)\n", what, time,
                        time / base, base);
    }
    // Calling CsvFile and WorkbookFile here writes the files first if no benchmark has already
    // done so.
    std::remove(CsvFile().toStdString().c_str());
    std::remove(WorkbookFile().toStdString().c_str());
    return 0;
}
