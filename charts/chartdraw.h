#pragma once
// The two line-chart drawings of the chart window and the label format they use.
// A chart: title band, time band (month numerals and years), seven value levels
// with labels, January ticks or grid lines, the data line(s), the last value(s)
// and, for the compare chart, the legend of the user-defined run.
#include <QColor>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "analysis/quantiles.h"
#include "charts/canvas.h"
#include "model/series.h"

// Colours of the charts. clBackground and clInfoBk are the system's desktop and
// tooltip colours elsewhere; here they are the classic Windows values.
inline constexpr QColor clBackground(58, 110, 165);
inline constexpr QColor clInfoBk(255, 255, 225);
inline constexpr QColor clWhite(255, 255, 255);
inline constexpr QColor clBlack(0, 0, 0);
inline constexpr QColor clPurple(128, 0, 128);
inline constexpr QColor clBlue(0, 0, 255);
inline constexpr QColor clRed(255, 0, 0);

// Month numeral of month number m is MonthNumerals[m mod 12]: December "XII", January "I".
inline constexpr std::array<const char*, 12> MonthNumerals = {"XII", "I",   "II",   "III", "IV", "V",
                                                              "VI",  "VII", "VIII", "IX",  "X",  "XI"};
// The numeral of any month counter (negative counters included).
QString MonthNumeral(int month);

// Axis and value label: two decimals for 0.01 <= |x| <= 100, otherwise two
// significant digits in exponent form ("1.5E+2", "5.0E-3", "0.0E+0"), rounded
// half away from zero, with the given decimal separator.
QString FormatChartValue(double x, const QString& decimalSeparator);
// The same with the decimal separator of the default QLocale.
QString FormatChartValue(double x);

// The surface a chart is drawn on: the paint box's canvas and client size, and
// the chart window's client size (its frame is drawn in paint-box coordinates).
struct TChartBox {
    TChartCanvas& Canvas;
    int Width = 0;
    int Height = 0;
    int WindowClientWidth = 0;
    int WindowClientHeight = 0;
};

// What a chart needs besides its series: the first month of the period and the
// chart window's gridlines flag.
struct TChartSettings {
    int StartMonth = 1; // 1..12
    int StartYear = 2000;
    bool ShowGridlines = true;
};

// Where a chart's months and values fall in its paint box (names as in the
// drawing: TH_t, TH_s, BandTop, T, B, L, R, S, X, N and the label sample M).
// The drawing lays its chart out with it, and the read-out on the charts finds
// the month under the mouse with the same numbers.
struct TChartGeometry {
    int W = 0, H = 0;
    int TitleHeight = 0; // TH_t
    int SmallHeight = 0; // TH_s
    int BandTop = 0;
    int T = 0, B = 0, L = 0, R = 0;
    double Min = 0;    // the value at the bottom level
    double Range = 1;  // the value span from the bottom to the top level
    bool Flat = false; // the values differ by rounding noise at most: all drawn at Min
    double S = 0;      // pixels per unit of value
    double X = 0;      // pixels per month
    std::size_t N = 0; // months drawn
    QString Sample;    // M, which fixes the width of the label column

    // x of the data point of month i: L + ceil(i * X).
    int MonthX(std::size_t i) const;
    // The month whose data point lies nearest to x across (the earliest of
    // months sharing a pixel column, unless a later one sits closer in exact
    // terms); N must be above 0.
    std::size_t NearestMonth(int x) const;
    // Whether (x, y) lies in the plot area, from L to R across and T to B down.
    bool InPlot(int x, int y) const;
};

// The bands of many runs behind a chart's lines: month i's 5, 25, 50, 75 and
// 95 % values are Months[i]. Drawn in Colour (that of the line they belong
// to): the 5-95 % band lightly shaded, the 25-75 % band more strongly, the
// median as a thin line. Months beyond the series are not drawn.
struct TChartBands {
    std::span<const TQuantiles> Months;
    QColor Colour;
};

// The geometry DrawChart (compare false, series a) or DrawCompareChart (compare
// true, series a and b) gives a chart in a paint box of width x height, or with
// bands the geometry of DrawBandChart or DrawCompareBandChart. Text is measured
// on canvas c, whose font this changes; nothing is drawn.
TChartGeometry MeasureChartGeometry(TChartCanvas& c, int width, int height, const QString& title, bool compare,
                                    std::span<const double> a, std::span<const double> b = {},
                                    std::span<const TQuantiles> bands = {});

// Step 1 of a chart: the title band across width (the title font, white on
// clBackground, centred, bold when asked); returns the title's text height,
// measured before the style turns bold. The band is that height + 4 high.
int DrawTitleBand(TChartCanvas& c, int width, const QString& title, bool bold);

// One series in one colour (the preset run alone). The series is not changed.
void DrawChart(const QString& title, const TChartBox& box, const TChartSettings& settings,
               std::span<const double> series, QColor colour);
// The preset run A and the user-defined run B on one scale, with the legend of B.
void DrawCompareChart(const QString& title, const TChartBox& box, const TChartSettings& settings,
                      std::span<const double> seriesA, std::span<const double> seriesB, QColor colourA, QColor colourB);

// The same two charts with bands behind the lines, scaled by the same rule
// over everything shown: the lines and the bands' 5 and 95 % values.
void DrawBandChart(const QString& title, const TChartBox& box, const TChartSettings& settings,
                   std::span<const double> series, QColor colour, const TChartBands& bands);
void DrawCompareBandChart(const QString& title, const TChartBox& box, const TChartSettings& settings,
                          std::span<const double> seriesA, std::span<const double> seriesB, QColor colourA,
                          QColor colourB, const TChartBands& bands);

// One line of a chart of many runs: its values, colour and legend text.
struct TChartLine {
    std::span<const double> Values;
    QColor Colour;
    QString Name;
};
// The distinct colours of the lines of a chart of many runs, in order.
inline constexpr std::array<QColor, 8> LineColours = {
    QColor(0, 0, 255),   QColor(255, 0, 0),   QColor(0, 128, 0),  QColor(255, 128, 0),
    QColor(128, 0, 128), QColor(0, 128, 128), QColor(128, 64, 0), QColor(0, 0, 0),
};

// Many runs on one scale, as the compare chart scales its two (the common
// minimum and maximum of every line), with a legend of every line's name at
// the top of the plot, wrapped as the width needs.
void DrawMultiChart(const QString& title, const TChartBox& box, const TChartSettings& settings,
                    std::span<const TChartLine> lines);
// Its geometry, as MeasureChartGeometry gives the others'.
TChartGeometry MeasureMultiChartGeometry(TChartCanvas& c, int width, int height, const QString& title,
                                         std::span<const TChartLine> lines);
// Observed values as points and a fitted series as a line on one scale, as
// the compare chart lays them out; the legend names the line ("hindcast") and
// the points ("registered"). A point is a filled 5 x 5 square centred on its
// month and value.
// With a band (one entry per month, drawn as DrawBandChart draws its bands,
// in the line's colour, behind the line and inside the scale) the line's
// legend says that its band is drawn.
void DrawFitChart(const QString& title, const TChartBox& box, const TChartSettings& settings,
                  std::span<const double> observed, std::span<const double> fitted, QColor pointColour,
                  QColor lineColour, std::span<const TQuantiles> band = {});

// An observation drawn on a chart: months First to Last of the chart's months
// (both inside it), its value and, when it has one, its range, in the chart's
// units. An upper bound is drawn as an open square with a bar down to the axis.
struct TChartPoint {
    std::size_t First = 0;
    std::size_t Last = 0;
    double Value = 0;
    std::optional<double> Low, High;
    bool UpperBound = false;
};
// A model's monthly line and observations on one scale (the line's and every
// point's range), laid out as the fit chart: a point is a filled 5 x 5 square
// at the middle of its months with a thin bar across them, its range a
// vertical bar with caps. The legend names the line and the points.
// A band around the line as DrawFitChart draws one.
void DrawObservationChart(const QString& title, const TChartBox& box, const TChartSettings& settings,
                          std::span<const double> line, std::span<const TChartPoint> points, QColor pointColour,
                          QColor lineColour, const QString& lineName, const QString& pointName,
                          std::span<const TQuantiles> band = {});

inline std::span<const double> SeriesValues(const TSeries& series) { return {series.Data(), series.Length()}; }
