#include "app/export.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QProgressDialog>
#include <QSaveFile>
#include <QWidget>
#include <algorithm>
#include <sstream>

#include "app/mainform.h"
#include "app/mdichild.h"
#include "app/seams.h"
#include "charts/atomicfile.h"
#include "charts/palette.h"
#include "charts/printing.h"
#include "charts/report.h"
#include "charts/seams.h"
#include "model/resultsio.h"
#include "velmora/version.h"

namespace {

const QString MessageCaption = QStringLiteral("Velmora");
const QString ResultsFilter = QStringLiteral("CSV files (*.csv)");
const QString ChartsFilter = QStringLiteral("PNG image (*.png);;PDF document (*.pdf)");
const QString ReportFilter = QStringLiteral("PDF document (*.pdf)");
// The PDF is drawn at three times the screen's pixel density, so lines and
// text stay sharp when the page is zoomed or printed.
constexpr int PdfResolution = 288;

QString Shown(const QString& fileName) { return QDir::toNativeSeparators(fileName); }

void Tell(QWidget* parent, const QString& text, TMessageSeam::TKind kind)
{
    Messages().ShowMessage(parent, MessageCaption, text, kind);
}

// Asks for the file to write; empty when the user cancelled.
QString AskSaveFile(QWidget* parent, const QString& title, const QString& filter, const QString& suffix,
                    const QString& proposed)
{
    TFileDialogSeam::TRequest request;
    request.Title = title;
    request.Filter = filter;
    request.DefaultSuffix = suffix;
    request.FileName = proposed;
    const QString chosen = FileDialogs().SaveFileName(parent, request);
    return chosen.isEmpty() ? chosen : QFileInfo(chosen).absoluteFilePath();
}

// Writes an export, or tells why not, naming the file.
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

} // namespace

std::int32_t RunMonths(const TRunResults& results)
{
    return results.Completed ? static_cast<std::int32_t>(results.HivInfected.Length()) : 0;
}

QByteArray WorkspaceResultsCsv(const TModelWorkspace& workspace)
{
    const std::int32_t presetMonths = RunMonths(workspace.ScenarioRun);
    if (presetMonths == 0)
        return {};
    const std::int32_t userMonths = RunMonths(workspace.UserRun);
    std::vector<TResultsColumns> runs{{"Preset.", &workspace.ScenarioRun}};
    if (userMonths > 0)
        runs.push_back({"User.", &workspace.UserRun});
    const TResultsPeriod period{workspace.StartMonth, workspace.StartYear, std::max(presetMonths, userMonths)};
    std::ostringstream text;
    WriteResultsCsv(text, period, runs, true);
    return QByteArray::fromStdString(text.str());
}

TChartFileKind ChartFileKind(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0)
        return TChartFileKind::Png;
    if (suffix.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        return TChartFileKind::Pdf;
    return TChartFileKind::Unknown;
}

QByteArray WidgetPng(QWidget& widget)
{
    const QImage image = widget.grab().toImage();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

QByteArray WidgetPdf(QWidget& widget, const QString& title)
{
    if (widget.width() <= 0 || widget.height() <= 0)
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("Velmora"));
        pdf.setResolution(PdfResolution);
        // The page is the widget at its physical size on screen; a page size is
        // held upright, so a wide widget gets a landscape page.
        const double width = widget.width() / double(widget.logicalDpiX());
        const double height = widget.height() / double(widget.logicalDpiY());
        const bool wide = width > height;
        const QPageSize size(wide ? QSizeF(height, width) : QSizeF(width, height), QPageSize::Inch);
        if (!pdf.setPageLayout(
                QPageLayout(size, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0))))
            return {};
        QPainter painter;
        if (!painter.begin(&pdf))
            return {};
        PaintWidgetAtPhysicalSize(widget, painter);
        if (!painter.end())
            return {};
    }
    return bytes;
}

// ---- The export commands of the main window ----

void TMainForm::FileExportResults1Execute()
{
    if (!paletteForm)
        return;
    if (RunMonths(paletteForm->Workspace().ScenarioRun) == 0) {
        Tell(this,
             QStringLiteral("There are no results to export yet. Choose a scenario or press \"%1\" in a "
                            "scenario window first.")
                 .arg(QString::fromUtf16(u"Диаграммы")),
             TMessageSeam::TKind::Information);
        return;
    }
    const QString fileName = AskSaveFile(this, QStringLiteral("Export results"), ResultsFilter, QStringLiteral("csv"),
                                         QStringLiteral("results.csv"));
    if (fileName.isEmpty() || !paletteForm) // the dialog ran an event loop
        return;
    WriteExport(this, fileName, WorkspaceResultsCsv(paletteForm->Workspace()));
}

void TMainForm::FileExportCharts1Execute()
{
    if (!paletteForm)
        return;
    const QString fileName = AskSaveFile(this, QStringLiteral("Export charts"), ChartsFilter, QStringLiteral("png"),
                                         QStringLiteral("charts.png"));
    if (fileName.isEmpty() || !paletteForm)
        return;
    QWidget& panel = *paletteForm->ChartPanel();
    switch (ChartFileKind(fileName)) {
    case TChartFileKind::Png:
        WriteExport(this, fileName, WidgetPng(panel));
        return;
    case TChartFileKind::Pdf:
        WriteExport(this, fileName, WidgetPdf(panel, paletteForm->windowTitle()));
        return;
    case TChartFileKind::Unknown:
        Tell(this,
             QStringLiteral("Cannot export the charts to \"%1\": the file name must end in .png (an image) or "
                            ".pdf (a document).")
                 .arg(Shown(fileName)),
             TMessageSeam::TKind::Warning);
        return;
    }
}

TReportInput ScenarioWindowReport(const TMDIChild& window, const TPaletteForm& palette)
{
    const TModelWorkspace& workspace = window.Workspace();
    TReportInput input;
    input.Caption = window.windowTitle();
    input.Date = Dates().Today();
    input.Version = QLatin1String(VELMORA_RELEASE);
    input.Workspace = &workspace;
    // The charts compare the preset applied last with the user-defined set.
    input.Preset = PresetOfParams(workspace.ScenarioParams).value_or(TPreset::Baseline);
    input.PresetParams = workspace.ScenarioParams;
    input.UserParams = workspace.UserParams;
    input.ShowGridlines = palette.ShowGridlines();
    input.DataFiles = palette.DataFiles();
    return input;
}

void TMainForm::FileReport1Execute()
{
    TMDIChild* window = CurrentDocument();
    if (!paletteForm || !window) {
        Tell(this,
             QStringLiteral("There is no scenario window to report. Open one with \"%1\" first.")
                 .arg(QString::fromUtf16(u"Новый")),
             TMessageSeam::TKind::Information);
        return;
    }
    const QString fileName =
        AskSaveFile(this, QStringLiteral("Report"), ReportFilter, QStringLiteral("pdf"), QStringLiteral("report.pdf"));
    // The dialog ran an event loop: the window may have gone meanwhile.
    if (fileName.isEmpty() || !paletteForm || CurrentDocument() != window)
        return;
    const TReportInput input = ScenarioWindowReport(*window, *paletteForm);

    QProgressDialog progress(QString::fromUtf16(u"Составление отчёта..."), QString::fromUtf16(u"Отмена"), 0, 1, this);
    progress.setWindowTitle(MessageCaption);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    const TReportResult report = MakeReportPdf(input, [&progress](int done, int total) {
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
