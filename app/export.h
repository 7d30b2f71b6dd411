#pragma once
// Export from the program: the results of the last runs as one CSV file, and
// the chart panel as a PNG image or a one-page PDF document. The File menu's
// export commands (TMainForm::FileExportResults1Execute, FileExportCharts1Execute)
// are built on these.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "charts/seams.h"
#include "model/workspace.h"

class QWidget;

// Forecast months held by the results of a run that completed; 0 for results no
// run has written yet and for a run that stopped on an arithmetic failure.
std::int32_t RunMonths(const TRunResults& results);

// The CSV of the workspace's last preset run ("Preset." columns) followed, when
// a user-defined run was made, by the last user-defined run ("User." columns),
// with both present values in a header block: the batch runner's writer, UTF-8,
// '.' as decimal separator, one row per month of the longer run. Empty when no
// preset run was made.
QByteArray WorkspaceResultsCsv(const TModelWorkspace& workspace);

// What a chart export writes, chosen by the file's extension (any case).
enum class TChartFileKind { Unknown, Png, Pdf };
TChartFileKind ChartFileKind(const QString& fileName);

// PNG of widget as shown, at its on-screen size (grabbed, so drawn by the
// widget's own painting). Empty when it cannot be encoded.
QByteArray WidgetPng(QWidget& widget);
// A PDF of one page exactly the widget's on-screen physical size, holding the
// widget drawn by its own painting. Empty when the document cannot be made.
QByteArray WidgetPdf(QWidget& widget, const QString& title);

// A message box of the exports, captioned "Velmora".
void Tell(QWidget* parent, const QString& text, TMessageSeam::TKind kind);
// Asks through the file-dialog seam for the file to write (absolute); empty
// when the user cancelled.
QString AskSaveFile(QWidget* parent, const QString& title, const QString& filter, const QString& suffix,
                    const QString& proposed);
// Writes an export atomically, or tells why not, naming the file.
void WriteExport(QWidget* parent, const QString& fileName, const QByteArray& bytes);

// The file-dialog filters of the exports: CSV files; PNG image or PDF document.
extern const QString ResultsFilter;
extern const QString ChartsFilter;
// The widget as drawn, to fileName as PNG or PDF by its extension (the PDF
// titled title), atomically; a name with another extension gets a message that
// names what ("the charts") and the file, and nothing is written.
void WriteWidgetExport(QWidget* parent, const QString& fileName, QWidget& widget, const QString& title,
                       const QString& what);
