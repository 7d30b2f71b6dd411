// The user-defined tab change at its heaviest: a 600-month period, six charts
// visible in the chart window at its start-up size. One iteration is the tab
// handler (period boxes, the preset run, the user run, RepaintCharts) and the
// event processing that paints the six charts its repaint request asked for.
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QTabBar>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/mdichild.h"
#include "charts/palette.h"
#include "model/modelrun.h"
#include "platform/seams.h"

namespace {

// 15 May 2002: the period starts in April 2002; March 2052 makes 600 months.
class TMay2002 final : public TDateSeam {
public:
    QDate Today() const override { return QDate(2002, 5, 15); }
};

// Counts the paint events of the charts, to show that each iteration paints them.
class TPaintCounter final : public QObject {
public:
    long Paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(watched, event);
    }
};

struct TSetting {
    TMay2002 date;
    TSeamReplacement<TDateSeam> dateInPlace{date};
    std::unique_ptr<TPaletteForm> palette;
    std::unique_ptr<TMDIChild> window;
    std::vector<QWidget*> charts; // the visible paint boxes
    TPaintCounter counter;

    TSetting()
    {
        palette = std::make_unique<TPaletteForm>(QStringLiteral(VELMORA_SOURCE_DIR "/data"));
        palette->show();
        window = std::make_unique<TMDIChild>(*palette);
        window->show();
        window->findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setEditText(QStringLiteral("March"));
        window->ComboBox1Exit();
        window->findChild<QComboBox*>(QStringLiteral("ComboBox2"))->setEditText(QStringLiteral("2052"));
        window->ComboBox2Exit();
        if (palette->Workspace().MonthCount != 600)
            std::abort();
        window->Button1Click(); // attaches the paint handlers
        window->findChild<QTabBar*>(QStringLiteral("TabControl1"))->setCurrentIndex(TMDIChild::UserTab);
        QCoreApplication::processEvents();
        for (int n = 1; n <= 10; ++n)
            if (auto* box = palette->findChild<QWidget*>(QStringLiteral("PaintBox%1").arg(n)); box && box->isVisible())
                charts.push_back(box);
        for (QWidget* chart : charts)
            chart->installEventFilter(&counter);
    }

    void Paint()
    {
        for (QWidget* chart : charts)
            chart->repaint();
    }
};

// Built in main, after the QApplication and gone before it.
TSetting* setting = nullptr;
TSetting& Setting() { return *setting; }

void BM_UserTabChange(benchmark::State& state)
{
    TSetting& s = Setting();
    const long before = s.counter.Paints;
    for (auto _ : state) {
        s.window->TabControl1Change();
        QCoreApplication::processEvents(); // the charts' repaint requests are painted here
    }
    state.counters["charts"] = static_cast<double>(s.charts.size());
    state.counters["paints"] =
        benchmark::Counter(static_cast<double>(s.counter.Paints - before), benchmark::Counter::kAvgIterations);
    state.counters["months"] = s.palette->Workspace().MonthCount;
}
BENCHMARK(BM_UserTabChange)->Unit(benchmark::kMillisecond);

// The parts of the figure above.
void BM_TabHandlerAlone(benchmark::State& state)
{
    TSetting& s = Setting();
    for (auto _ : state)
        s.window->TabControl1Change();
}
BENCHMARK(BM_TabHandlerAlone)->Unit(benchmark::kMillisecond);

void BM_TwoRuns(benchmark::State& state)
{
    TModelWorkspace& ws = Setting().palette->Workspace();
    for (auto _ : state) {
        RunModel(ws, ws.ScenarioParams, ws.ScenarioRun);
        RunModel(ws, ws.UserParams, ws.UserRun);
    }
}
BENCHMARK(BM_TwoRuns)->Unit(benchmark::kMillisecond);

void BM_SixChartsPainted(benchmark::State& state)
{
    TSetting& s = Setting();
    for (auto _ : state)
        s.Paint();
    state.counters["charts"] = static_cast<double>(s.charts.size());
}
BENCHMARK(BM_SixChartsPainted)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TSetting built;
    setting = &built;
    benchmark::RunSpecifiedBenchmarks();
    setting = nullptr;
    benchmark::Shutdown();
    return 0;
}
