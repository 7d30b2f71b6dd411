#include "charts/chartdraw.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <string>
#include <vector>

QString MonthNumeral(int month)
{
    return QString::fromLatin1(MonthNumerals[static_cast<std::size_t>(((month % 12) + 12) % 12)]);
}

namespace {

// The decimal digits of round(value / 10^place), half away from zero, where
// value = 0.d1d2d3... * 10^(exponent + 1), i.e. digits[0] has place value
// 10^exponent. Leading zeros are stripped ("0" for zero).
std::string RoundToPlace(const std::string& digits, int exponent, int place)
{
    const int length = static_cast<int>(digits.size());
    auto digitAt = [&](int q) {
        const int index = exponent - q;
        return index >= 0 && index < length ? digits[static_cast<std::size_t>(index)] : '0';
    };
    std::string kept;
    for (int q = exponent; q >= place; --q)
        kept += digitAt(q);
    if (kept.empty())
        kept = "0";
    if (digitAt(place - 1) >= '5') {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9')
            kept[static_cast<std::size_t>(i--)] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[static_cast<std::size_t>(i)];
    }
    const std::size_t first = kept.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : kept.substr(first);
}

} // namespace

// Labels round half away from zero on the decimal the value stands for, not on
// the exact binary value: the double nearest 12.345 lies slightly below it, so
// exact rounding (and printf, which also rounds exact ties like 0.125 to even)
// would give 12.34 and 0.12 where the chart must show 12.35 and 0.13. The decimal
// taken is the shortest one that reads back as the same double (std::to_chars),
// which is the number as typed or as a reader would write it down.
QString FormatChartValue(double x, const QString& decimalSeparator)
{
    if (std::isnan(x))
        return QStringLiteral("NAN");
    if (std::isinf(x))
        return x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    const double magnitude = std::fabs(x);
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    // A subnormal number's shortest decimal can be a single digit although the
    // value has more ("5e-324" for 4.94...e-324), or end in a 5 that its value
    // does not reach ("5.95e-321" for 5.9486e-321): a subnormal's rounding (and
    // any one-digit decimal's) starts from 17 significant digits of the value,
    // so that its second digit survives.
    const bool subnormal = magnitude != 0 && magnitude < std::numeric_limits<double>::min();
    if (subnormal || (magnitude != 0 && std::find(buffer, result.ptr, '.') == result.ptr)) // "5e-324"
        result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 16);
    const std::string text(buffer, result.ptr); // "1.2345e+01", "5e-03", "0e+00"
    const std::size_t e = text.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            digits += text[i];
    const int exponent = std::stoi(text.substr(e + 1));

    QString out = x < 0 ? QStringLiteral("-") : QString();
    if (magnitude >= 0.01 && magnitude <= 100) {
        std::string hundredths = RoundToPlace(digits, exponent, -2);
        if (hundredths.size() < 3)
            hundredths.insert(0, 3 - hundredths.size(), '0');
        const std::size_t point = hundredths.size() - 2;
        out += QString::fromLatin1(hundredths.substr(0, point)) + decimalSeparator +
               QString::fromLatin1(hundredths.substr(point));
        return out;
    }
    if (magnitude == 0)
        return QStringLiteral("0") + decimalSeparator + QStringLiteral("0E+0");
    std::string significant = RoundToPlace(digits, exponent, exponent - 1);
    int shown = exponent;
    if (significant.size() > 2) { // 9.96 -> 10: the carry moves into the exponent
        ++shown;
        significant.resize(2);
    }
    out += QChar::fromLatin1(significant[0]) + decimalSeparator + QChar::fromLatin1(significant[1]) +
           QStringLiteral("E") + (shown < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
           QString::number(std::abs(shown));
    return out;
}

QString FormatChartValue(double x) { return FormatChartValue(x, QLocale().decimalPoint()); }

namespace {

const QString TitleFontName = QStringLiteral("Tahoma");
const QString SmallFontName = QStringLiteral("Arial Narrow");
constexpr int TitleFontSize = 10;
constexpr int SmallFontSize = 7;        // one-series chart
constexpr int CompareSmallFontSize = 9; // title size minus one
constexpr int LegendFontSize = 8;
// Opacity (of 255) of the 5-95 % band and of the 25-75 % band laid over it.
constexpr int BandOuterAlpha = 60;
constexpr int BandInnerAlpha = 110;

// A real coordinate as a pixel: toward zero. Values no pixel can hold (NaN,
// beyond the int range) are clamped instead of being undefined.
int Trunc(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

// The title font, with the style left as it is (the paint box's regular font).
void SetTitleFont(TChartCanvas& c)
{
    c.SetFontName(TitleFontName);
    c.SetFontSize(TitleFontSize);
}

// The small font of the time band and the value labels.
void SetSmallFont(TChartCanvas& c, int fontSize)
{
    c.SetFontStyle(TFontStyle::Regular);
    c.SetFontName(SmallFontName);
    c.SetFontSize(fontSize);
}

int SmallFontSizeOf(bool compare) { return compare ? CompareSmallFontSize : SmallFontSize; }

} // namespace

int DrawTitleBand(TChartCanvas& c, int width, const QString& title, bool bold)
{
    SetTitleFont(c);
    const int height = c.TextHeight(title);
    if (bold)
        c.SetFontStyle(TFontStyle::Bold);
    c.SetBrushColor(clBackground);
    c.SetFontColor(clWhite);
    c.SetPenColor(clBackground);
    c.Rectangle(0, 0, width, height + 4);
    c.TextOut((width - c.TextWidth(title)) / 2, 2, title);
    return height;
}

namespace {

// Step 2: the small font and the filled time band; returns TH_s.
int DrawTimeBandFill(TChartCanvas& c, int width, int height, int fontSize)
{
    SetSmallFont(c, fontSize);
    const int small = c.TextHeight(QStringLiteral("O"));
    c.Rectangle(0, height - 2 * small - 4, width, height);
    return small;
}

// Rounding noise, not a change: values whose span is at most this fraction of
// their largest magnitude (some 4500 units in the last place of a double) are
// one constant computed along different paths, and draw as a flat series.
constexpr double NearFlatFraction = 1e-12;

// Whether values from lo to hi, span apart, differ by rounding noise at most
// (a span of zero included). A span or bound that is no number is not flat.
bool IsRoundingNoise(double span, double lo, double hi)
{
    return span <= NearFlatFraction * std::max(std::fabs(lo), std::fabs(hi));
}

// A shifted copy of a series (s_i = v_i - min).
std::vector<double> Shifted(std::span<const double> v, double min)
{
    std::vector<double> s(v.begin(), v.end());
    for (double& value : s)
        value -= min;
    return s;
}

// The heights of a series' values above the bottom level of chart g: shifted by
// its minimum, or, in a flat chart, all on the bottom level (values that are no
// number stay so).
std::vector<double> Heights(std::span<const double> v, const TChartGeometry& g)
{
    std::vector<double> s = Shifted(v, g.Min);
    if (g.Flat)
        for (double& value : s)
            if (!std::isnan(value))
                value = 0.0;
    return s;
}

void SetCommonValueAxis(TChartGeometry& g, std::span<const std::span<const double>> series);

// Step 3: the value axis. The one-series chart runs from its series' minimum
// over the largest shifted value and labels its sample with that range; the
// compare chart takes the common minimum and maximum and labels the maximum.
// Values that differ by rounding noise only get the axis of a constant series:
// range 1 from the minimum. Sets N, Min, Range, Flat and Sample.
void SetValueAxis(TChartGeometry& g, bool compare, std::span<const double> a, std::span<const double> b)
{
    g.N = a.size();
    if (!compare) {
        g.Min = a.empty() ? 0.0 : *std::min_element(a.begin(), a.end());
        const std::vector<double> s = Shifted(a, g.Min);
        const double largest = s.empty() ? 0.0 : *std::max_element(s.begin(), s.end());
        g.Flat = IsRoundingNoise(largest, g.Min, g.Min + largest);
        g.Range = largest > 0 && !g.Flat ? largest : 1.0;
        g.Sample = FormatChartValue(g.Range) + QStringLiteral("1");
        return;
    }
    const std::span<const double> both[] = {a, b};
    SetCommonValueAxis(g, both);
}

// The compare chart's axis over any number of series: from their common
// minimum to their common maximum, the maximum labelled. N stays as it is.
void SetCommonValueAxis(TChartGeometry& g, std::span<const std::span<const double>> series)
{
    std::vector<double> all;
    for (std::span<const double> values : series)
        all.insert(all.end(), values.begin(), values.end());
    double max = 0;
    if (!all.empty()) {
        const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
        g.Min = *lo;
        max = *hi;
    }
    g.Flat = IsRoundingNoise(max - g.Min, g.Min, max);
    if (g.Flat)
        max = g.Min;
    g.Range = max - g.Min > 0 ? max - g.Min : 1.0;
    // Two series of opposite signs near the largest double: their span is no
    // double; the largest one stands in, so labels and lines stay numbers.
    if (!std::isfinite(g.Range))
        g.Range = std::numeric_limits<double>::max();
    g.Sample = FormatChartValue(max) + QStringLiteral("1");
}

// The value axis of SetValueAxis over everything a chart shows: its lines and
// the 5 and 95 % values of its bands (which hold the other three between them).
void SetValueAxisWithBands(TChartGeometry& g, bool compare, std::span<const double> a, std::span<const double> b,
                           std::span<const TQuantiles> bands)
{
    if (bands.empty()) {
        SetValueAxis(g, compare, a, b);
        return;
    }
    std::vector<double> shown(compare ? b.begin() : a.begin(), compare ? b.end() : a.end());
    for (const TQuantiles& month : bands.first(std::min(bands.size(), a.size()))) {
        shown.push_back(month.P5);
        shown.push_back(month.P95);
    }
    if (compare)
        SetValueAxis(g, true, a, shown);
    else
        SetValueAxis(g, false, shown, {});
    g.N = a.size();
}

// Step 4: the geometry from the band heights, the range and the sample text.
void Measure(TChartCanvas& c, TChartGeometry& g)
{
    g.BandTop = g.H - 2 * g.SmallHeight - 4;
    g.T = g.TitleHeight + 7;
    g.B = g.H - 3 * g.SmallHeight - 4;
    g.L = c.TextWidth(g.Sample) + 6;
    g.R = g.W - 3;
    g.S = (g.B - g.T) / g.Range;
    // A span so small that its scale is no double (a few denormals apart)
    // draws like a flat series.
    if (!std::isfinite(g.S)) {
        g.Range = 1.0;
        g.S = g.B - g.T;
    }
    g.X = g.N > 0 ? (g.R - g.L) / static_cast<double>(g.N) : 0.0;
}

// Step 5: start month and year, then every January inside the series.
void DrawTimeBand(TChartCanvas& c, const TChartGeometry& g, const TChartSettings& settings)
{
    const int numeralY = g.BandTop + 2;
    const int yearY = g.BandTop + g.SmallHeight + 2;
    c.TextOut(g.L, numeralY, MonthNumeral(settings.StartMonth));
    const QString startYear = QString::number(settings.StartYear);
    c.TextOut(g.L, yearY, startYear);
    int yearEnd = g.L + 1 + c.TextWidth(startYear);

    c.SetPenColor(clPurple);
    c.SetPenWidth(1);
    const QString january = MonthNumeral(1);
    for (long long k = 1;; ++k) {
        const long long j = 12 * k + 1 - settings.StartMonth;
        if (j >= static_cast<long long>(g.N))
            break;
        const double x = g.L + static_cast<double>(j) * g.X;
        const int px = Trunc(x);
        if (yearEnd + 1 < x) {
            const QString year = QString::number(settings.StartYear + k);
            c.TextOut(px, yearY, year);
            yearEnd = Trunc(x + c.TextWidth(year));
        }
        if (settings.ShowGridlines) {
            c.MoveTo(px, Trunc(g.B - g.Range * g.S));
            c.LineTo(px, g.B);
        }
        c.TextOut(px, numeralY, january);
    }
}

double FiniteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// Step 6: seven levels from min to min + range, ticks or grid lines, labels.
void DrawValueLevels(TChartCanvas& c, const TChartGeometry& g, bool gridlines)
{
    c.SetBrushColor(clWhite);
    c.SetFontColor(clPurple);
    c.SetPenColor(clPurple);
    c.SetPenWidth(1);
    const int labelX = g.L - 4 - c.TextWidth(g.Sample);
    for (int i = 0; i <= 6; ++i) {
        // i * range overflows for ranges beyond a sixth of the largest double;
        // the other grouping then gives the same level.
        const int y = Trunc(g.B - FiniteOr(i * g.Range * g.S / 6, i * (g.Range * g.S) / 6));
        c.MoveTo(g.L - 4, y);
        c.LineTo(gridlines ? g.R : g.L, y);
        c.TextOut(labelX, y, FormatChartValue(g.Min + FiniteOr(i * g.Range / 6, g.Range * (i / 6.0))));
    }
}

// Step 7: the frame of the chart window's client rectangle (only its top and
// left sides fall inside a paint box).
void DrawWindowFrame(TChartCanvas& c, const TChartBox& box)
{
    c.SetBrushColor(clWhite);
    c.FrameRect(0, 0, box.WindowClientWidth, box.WindowClientHeight);
}

// Step 8: one data line over shifted values; x rounded up, y truncated.
void DrawDataLine(TChartCanvas& c, const TChartGeometry& g, const std::vector<double>& s, QColor colour)
{
    c.SetPenColor(colour);
    c.SetPenWidth(2);
    if (s.empty())
        return;
    c.MoveTo(g.MonthX(0), Trunc(g.B - s[0] * g.S));
    for (std::size_t i = 1; i < s.size(); ++i)
        c.LineTo(g.MonthX(i), Trunc(g.B - s[i] * g.S));
}

// Step 7a: the bands, between the levels and the lines.
void DrawBands(TChartCanvas& c, const TChartGeometry& g, const TChartBands& bands)
{
    const std::size_t n = std::min(bands.Months.size(), g.N);
    if (n == 0)
        return;
    const auto y = [&g](double value) { return Trunc(g.B - (value - g.Min) * g.S); };
    const auto band = [&](double TQuantiles::*low, double TQuantiles::*high, int alpha) {
        std::vector<QPoint> points;
        points.reserve(2 * n);
        for (std::size_t i = 0; i < n; ++i)
            points.emplace_back(g.MonthX(i), y(bands.Months[i].*high));
        for (std::size_t i = n; i-- > 0;)
            points.emplace_back(g.MonthX(i), y(bands.Months[i].*low));
        QColor colour = bands.Colour;
        colour.setAlpha(alpha);
        c.SetBrushColor(colour);
        c.FillPolygon(points);
    };
    band(&TQuantiles::P5, &TQuantiles::P95, BandOuterAlpha);
    band(&TQuantiles::P25, &TQuantiles::P75, BandInnerAlpha);
    c.SetPenColor(bands.Colour);
    c.SetPenWidth(1);
    c.MoveTo(g.MonthX(0), y(bands.Months[0].P50));
    for (std::size_t i = 1; i < n; ++i)
        c.LineTo(g.MonthX(i), y(bands.Months[i].P50));
}

// The bands' legend under the plot from x on, after the lines' legend: a
// swatch of each band and a stroke of the median, each with its name, as many
// as end before the chart's right edge.
void DrawBandLegend(TChartCanvas& c, const TChartGeometry& g, int x, const TChartBands& bands)
{
    c.SetFontName(TitleFontName);
    c.SetFontSize(LegendFontSize);
    const int legendY = g.B + c.TextHeight(QStringLiteral("0")) / 2;
    const struct {
        const char* Name;
        int Alpha; // of the band's swatch; 0: the median's stroke
    } items[] = {{"5–95 %", BandOuterAlpha}, {"25–75 %", BandInnerAlpha}, {"медиана", 0}};
    for (const auto& item : items) {
        const QString name = QString::fromUtf8(item.Name);
        const int end = x + 14 + c.TextWidth(name);
        if (end > g.W - 2)
            return;
        QColor colour = bands.Colour;
        c.SetPenWidth(1);
        if (item.Alpha > 0) {
            colour.setAlpha(item.Alpha);
            c.SetPenColor(colour);
            c.SetBrushColor(colour);
            c.Rectangle(x, legendY - 3, x + 12, legendY + 4);
        } else {
            c.SetPenColor(colour);
            c.MoveTo(x, legendY);
            c.LineTo(x + 12, legendY);
        }
        c.SetBrushColor(clWhite);
        c.TextOut(x + 14, g.B, name);
        x = end + 8;
    }
}

TChartGeometry StartLayout(int width, int height)
{
    TChartGeometry g;
    g.W = width;
    g.H = height;
    return g;
}

TChartGeometry StartLayout(const TChartBox& box) { return StartLayout(box.Width, box.Height); }

} // namespace

int TChartGeometry::MonthX(std::size_t i) const { return L + Trunc(std::ceil(static_cast<double>(i) * X)); }

std::size_t TChartGeometry::NearestMonth(int x) const
{
    std::size_t best = 0;
    long long bestDistance = LLONG_MAX;
    double bestExact = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const long long distance = std::llabs(static_cast<long long>(x) - MonthX(i));
        const double exact = std::fabs(x - L - static_cast<double>(i) * X);
        if (distance < bestDistance || (distance == bestDistance && exact < bestExact)) {
            best = i;
            bestDistance = distance;
            bestExact = exact;
        }
    }
    return best;
}

bool TChartGeometry::InPlot(int x, int y) const { return x >= L && x <= R && y >= T && y <= B; }

namespace {

// The band heights a chart measures before its axis, nothing drawn.
TChartGeometry MeasureBands(TChartCanvas& c, int width, int height, const QString& title, bool compare)
{
    TChartGeometry g = StartLayout(width, height);
    c.SetFontStyle(TFontStyle::Regular);
    SetTitleFont(c);
    g.TitleHeight = c.TextHeight(title);
    SetSmallFont(c, SmallFontSizeOf(compare));
    g.SmallHeight = c.TextHeight(QStringLiteral("O"));
    return g;
}

} // namespace

TChartGeometry MeasureChartGeometry(TChartCanvas& c, int width, int height, const QString& title, bool compare,
                                    std::span<const double> a, std::span<const double> b,
                                    std::span<const TQuantiles> bands)
{
    TChartGeometry g = MeasureBands(c, width, height, title, compare);
    SetValueAxisWithBands(g, compare, a, b, bands);
    Measure(c, g);
    return g;
}

namespace {

void DrawOneSeriesChart(const QString& title, const TChartBox& box, const TChartSettings& settings,
                        std::span<const double> series, QColor colour, const TChartBands* bands)
{
    TChartCanvas& c = box.Canvas;
    TChartGeometry g = StartLayout(box);
    g.TitleHeight = DrawTitleBand(c, g.W, title, false);
    g.SmallHeight = DrawTimeBandFill(c, g.W, g.H, SmallFontSizeOf(false));

    SetValueAxisWithBands(g, false, series, {}, bands ? bands->Months : std::span<const TQuantiles>());
    const std::vector<double> s = Heights(series, g);
    Measure(c, g);

    DrawTimeBand(c, g, settings);
    DrawValueLevels(c, g, settings.ShowGridlines);
    DrawWindowFrame(c, box);
    if (bands)
        DrawBands(c, g, *bands);
    DrawDataLine(c, g, s, colour);
    if (bands && !bands->Months.empty() && g.N > 0)
        DrawBandLegend(c, g, g.L + 2, *bands);

    c.SetBrushColor(clInfoBk);
    if (!series.empty())
        c.TextOut(2, g.H - 3 - 2 * g.SmallHeight, FormatChartValue(series.back()));
}

// Steps 1 to 7 of a chart of two series on one scale, and the bands behind
// them when there are any; returns the geometry and the two series' heights.
TChartGeometry DrawTwoSeriesFrame(const QString& title, const TChartBox& box, const TChartSettings& settings,
                                  std::span<const double> seriesA, std::span<const double> seriesB,
                                  const TChartBands* bands, std::vector<double>& a, std::vector<double>& b)
{
    TChartCanvas& c = box.Canvas;
    TChartGeometry g = StartLayout(box);
    g.TitleHeight = DrawTitleBand(c, g.W, title, true);
    g.SmallHeight = DrawTimeBandFill(c, g.W, g.H, SmallFontSizeOf(true));

    SetValueAxisWithBands(g, true, seriesA, seriesB, bands ? bands->Months : std::span<const TQuantiles>());
    a = Heights(seriesA, g);
    b = Heights(seriesB, g);
    Measure(c, g);

    DrawTimeBand(c, g, settings);
    DrawValueLevels(c, g, settings.ShowGridlines);
    DrawWindowFrame(c, box);
    if (bands)
        DrawBands(c, g, *bands);
    return g;
}

// A line legend under the plot, offset to the right of the place of the
// user-defined run's legend; returns the x just after its text.
int DrawLineLegend(TChartCanvas& c, const TChartGeometry& g, int offset, QColor colour, const QString& text)
{
    c.SetPenColor(colour);
    c.SetPenWidth(2);
    const int legendY = g.B + c.TextHeight(QStringLiteral("0")) / 2;
    c.MoveTo(g.L - 5 + offset, legendY);
    c.LineTo(g.L + 12 + offset, legendY);
    c.SetFontName(TitleFontName);
    c.SetFontSize(LegendFontSize);
    c.TextOut(g.L + 14 + offset, g.B, text);
    return g.L + 14 + offset + c.TextWidth(text);
}

// A filled 5 x 5 square centred on (x, y).
void DrawPoint(TChartCanvas& c, int x, int y) { c.Rectangle(x - 2, y - 2, x + 3, y + 3); }

void DrawTwoSeriesChart(const QString& title, const TChartBox& box, const TChartSettings& settings,
                        std::span<const double> seriesA, std::span<const double> seriesB, QColor colourA,
                        QColor colourB, const TChartBands* bands)
{
    TChartCanvas& c = box.Canvas;
    std::vector<double> a, b;
    const TChartGeometry g = DrawTwoSeriesFrame(title, box, settings, seriesA, seriesB, bands, a, b);
    DrawDataLine(c, g, a, colourA);
    DrawDataLine(c, g, b, colourB);

    // Legend of the user-defined run; the preset run has none. The bands' after it.
    const int after = DrawLineLegend(c, g, 0, colourB, QStringLiteral("user-defined"));
    if (bands && !bands->Months.empty() && g.N > 0)
        DrawBandLegend(c, g, after + 10, *bands);

    c.SetBrushColor(clInfoBk);
    const int legendHeight = c.TextHeight(QStringLiteral("0")); // TH_8
    if (!seriesA.empty()) {
        c.SetFontColor(colourA);
        c.TextOut(2, g.H - 9 - 2 * legendHeight, FormatChartValue(seriesA.back()));
    }
    if (!seriesB.empty()) {
        c.SetFontColor(colourB);
        c.TextOut(2, g.H - 7 - legendHeight, FormatChartValue(seriesB.back()));
    }
}

} // namespace

void DrawChart(const QString& title, const TChartBox& box, const TChartSettings& settings,
               std::span<const double> series, QColor colour)
{
    DrawOneSeriesChart(title, box, settings, series, colour, nullptr);
}

void DrawCompareChart(const QString& title, const TChartBox& box, const TChartSettings& settings,
                      std::span<const double> seriesA, std::span<const double> seriesB, QColor colourA, QColor colourB)
{
    DrawTwoSeriesChart(title, box, settings, seriesA, seriesB, colourA, colourB, nullptr);
}

void DrawBandChart(const QString& title, const TChartBox& box, const TChartSettings& settings,
                   std::span<const double> series, QColor colour, const TChartBands& bands)
{
    DrawOneSeriesChart(title, box, settings, series, colour, &bands);
}

void DrawCompareBandChart(const QString& title, const TChartBox& box, const TChartSettings& settings,
                          std::span<const double> seriesA, std::span<const double> seriesB, QColor colourA,
                          QColor colourB, const TChartBands& bands)
{
    DrawTwoSeriesChart(title, box, settings, seriesA, seriesB, colourA, colourB, &bands);
}

namespace {

std::size_t LongestLine(std::span<const TChartLine> lines)
{
    std::size_t n = 0;
    for (const TChartLine& line : lines)
        n = std::max(n, line.Values.size());
    return n;
}

void SetMultiValueAxis(TChartGeometry& g, std::span<const TChartLine> lines)
{
    std::vector<std::span<const double>> series;
    for (const TChartLine& line : lines)
        series.push_back(line.Values);
    g.N = LongestLine(lines);
    SetCommonValueAxis(g, series);
}

// One entry per line at the top of the plot: a short stroke in the line's
// colour and its name, left to right, on a new row when the width is used up.
void DrawLineLegend(TChartCanvas& c, const TChartGeometry& g, std::span<const TChartLine> lines)
{
    c.SetFontName(TitleFontName);
    c.SetFontSize(LegendFontSize);
    c.SetFontStyle(TFontStyle::Regular);
    c.SetBrushColor(clWhite);
    const int rowHeight = c.TextHeight(QStringLiteral("0"));
    constexpr int Stroke = 16, Gap = 3, Spacing = 10;
    int x = g.L + 4;
    int y = g.T + 2;
    for (const TChartLine& line : lines) {
        const int width = Stroke + Gap + c.TextWidth(line.Name);
        if (x > g.L + 4 && x + width > g.R) {
            x = g.L + 4;
            y += rowHeight;
        }
        c.SetPenColor(line.Colour);
        c.SetPenWidth(2);
        c.MoveTo(x, y + rowHeight / 2);
        c.LineTo(x + Stroke, y + rowHeight / 2);
        c.SetFontColor(line.Colour);
        c.TextOut(x + Stroke + Gap, y, line.Name);
        x += width + Spacing;
    }
}

} // namespace

TChartGeometry MeasureMultiChartGeometry(TChartCanvas& c, int width, int height, const QString& title,
                                         std::span<const TChartLine> lines)
{
    TChartGeometry g = MeasureBands(c, width, height, title, true);
    SetMultiValueAxis(g, lines);
    Measure(c, g);
    return g;
}

void DrawMultiChart(const QString& title, const TChartBox& box, const TChartSettings& settings,
                    std::span<const TChartLine> lines)
{
    TChartCanvas& c = box.Canvas;
    TChartGeometry g = StartLayout(box);
    g.TitleHeight = DrawTitleBand(c, g.W, title, true);
    g.SmallHeight = DrawTimeBandFill(c, g.W, g.H, SmallFontSizeOf(true));

    SetMultiValueAxis(g, lines);
    Measure(c, g);

    DrawTimeBand(c, g, settings);
    DrawValueLevels(c, g, settings.ShowGridlines);
    DrawWindowFrame(c, box);
    for (const TChartLine& line : lines)
        DrawDataLine(c, g, Heights(line.Values, g), line.Colour);
    DrawLineLegend(c, g, lines);
}

namespace {

// The legend of a chart of a line and points: the line, then a point.
void DrawLineAndPointLegend(TChartCanvas& c, const TChartGeometry& g, QColor lineColour, const QString& lineName,
                            QColor pointColour, const QString& pointName)
{
    c.SetBrushColor(clWhite);
    const int after = DrawLineLegend(c, g, 0, lineColour, lineName);
    const int legendY = g.B + c.TextHeight(QStringLiteral("0")) / 2;
    c.SetPenColor(pointColour);
    c.SetPenWidth(1);
    c.SetBrushColor(pointColour);
    DrawPoint(c, after + 10, legendY);
    c.SetBrushColor(clWhite);
    c.SetFontColor(clPurple);
    c.TextOut(after + 16, g.B, pointName);
}

// A fitted line's legend, saying when the posterior's band is drawn around it.
QString BandLegend(const QString& lineName, bool band)
{
    return band ? lineName + QStringLiteral(", 95 % band") : lineName;
}

} // namespace

void DrawObservationChart(const QString& title, const TChartBox& box, const TChartSettings& settings,
                          std::span<const double> line, std::span<const TChartPoint> points, QColor pointColour,
                          QColor lineColour, const QString& lineName, const QString& pointName,
                          std::span<const TQuantiles> band)
{
    TChartCanvas& c = box.Canvas;
    // The scale takes in every point's value and range: the highest and the
    // lowest value of each month, the line's included.
    std::vector<double> highest(line.begin(), line.end()), lowest(line.begin(), line.end());
    std::vector<TChartPoint> kept;
    for (const TChartPoint& p : points)
        if (p.First <= p.Last && p.Last < line.size() && std::isfinite(p.Value)) {
            kept.push_back(p);
            const double high = std::isfinite(p.High.value_or(p.Value)) ? p.High.value_or(p.Value) : p.Value;
            const double low = std::isfinite(p.Low.value_or(p.Value)) ? p.Low.value_or(p.Value) : p.Value;
            highest[p.Last] = std::max({highest[p.Last], p.Value, high});
            lowest[p.Last] = std::min({lowest[p.Last], p.Value, low, p.UpperBound ? 0.0 : p.Value});
        }
    std::vector<double> top, bottom;
    const TChartBands bands{band, lineColour};
    const TChartGeometry g =
        DrawTwoSeriesFrame(title, box, settings, highest, lowest, band.empty() ? nullptr : &bands, top, bottom);
    std::vector<double> lineHeights;
    {
        std::vector<double> values(line.begin(), line.end());
        lineHeights = Heights(values, g);
    }
    DrawDataLine(c, g, lineHeights, lineColour);
    const auto y = [&](double value) {
        const double one[] = {value};
        return Trunc(g.B - Heights(one, g)[0] * g.S);
    };
    for (const TChartPoint& p : kept) {
        const int x0 = g.MonthX(p.First), x1 = g.MonthX(p.Last), x = (x0 + x1) / 2, yv = y(p.Value);
        c.SetPenColor(pointColour);
        c.SetPenWidth(1);
        if (x1 > x0) {
            c.MoveTo(x0, yv);
            c.LineTo(x1, yv);
        }
        if (p.Low && p.High) {
            const int lo = y(*p.Low), hi = y(*p.High);
            c.MoveTo(x, lo);
            c.LineTo(x, hi);
            c.MoveTo(x - 2, lo);
            c.LineTo(x + 3, lo);
            c.MoveTo(x - 2, hi);
            c.LineTo(x + 3, hi);
        }
        if (p.UpperBound) {
            c.MoveTo(x, yv);
            c.LineTo(x, y(0));
            c.SetBrushColor(clWhite);
        } else {
            c.SetBrushColor(pointColour);
        }
        DrawPoint(c, x, yv);
    }

    DrawLineAndPointLegend(c, g, lineColour, BandLegend(lineName, !band.empty()), pointColour, pointName);
}

void DrawFitChart(const QString& title, const TChartBox& box, const TChartSettings& settings,
                  std::span<const double> observed, std::span<const double> fitted, QColor pointColour,
                  QColor lineColour, std::span<const TQuantiles> band)
{
    TChartCanvas& c = box.Canvas;
    std::vector<double> points, line;
    const TChartBands bands{band, lineColour};
    const TChartGeometry g =
        DrawTwoSeriesFrame(title, box, settings, observed, fitted, band.empty() ? nullptr : &bands, points, line);
    DrawDataLine(c, g, line, lineColour);
    c.SetPenColor(pointColour);
    c.SetPenWidth(1);
    c.SetBrushColor(pointColour);
    for (std::size_t i = 0; i < points.size(); ++i)
        DrawPoint(c, g.MonthX(i), Trunc(g.B - points[i] * g.S));

    DrawLineAndPointLegend(c, g, lineColour, BandLegend(QStringLiteral("hindcast"), !band.empty()), pointColour,
                           QStringLiteral("registered"));
}
