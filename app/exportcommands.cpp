// The File menu's export commands of the main window: ask for the file, write
// it atomically with the pure writers of export.h, tell what went wrong.
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QProgressDialog>

#include "app/exportcommands.h"

#include "app/export.h"
#include "app/mainform.h"
#include "app/mdichild.h"
#include "app/reportdialog.h"
#include "app/scenariocommands.h"
#include "app/tornadowindow.h"
#include "charts/palette.h"
#include "charts/report.h"
#include "cli/reproduce.h"
#include "platform/atomicfile.h"
#include "platform/caption.h"
#include "platform/seams.h"
#include "velmora/version.h"

namespace {

QString Shown(const QString& fileName) { return QDir::toNativeSeparators(fileName); }

} // namespace

const QString ResultsFilter = QStringLiteral("CSV files (*.csv)");
const QString CsvExcelRussianFilter = QString::fromUtf16(u"CSV (Excel, русский) (*.csv)");
const QString ChartsFilter = QStringLiteral("PNG image (*.png);;PDF document (*.pdf)");
const QString ReportFilter = QStringLiteral("PDF document (*.pdf)");

void Tell(QWidget* parent, const QString& text, TMessageSeam::TKind kind)
{
    Messages().ShowMessage(parent, ProgramCaption(), text, kind);
}

QString AskSaveFile(QWidget* parent, const QString& title, const QString& filter, const QString& suffix,
                    const QString& proposed)
{
    TFileDialogSeam::TRequest request;
    request.Title = title;
    request.Filter = filter;
    request.DefaultSuffix = suffix;
    request.FileName = proposed;
    const QString chosen = AskSaveFileName(parent, request);
    return chosen.isEmpty() ? chosen : QFileInfo(chosen).absoluteFilePath();
}

TCsvTarget AskSaveCsv(QWidget* parent, const QString& title, const QString& proposed)
{
    TFileDialogSeam::TRequest request;
    request.Title = title;
    request.Filter = ResultsFilter + QStringLiteral(";;") + CsvExcelRussianFilter;
    request.DefaultSuffix = QStringLiteral("csv");
    request.FileName = proposed;
    QString filter;
    request.ChosenFilter = &filter;
    const QString chosen = AskSaveFileName(parent, request);
    if (chosen.isEmpty())
        return {};
    return {QFileInfo(chosen).absoluteFilePath(),
            filter == CsvExcelRussianFilter ? TCsvDialect::ExcelRussian : TCsvDialect::Plain};
}

QByteArray CsvBytes(const TCsvTarget& target, const QByteArray& plain)
{
    return QByteArray::fromStdString(CsvInDialect(plain.toStdString(), target.Dialect));
}

void WriteExport(QWidget* parent, const QString& fileName, const QByteArray& bytes)
{
    QString error;
    if (bytes.isEmpty())
        error = QStringLiteral("Nothing could be produced to write.");
    else if (SaveFileAtomically(fileName, bytes, error))
        return;
    Tell(parent, QStringLiteral("Cannot create file \"%1\". %2").arg(Shown(fileName), error),
         TMessageSeam::TKind::Error);
}

void WriteWidgetExport(QWidget* parent, const QString& fileName, QWidget& widget, const QString& title,
                       const QString& what)
{
    switch (ChartFileKind(fileName)) {
    case TChartFileKind::Png:
        WriteExport(parent, fileName, WidgetPng(widget));
        return;
    case TChartFileKind::Pdf:
        WriteExport(parent, fileName, WidgetPdf(widget, title));
        return;
    case TChartFileKind::Unknown:
        Tell(parent,
             QStringLiteral("Cannot export %1 to \"%2\": the file name must end in .png (an image) or "
                            ".pdf (a document).")
                 .arg(what, Shown(fileName)),
             TMessageSeam::TKind::Warning);
        return;
    }
}

void ExportEnsembleResults(QWidget* parent, const TEnsembleBands& bands)
{
    const QByteArray bytes = EnsembleResultsCsv(bands); // before the dialog's event loop
    const TCsvTarget target =
        AskSaveCsv(parent, QStringLiteral("Export uncertainty results"), QStringLiteral("uncertainty.csv"));
    if (!target.FileName.isEmpty())
        WriteExport(parent, target.FileName, CsvBytes(target, bytes));
}

void TMainForm::FileExportResults1Execute()
{
    if (!paletteForm_)
        return;
    if (RunMonths(paletteForm_->Workspace().ScenarioRun) == 0) {
        Tell(this,
             QStringLiteral("There are no results to export yet. Choose a scenario or press \"%1\" in a "
                            "scenario window first.")
                 .arg(QString::fromUtf16(u"Диаграммы")),
             TMessageSeam::TKind::Information);
        return;
    }
    const TCsvTarget target = AskSaveCsv(this, QStringLiteral("Export results"), QStringLiteral("results.csv"));
    if (target.FileName.isEmpty() || !paletteForm_) // the dialog ran an event loop
        return;
    const QByteArray plain = WorkspaceResultsCsv(paletteForm_->Workspace());
    WriteExport(this, target.FileName, plain.isEmpty() ? plain : CsvBytes(target, plain));
}

void TMainForm::FileExportCharts1Execute()
{
    if (!paletteForm_)
        return;
    const QString fileName = AskSaveFile(this, QStringLiteral("Export charts"), ChartsFilter, QStringLiteral("png"),
                                         QStringLiteral("charts.png"));
    if (fileName.isEmpty() || !paletteForm_)
        return;
    WriteWidgetExport(this, fileName, *paletteForm_->ChartPanel(), paletteForm_->windowTitle(),
                      QStringLiteral("the charts"));
}

QString ScenarioWindowName(const TMDIChild& window)
{
    QString problem;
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
    try {
        RunComparison(workspace, content.Runs);
    } catch (const std::exception& error) {
        content.Runs.front().Error = error.what();
    }
    content.ShowGridlines = palette.ShowGridlines();
    content.DataFiles = palette.DataFiles();
    // The uncertainty analysis whose bands the charts show, when they belong to this scenario.
    if (const TEnsembleBands* bands = palette.EnsembleBands(); bands && bands->Origin == EnsembleOriginOf(workspace)) {
        TReportUncertainty uncertainty{bands->Plan, bands->Counts};
        uncertainty.Result.Statistics = bands->Statistics;
        content.Uncertainty = std::move(uncertainty);
    }
    // The newest tornado made for this window, when its base is the window's user-defined set.
    if (const QWidget* main = window.window())
        for (const TTornadoWindow* tornado : main->findChildren<TTornadoWindow*>())
            if (tornado->Document() == &window && tornado->Result().Base.Params == workspace.UserParams)
                content.Tornado = TReportTornado{tornado->Result()};
    content.ReproduceLines = ReportReproduceLines(content);
    return content;
}

void TMainForm::FileReport1Execute()
{
    TMDIChild* window = CurrentDocument();
    if (!paletteForm_ || !window) {
        Tell(this,
             QStringLiteral("There is no scenario window to report. Open one with \"%1\" first.")
                 .arg(QString::fromUtf16(u"Новый")),
             TMessageSeam::TKind::Information);
        return;
    }
    // The title page's words first, then where the report goes.
    TReportDialog dialog(this);
    Modals().RunModal(dialog);
    if (dialog.result() != QDialog::Accepted || !paletteForm_ || CurrentDocument() != window)
        return;
    dialog.Remember();
    const QString fileName =
        AskSaveFile(this, QStringLiteral("Report"), ReportFilter, QStringLiteral("pdf"), QStringLiteral("report.pdf"));
    // The dialog ran an event loop: the window may have gone meanwhile.
    if (fileName.isEmpty() || !paletteForm_ || CurrentDocument() != window)
        return;
    TReportContent content = ScenarioWindowReport(*window, *paletteForm_);
    content.Heading = dialog.Heading();

    QProgressDialog progress(QString::fromUtf16(u"Составление отчёта..."), QString::fromUtf16(u"Отмена"), 0, 1, this);
    progress.setWindowTitle(ProgramCaption());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    const TReportResult report = MakeReportPdf(content, [&progress](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        return !progress.wasCanceled();
    });
    progress.close();
    if (report.Cancelled)
        return;
    if (!report.Error.isEmpty()) {
        Tell(this, QStringLiteral("Cannot create file \"%1\". %2").arg(Shown(fileName), report.Error),
             TMessageSeam::TKind::Error);
        return;
    }
    WriteExport(this, fileName, report.Pdf);
}
