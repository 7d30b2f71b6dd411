#pragma once
// Entry points of the chart drawing that the chart window, the batch runner and
// the export use. The drawing itself lives in chartdraw.h / catalogue.h.
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>
#include <span>
#include <vector>

#include "analysis/calibration.h"
#include "analysis/likelihood.h"
#include "analysis/quantiles.h"
#include "charts/chartdraw.h"
#include "model/workspace.h"

// Makes the stand-in fonts for "Tahoma", "Arial Narrow" and "MS Sans Serif"
// available to Qt; a font that forces outlines (QFont::ForceOutline) gets a
// scalable stand-in for "MS Sans Serif" that a PDF page embeds. Safe to call more
// than once; call after the QGuiApplication exists.
void RegisterChartFonts();

// The pixel size to ask of "MS Sans Serif" for a window text of requested
// pixels. The bitmap face draws its 13-pixel strike whatever size is asked;
// where it is not in use (a scaled screen), Tahoma stands in at 11 pixels,
// which has the strike's widths and height, so a window at scale 2 shows what
// it shows at scale 1, twice as large.
int SansSerifPixelSize(int requested);

struct TChartPaintContext {
    const TModelWorkspace* Workspace = nullptr;
    bool ShowGridlines = true;
    QSize BoxSize;          // the paint box's client size (W, H)
    QSize WindowClientSize; // the chart window's client size (for the frame)
    // The months of an ensemble's bands for this chart; empty: the chart as without analysis.
    std::span<const TQuantiles> Bands;
    // Observations of this chart's quantity in its units (ChartObservationPoints);
    // drawn on the one-series chart without bands, empty: the chart as without them.
    std::span<const TChartPoint> Points;
};

// The observations that chart n shows, in its units and months: people living
// with HIV (all groups) on the HIV-infected chart, in millions at the last
// month of their period; HIV deaths (all groups) on the HIV deaths chart, in
// hundreds of thousands per month of their period. Periods not wholly inside
// the workspace's forecast and missing figures are left out.
std::vector<TChartPoint> ChartObservationPoints(int n, const TModelWorkspace& workspace,
                                                const std::vector<TObservation>& observations);

// Draws chart n (1..10) exactly as its paint handler does: CompareMode of the
// workspace chooses the one-series chart or the compare chart; with bands in
// the context, the same chart with the bands behind its lines (PaintBandChart).
void PaintCatalogueChart(int n, QPainter& painter, const TChartPaintContext& context);

// The same drawing into a white image of the given size (window client = size).
QImage RenderChartImage(int n, const TModelWorkspace& workspace, bool showGridlines, QSize size);
// Chart n with the bands of an ensemble (PaintBandChart) into a white image.
QImage RenderBandChartImage(int n, const TModelWorkspace& workspace, std::span<const TQuantiles> bands,
                            bool showGridlines, QSize size);

// One fit chart of a calibration: the registered cases (points) and the
// fitted hindcast (line) of the months from (startMonth, startYear), drawn
// by DrawFitChart into a box of the painter's size.
struct TFitChart {
    QString Title;
    int StartMonth = 1; // 1..12
    int StartYear = 2000;
    std::span<const double> Observed;
    std::span<const double> Fitted;
    // The posterior's 95 % band of the hindcast, one entry per month; empty: none.
    std::vector<TQuantiles> Band;
};
// A fit of imported observations as charts: one per indicator and group the
// observations name, the fitted model's months as the line and the
// observations as points; a count (registered cases, deaths) per month of its
// period (its value over its months), a stock as it is.
struct TObservationFitChart {
    QString Title;
    QString FileStem; // "fit-registered-idu"
    int StartMonth = 1;
    int StartYear = 2000;
    std::vector<double> Line;
    std::vector<TChartPoint> Points;
    std::vector<TQuantiles> Band; // the posterior's 95 % band of Line; empty: none
};
// With bands (the posterior's, PosteriorFitBands over the same result) each
// chart gets its series' band.
std::vector<TObservationFitChart> ObservationFitCharts(const TCalibrationResult& result,
                                                       const std::vector<TObservation>& observations,
                                                       const TPosteriorBands* bands = nullptr);
// A posterior band as the bands a chart draws: 2.5 % to 97.5 % as the outer
// band, the median as its line (the inner band of no width).
std::vector<TQuantiles> PosteriorBandQuantiles(const TPosteriorBand& band);
void PaintObservationChart(QPainter& painter, QSize size, const TObservationFitChart& chart, bool showGridlines);
// The same into a box of any canvas (a report page).
void DrawObservationChartInBox(const TChartBox& box, const TObservationFitChart& chart, bool showGridlines);
QImage RenderObservationChartImage(const TObservationFitChart& chart, bool showGridlines, QSize size);

// The titles of the two fit charts: drug users, non-users.
QString FitChartTitle(bool drugUsers);
void PaintFitChart(QPainter& painter, QSize size, const TFitChart& chart, bool showGridlines);
// The same into a box of any canvas (a report page).
void DrawFitChartInBox(const TChartBox& box, const TFitChart& chart, bool showGridlines);
// The same into a white image of the given size.
QImage RenderFitChartImage(const TFitChart& chart, bool showGridlines, QSize size);
