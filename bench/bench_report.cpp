// The PDF report of a 600-month comparison (preset Pessimistic against the
// user-defined start) with a 1000-run uncertainty analysis (every parameter
// within 10 %) and a tornado of the GDP present value, all made beforehand:
// the report lays out finished content.
// The baseline, in the same run: the ten band charts alone drawn onto a PDF of
// five pages, the drawing every report holds; the ratio says what the report's
// runs, tables and layout add. The counter "bytes" is the document's size.
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>

#include "model/ranges.h"
#include "charts/catalogue.h"
#include "charts/qpaintercanvas.h"
#include "charts/report.h"
#include "cli/reproduce.h"
#include "chart_bench.h"

namespace {

struct TReportWorkload {
    TReportContent Input;
};

const TReportWorkload& Workload()
{
    static const TReportWorkload workload = [] {
        TReportWorkload w;
        const TModelWorkspace& ws = CompareRun();
        w.Input.ScenarioName = QStringLiteral("Сценарий 1");
        w.Input.Date = QDate(2026, 12, 16);
        w.Input.Version = QStringLiteral("bench");
        w.Input.Workspace = &ws;
        w.Input.Preset = TPreset::Pessimistic;
        w.Input.Runs = ReportRunRows(TPreset::Pessimistic, ws.ScenarioParams, ws.UserParams);
        RunComparison(ws, w.Input.Runs);
        const QString data = QStringLiteral(VELMORA_SOURCE_DIR "/data/");
        w.Input.DataFiles = {data + QStringLiteral("HIV_NonDrugUsers.txt"), data + QStringLiteral("HIV_DrugUsers.txt")};
        TEnsembleSettings ensemble;
        ensemble.Sampling.Ranges = RangesAroundParams(ws.UserParams, 10);
        ensemble.Sampling.RunCount = 1000;
        w.Input.Uncertainty = TReportUncertainty{ensemble.Sampling, RunEnsemble(ws, ws.UserParams, ensemble)};
        TSensitivitySettings sensitivity;
        sensitivity.Ranges = RangesAroundParams(ws.UserParams, 10);
        w.Input.Tornado = TReportTornado{RunSensitivity(ws, ws.UserParams, sensitivity)};
        w.Input.ReproduceLines = ReportReproduceLines(w.Input);
        return w;
    }();
    return workload;
}

void BM_ReportWithAnalyses(benchmark::State& state)
{
    const TReportContent& input = Workload().Input;
    std::size_t bytes = 0;
    int pages = 0;
    for (auto _ : state) {
        const TReportResult report = MakeReportPdf(input);
        if (report.Pdf.isEmpty())
            state.SkipWithError(report.Error.toStdString().c_str());
        bytes = static_cast<std::size_t>(report.Pdf.size());
        pages = report.Pages;
        benchmark::DoNotOptimize(report.Pdf.constData());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ReportWithAnalyses)->Unit(benchmark::kMillisecond);

void BM_BandChartsPdfBaseline(benchmark::State& state)
{
    const TReportContent& input = Workload().Input;
    const TEnsembleStatistics& bands = *input.Uncertainty->Result.Statistics;
    std::size_t bytes = 0;
    for (auto _ : state) {
        QByteArray pdfBytes;
        QBuffer buffer(&pdfBytes);
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter pdf(&buffer);
            pdf.setResolution(96);
            pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
            QPainter painter(&pdf);
            for (int n = 1; n <= ChartCount; ++n) {
                if (n > 1 && n % 2 == 1)
                    pdf.newPage();
                painter.save();
                painter.translate(57, 80 + (n % 2 == 0) * 300);
                TCanvasState state;
                state.FontName = QStringLiteral("Tahoma");
                TQPainterCanvas canvas(painter, state);
                const TChartBox box{canvas, 334, 290, 334, 290};
                PaintBandChart(n, box, *input.Workspace, true, bands.Charts[static_cast<std::size_t>(n - 1)]);
                painter.restore();
            }
        }
        bytes = static_cast<std::size_t>(pdfBytes.size());
        benchmark::DoNotOptimize(pdfBytes.constData());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BandChartsPdfBaseline)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunChartBenchmarks(argc, argv); }
