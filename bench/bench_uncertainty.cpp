// The uncertainty analysis in the program, as the user meets it: from pressing
// Start in the dialog (every parameter +- 20 %, 1000 runs, a 600-month period)
// to the bands painted in the chart window, the runs on their background
// thread and the results handed back through the event loop. The yardstick,
// measured in the same run: 1000 plain RunModel calls of the user-defined
// scenario on one thread.
//
// VELMORA_BANDS_PNG=file saves the chart window with its bands after the
// timed runs (run under xvfb-run with QT_QPA_PLATFORM=xcb to see the real windows).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "app/mainform.h"
#include "app/mdichild.h"
#include "app/startup.h"
#include "app/uncertainty.h"
#include "app/uncertaintycommand.h"
#include "analysis_bench.h"
#include "charts/palette.h"
#include "model/modelrun.h"
#include "platform/seams.h"

namespace {

// 15 May 2002: the period starts in April 2002; March 2052 makes 600 months.
class TMay2002 final : public TDateSeam {
public:
    QDate Today() const override { return QDate(2002, 5, 15); }
};

// The dialog shown beside the windows rather than in a modal loop of its own.
class TShownModal final : public TModalSeam {
public:
    void RunModal(QDialog& dialog) override
    {
        Shown = qobject_cast<TUncertaintyDialog*>(&dialog);
        dialog.show();
    }
    TUncertaintyDialog* Shown = nullptr;
};

struct TSetting {
    TMay2002 date;
    TSeamReplacement<TDateSeam> dateInPlace{date};
    TShownModal modal;
    TSeamReplacement<TModalSeam> modalInPlace{modal};
    std::unique_ptr<TVelmoraWindows> windows;
    TMDIChild* document = nullptr;
    TUncertaintyDialog* dialog = nullptr;

    TSetting()
    {
        windows = CreateVelmoraWindows(QStringLiteral(VELMORA_SOURCE_DIR "/data"));
        if (!windows)
            std::abort();
        ShowVelmoraWindows(*windows);
        TMainForm& main = *windows->MainForm;
        main.FileNew1Execute();
        document = main.CurrentDocument();
        document->ComboBox(1)->setEditText(QStringLiteral("March"));
        document->ComboBox1Exit();
        document->ComboBox(2)->setEditText(QStringLiteral("2052"));
        document->ComboBox2Exit();
        if (windows->PaletteForm->Workspace().MonthCount != 600)
            std::abort();
        document->findChild<QTabBar*>(QStringLiteral("TabControl1"))->setCurrentIndex(TMDIChild::UserTab);
        document->Button1Click();
        AnalysisUncertainty1Execute(main);
        dialog = modal.Shown;
        if (!dialog)
            std::abort();
        dialog->findChild<QLineEdit*>(QStringLiteral("PercentEdit"))->setText(QStringLiteral("20"));
        dialog->FillClick();
        QCoreApplication::processEvents();
    }
    ~TSetting() { windows.reset(); }

    // Start pressed; back once the results are in and the charts have painted them.
    void StartToBandsPainted()
    {
        dialog->StartClick();
        while (dialog->Running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        windows->PaletteForm->ChartPanel()->repaint();
    }
};

TSetting* setting = nullptr;
TSetting& Setting() { return *setting; }

void BM_StartToBandsPainted(benchmark::State& state)
{
    TSetting& s = Setting();
    for (auto _ : state)
        s.StartToBandsPainted();
    if (!s.windows->PaletteForm->EnsembleBands())
        state.SkipWithError("no bands after the analysis");
    state.counters["months"] = s.windows->PaletteForm->Workspace().MonthCount;
}
BENCHMARK(BM_StartToBandsPainted)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_PlainRunModel1000(benchmark::State& state)
{
    const TModelWorkspace& ws = Setting().windows->PaletteForm->Workspace();
    TRunResults results;
    for (auto _ : state)
        for (int run = 0; run < 1000; ++run)
            RunModel(ws, ws.UserParams, results);
}
BENCHMARK(BM_PlainRunModel1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TSetting built;
    setting = &built;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double program = reporter.Find("BM_StartToBandsPainted").Wall;
    const double plain = reporter.Find("BM_PlainRunModel1000").Wall;
    if (program > 0 && plain > 0)
        std::printf("\nStart to bands painted / 1000 plain RunModel calls: %.3f\n", program / plain);
    if (const QString file = qEnvironmentVariable("VELMORA_BANDS_PNG"); !file.isEmpty()) {
        built.StartToBandsPainted();
        QCoreApplication::processEvents();
        built.windows->PaletteForm->grab().save(file);
        built.dialog->grab().save(file + QStringLiteral(".dialog.png"));
    }
    setting = nullptr;
    benchmark::Shutdown();
    return 0;
}
