#pragma once
// The read-out on the charts: holding the mouse over a chart tells the month
// under it and the value of each line at that month.
#include <QPoint>
#include <QSize>
#include <QString>

#include "charts/chartdraw.h"
#include "model/workspace.h"

// Labels of the two lines of the compare chart, as in its legend.
inline const QString PresetLineLabel = QStringLiteral("preset");
inline const QString UserLineLabel = QStringLiteral("user-defined");
// Labels of the band lines of a chart drawn with an ensemble's bands.
inline const QString MedianLabel = QStringLiteral("median");
inline const QString MiddleBandLabel = QStringLiteral("25-75 %");
inline const QString WideBandLabel = QStringLiteral("5-95 %");

// The month of data point i of a chart as the time band writes it: the month
// numeral and the year, e.g. "XII 2008".
QString ReadoutMonth(int startMonth, int startYear, std::size_t i);

// The text for point p of a chart laid out as geometry over series a (and b
// for the compare chart): the month nearest to p across, then the value of the
// line in FormatChartValue form (one-series chart), or "preset: " and
// "user-defined: " lines (compare chart; a series without that month is left
// out). With bands, then the month's "median: " and the two bands as
// "25-75 %: low - high" and "5-95 %: low - high" (left out for a month the
// bands do not hold). Empty when p lies outside the plot area or there is
// nothing drawn.
QString ReadoutText(const TChartGeometry& geometry, bool compare, int startMonth, int startYear,
                    std::span<const double> a, std::span<const double> b, QPoint p,
                    std::span<const TQuantiles> bands = {});

// The read-out of chart n (1..10) drawn from workspace (with bands, when given)
// in a paint box of boxSize at point p of that box, measured with the fonts
// the drawing uses.
QString ChartReadout(int n, const TModelWorkspace& workspace, QSize boxSize, QPoint p,
                     std::span<const TQuantiles> bands = {});
