/*
 * Holds the byte-producing writers behind the File menu's exports: the month count of a finished
 * run, the CSV of a workspace's preset and user-defined runs, the chart format picked from a file
 * extension, and a widget rendered to PNG or to a single PDF page. Each writer returns empty bytes
 * when it has nothing to write or cannot encode, and callers take that empty result as failure.
 */
#include "app/export.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <sstream>

#include "charts/printing.h"
#include "model/resultsio.h"
#include "platform/caption.h"

namespace {

// The PDF is drawn at three times the screen's pixel density, so lines and
// text stay sharp when the page is zoomed or printed.
constexpr int PdfResolution = 288;

} // namespace

std::int32_t RunMonths(const TRunResults& results)
{
    // A run that did not complete counts as 0 months whatever its series hold.
    return results.Completed ? static_cast<std::int32_t>(results.HivInfected.Length()) : 0;
}

QByteArray WorkspaceResultsCsv(const TModelWorkspace& workspace)
{
    const std::int32_t presetMonths = RunMonths(workspace.ScenarioRun);
    // Without a preset run there is no CSV, even if a user-defined run exists.
    if (presetMonths == 0)
        return {};
    const std::int32_t userMonths = RunMonths(workspace.UserRun);
    // The column prefixes keep the two runs apart in one header.
    std::vector<TResultsColumns> runs{{"Preset.", &workspace.ScenarioRun}};
    if (userMonths > 0)
        runs.push_back({"User.", &workspace.UserRun});
    // The row count is the longer run, e.g. preset 120 months and user 60 gives 120.
    const TResultsPeriod period{workspace.StartMonth, workspace.StartYear, std::max(presetMonths, userMonths)};
    std::ostringstream text;
    WriteResultsCsv(text, period, runs, true);
    return QByteArray::fromStdString(text.str());
}

TChartFileKind ChartFileKind(const QString& fileName)
{
    // Only the last suffix counts, in any case: "charts.PNG" gives Png, and a name without a
    // suffix gives Unknown.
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
    // A null grab, as from a widget of zero size, or a failed encode both give empty bytes.
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

QByteArray WidgetPdf(QWidget& widget, const QString& title)
{
    // A widget with no area cannot give a page size.
    if (widget.width() <= 0 || widget.height() <= 0)
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(title);
        pdf.setCreator(ProgramCaption());
        pdf.setResolution(PdfResolution);
        // The page is the widget at its physical size on screen; a page size is
        // held upright, so a wide widget gets a landscape page.
        const double width = widget.width() / double(widget.logicalDpiX());
        const double height = widget.height() / double(widget.logicalDpiY());
        const bool wide = width > height;
        const QPageSize size(wide ? QSizeF(height, width) : QSizeF(width, height), QPageSize::Inch);
        // Zero margins so the drawing covers the whole page.
        if (!pdf.setPageLayout(
                QPageLayout(size, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0))))
            return {};
        QPainter painter;
        if (!painter.begin(&pdf))
            return {};
        PaintWidgetAtPhysicalSize(widget, painter);
        // The document is finished by ending the painter; a failure at any step gives empty bytes
        // rather than a partial PDF.
        if (!painter.end())
            return {};
    }
    return bytes;
}
