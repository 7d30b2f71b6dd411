#pragma once
// The four charts of the decision under uncertainty: the cost-effectiveness
// plane (a cloud of draws per scenario with its 95 % ellipse and the line of
// the willingness to pay), the acceptability curves, the EVPI curve and the
// EVPPI bars. The first three are x-y charts drawn by one routine, the bars by
// another, both on the chart canvas, so the window, the PNG and PDF exports,
// the report and the tests share one drawing.
#include <QColor>
#include <QImage>
#include <QLocale>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/costeffectiveness.h"
#include "charts/chartdraw.h"

struct TXyPoint {
    double X = 0;
    double Y = 0;
};

enum class TXyStyle { Line, Dots };

struct TXySeries {
    std::vector<TXyPoint> Points;
    QColor Colour;
    QString Name; // in the legend; empty: not listed
    TXyStyle Style = TXyStyle::Line;
};

struct TXyChart {
    QString Title;
    QString XTitle; // the quantity across, with its unit
    QString YTitle;
    QString Note; // a line under the title; may be empty
    std::vector<TXySeries> Series;
    // Fixed ends of the axes (the acceptability's 0 and 1, a grid's ends);
    // otherwise from the points, with 0 included on the value axis.
    std::optional<double> XMin, XMax, YMin, YMax;
    // A black line y = Slope x across the plot (the willingness to pay on the
    // plane), not counted in the axes' ends.
    std::optional<double> Slope;
    // The number format of the labels and tool tips (figures.h): the window's
    // locale, or the report's.
    QLocale Locale;
};

// Where a chart's values fall in its box.
struct TXyGeometry {
    int W = 0, H = 0;
    int TitleHeight = 0;
    int T = 0, B = 0, L = 0, R = 0; // the plot area
    double XMin = 0, XMax = 1, YMin = 0, YMax = 1;
    std::vector<double> XTicks, YTicks; // the labelled values
    int X(double x) const;
    int Y(double y) const;
};

// Round values between low and high for an axis: steps of 1, 2 or 5 times a
// power of ten, about five of them.
std::vector<double> AxisTicks(double low, double high);
// A tick's label: as many decimals as the step between ticks needs, in the
// figures' format of the locale.
QString TickLabel(double value, const std::vector<double>& ticks, const QLocale& locale = QLocale());

TXyGeometry MeasureXyChart(TChartCanvas& c, int width, int height, const TXyChart& chart);
void DrawXyChart(const TChartBox& box, const TXyChart& chart);
// The tool tip of the point nearest to (x, y) within 6 pixels: its series'
// name and both values.
std::optional<QString> XyToolTip(const TXyGeometry& geometry, const TXyChart& chart, int x, int y);

struct TBarChart {
    QString Title;
    QString ValueTitle;                           // the quantity of the bars, with its unit
    std::vector<std::pair<QString, double>> Bars; // caption and value, drawn top to bottom
    QLocale Locale;                               // the number format of the values
};
struct TBarGeometry {
    int W = 0, H = 0;
    int TitleHeight = 0;
    int T = 0, B = 0, L = 0, R = 0;
    int RowHeight = 0;
    double Max = 1;
};
TBarGeometry MeasureBarChart(TChartCanvas& c, int width, int height, const TBarChart& chart);
void DrawBarChart(const TChartBox& box, const TBarChart& chart);
// The bar under (x, y), if any.
std::optional<std::size_t> BarAt(const TBarGeometry& geometry, const TBarChart& chart, int x, int y);
QString BarToolTip(const TBarChart& chart, std::size_t bar);

// The charts of an analysis; names: one per scenario; their figures in the
// format of locale (the report passes its own).
TXyChart CostEffectivenessPlane(const TDecisionAnalysis& analysis, const std::vector<QString>& names,
                                const QLocale& locale = QLocale());
TXyChart AcceptabilityChart(const TDecisionAnalysis& analysis, const std::vector<QString>& names,
                            const QLocale& locale = QLocale());
TXyChart EvpiChart(const TDecisionAnalysis& analysis, const QLocale& locale = QLocale());
// The parameters by their EVPPI, largest first.
TBarChart EvppiChart(const TDecisionAnalysis& analysis, const QLocale& locale = QLocale());

// A drawing into a white image of the given size.
QImage RenderChartImage(const std::function<void(const TChartBox&)>& draw, QSize size);
