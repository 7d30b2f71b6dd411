// The File menu's export commands of the main window: ask for the file, write
// it atomically with the pure writers of export.h, tell what went wrong.
#include <QFileInfo>
#include <QFrame>
#include <QPointer>

#include "app/exportcommands.h"

#include "app/export.h"
#include "app/savefile.h"
#include "app/mainform.h"
#include "app/mdichild.h"
#include "app/scenariocommands.h"
#include "charts/palette.h"
#include "charts/report.h"
#include "cli/reproduce.h"
#include "platform/caption.h"
#include "platform/seams.h"
#include "velmora/version.h"

void ExportEnsembleResults(QWidget* parent, const TEnsembleBands& bands)
{
    // Cancelling the dialog gives an empty file name and nothing is written; otherwise the bytes
    // go through CsvBytes for the chosen target and WriteExport writes them and reports any
    // failure.
    const QByteArray bytes = EnsembleResultsCsv(bands); // before the dialog's event loop
    const TCsvTarget target =
        AskSaveCsv(parent, QStringLiteral("Export uncertainty results"), QStringLiteral("uncertainty.csv"));
    if (!target.FileName.isEmpty())
        WriteExport(parent, target.FileName, CsvBytes(target, bytes));
}

void FileExportResults1Execute(TMainForm& form)
{
    // A guarded pointer, so a chart window closed while the save dialog is open is seen as null
    // afterwards.
    const QPointer<TPaletteForm> palette = form.PaletteForm();
    if (!palette)
        return;
    // The same test that makes WorkspaceResultsCsv empty, checked before asking for a file so the
    // user is told instead of shown a dialog.
    if (RunMonths(palette->Workspace().ScenarioRun) == 0) {
        Tell(&form,
             QStringLiteral("There are no results to export yet. Choose a scenario or press \"%1\" in a "
                            "scenario window first.")
                 .arg(QString::fromUtf16(u"Диаграммы")),
             TMessageSeam::TKind::Information);
        return;
    }
    const TCsvTarget target = AskSaveCsv(&form, QStringLiteral("Export results"), QStringLiteral("results.csv"));
    if (target.FileName.isEmpty() || !palette) // the dialog ran an event loop
        return;
    // The CSV is built after the dialog from the workspace as it is then; an empty result is
    // passed to WriteExport unconverted.
    const QByteArray plain = WorkspaceResultsCsv(palette->Workspace());
    WriteExport(&form, target.FileName, plain.isEmpty() ? plain : CsvBytes(target, plain));
}

void FileExportCharts1Execute(TMainForm& form)
{
    const QPointer<TPaletteForm> palette = form.PaletteForm();
    if (!palette)
        return;
    // png is the default suffix, so a name typed without an extension becomes a PNG.
    const QString fileName = AskSaveFile(&form, QStringLiteral("Export charts"), ChartsFilter, QStringLiteral("png"),
                                         QStringLiteral("charts.png"));
    if (fileName.isEmpty() || !palette)
        return;
    // The chart panel itself is exported, with the chart window's title passed along.
    WriteWidgetExport(&form, fileName, *palette->ChartPanel(), palette->windowTitle(), QStringLiteral("the charts"));
}

std::optional<TReportCea> ScenarioWindowCea(const TMDIChild& window, const TReportContent& report)
{
    const TScenarioWindowState& state = window.State();
    // Definitions count as the window's own when they differ from default-constructed settings or
    // when its scenario file carried some; the table is still computed from state.HealthEconomics.
    const bool own = state.HealthEconomics != THealthEconomicsSettings{} ||
                     (state.ScenarioFile && state.ScenarioFile->HealthEconomics);
    // Exactly two runs, both successful, with a workspace to give the month count; anything else
    // gives no section.
    if (!own || report.Runs.size() != 2 || !report.Runs[0].Ok() || !report.Runs[1].Ok() || !report.Workspace)
        return std::nullopt;
    TReportCea cea;
    for (const TComparisonRow& row : report.Runs)
        cea.Names.push_back(QString::fromStdString(row.Name));
    cea.Settings = state.HealthEconomics;
    // Row 0 is the reference the other row is measured against, over the workspace's full month
    // count.
    cea.Table = ComparisonCea(report.Runs, 0, report.Workspace->MonthCount, cea.Settings);
    return cea;
}

QString ScenarioWindowName(const TMDIChild& window)
{
    QString problem;
    // The problem text from DocumentScenario is not used; a missing or unnamed scenario just falls
    // back to the caption.
    if (const std::optional<TScenarioDoc> scenario = DocumentScenario(window, problem);
        scenario && !scenario->Name.empty())
        return QString::fromStdString(scenario->Name);
    const QString caption = window.windowTitle();
    if (caption.endsWith(QLatin1String(ScenarioDocExtension), Qt::CaseInsensitive))
        return QFileInfo(caption).completeBaseName();
    return caption;
}

TReportContent ScenarioWindowReport(const TMDIChild& window, const TPaletteForm& palette)
{
    const TModelWorkspace& workspace = window.Workspace();
    TReportContent content;
    content.ScenarioName = ScenarioWindowName(window);
    content.Date = Dates().Today();
    content.Version = QLatin1String(VELMORA_RELEASE);
    content.Workspace = &workspace;
    // The charts compare the preset applied last with the user-defined set.
    content.Preset = PresetOfParams(workspace.ScenarioParams).value_or(TPreset::Baseline);
    content.Runs = ReportRunRows(content.Preset, workspace.ScenarioParams, workspace.UserParams);
    // A failed comparison does not stop the report: the error text is put on the first row and the
    // rest is still filled.
    try {
        RunComparison(workspace, content.Runs);
    } catch (const std::exception& error) {
        content.Runs.front().Error = error.what();
    }
    content.ShowGridlines = palette.ShowGridlines();
    content.DataFiles = palette.DataFiles();
    const TScenarioWindowState& state = window.State();
    // The window's newest uncertainty analysis while the charts show its bands
    // and they belong to this scenario.
    if (const TEnsembleBands* bands = state.Uncertainty.get();
        bands && palette.EnsembleBands() == bands && bands->Origin == EnsembleOriginOf(workspace)) {
        TReportUncertainty uncertainty{bands->Plan, bands->Counts, bands->RangeNote};
        uncertainty.Result.Statistics = bands->Statistics;
        content.Uncertainty = std::move(uncertainty);
    }
    // The newest tornado made for this window, when its base is the window's user-defined set.
    if (state.Tornado && state.Tornado->Base.Params == workspace.UserParams)
        content.Tornado = TReportTornado{*state.Tornado, state.TornadoRangeNote};
    // The newest calibration's posterior, when it sampled one.
    if (state.CalibrationPosterior)
        content.Calibration = *state.CalibrationPosterior;
    // Computed last because the repeat lines are derived from the content filled above.
    content.ReproduceLines = ReportReproduceLines(content);
    return content;
}
