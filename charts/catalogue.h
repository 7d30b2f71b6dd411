#pragma once
// The ten charts of the chart window as Qt draws them: titles, colours and the
// one routine every paint handler runs, over the engine's chart table.
#include <QString>
#include <QColor>
#include <array>
#include <span>

#include "charts/chartdraw.h"
#include "model/chartquantities.h"
#include "model/workspace.h"

QString ChartTitle(const TChartQuantity& chart, bool compareMode);

// The dotted verticals at the knots of the user-defined run's paths.
inline constexpr QColor KnotLineColour(96, 96, 96);
QColor ChartColour(TChartRgb rgb);

// What chart n shows from the workspace at this moment: the one-series chart
// of the preset run (A) when CompareMode is clear, else the compare chart of the
// preset run (A) and the user-defined run (B). The spans look into the workspace.
struct TChartContent {
    QString Title;
    bool Compare = false;
    std::span<const double> A;
    std::span<const double> B; // empty unless Compare
    QColor ColourA;
    QColor ColourB;
};
TChartContent ChartContent(int n, const TModelWorkspace& workspace);

// What PaintBoxNPaint draws: the preset run's quantity in black when CompareMode
// is clear; the preset run in blue and the user-defined run in red otherwise,
// with the knots of the user-defined run's paths as thin dotted verticals
// (KnotLineColour, every third pixel from the plot's top to its bottom).
// The workspace is only read.
void PaintChart(int n, const TChartBox& box, const TModelWorkspace& workspace, bool showGridlines);
// The same chart with the bands of an ensemble behind its lines: around the
// preset run's line when CompareMode is clear, around the user-defined run's
// line otherwise, in that line's colour. bands: chart n's months.
void PaintBandChart(int n, const TChartBox& box, const TModelWorkspace& workspace, bool showGridlines,
                    std::span<const TQuantiles> bands);
