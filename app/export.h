#pragma once
// Export from the program: the results of the last runs as one CSV file, and
// the chart panel as a PNG image or a one-page PDF document. The File menu's
// export commands (TMainForm::FileExportResults1Execute, FileExportCharts1Execute)
// are built on these.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "model/workspace.h"

class QWidget;
struct TEnsembleBands;
class TMDIChild;
class TPaletteForm;
struct TReportContent;
struct TReportCea;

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

// The CSV of an uncertainty analysis held by the chart window: each charted
// series' quantile and mean columns over the months the runs were made for,
// written by the batch runner's ensemble writer.
QByteArray EnsembleResultsCsv(const TEnsembleBands& bands);
// Asks for a file name and writes EnsembleResultsCsv there atomically, or
// tells why not, naming the file.
void ExportEnsembleResults(QWidget* parent, const TEnsembleBands& bands);
// What the report of a scenario window draws: its name, the date from the
// date seam, the runs of the preset applied last and of the user-defined set,
// the chart window's gridlines and the data files it loaded, the analyses
// made for it and the batch-runner line that repeats it.
TReportContent ScenarioWindowReport(const TMDIChild& window, const TPaletteForm& palette);
// The cost-effectiveness section of a report of the window's own two runs
// (the user-defined set against the preset run, under the window's
// definitions), when the window has definitions of its own (from its scenario
// file or the settings page) and the report compares two completed runs.
std::optional<TReportCea> ScenarioWindowCea(const TMDIChild& window, const TReportContent& report);
// The scenario window's name for the report: the name of the scenario file it
// came from (or was saved as), else its caption.
QString ScenarioWindowName(const TMDIChild& window);
