// Recorded drawings of the one-series chart and the compare chart: bands, value
// levels, January ticks, data lines, legend and last values, checked against the
// drawing rules with the fonts measured through the same canvas.
#include <QLocale>
#include <QPicture>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "charts/chartdraw.h"
#include "drawing_checks.h"
#include "recording_canvas.h"

namespace {

const TFontMeasure TitleFont{QStringLiteral("Tahoma"), 10};
const TFontMeasure TitleBoldFont{QStringLiteral("Tahoma"), 10, TFontStyle::Bold};
const TFontMeasure SmallFont{QStringLiteral("Arial Narrow"), 7};
const TFontMeasure CompareSmallFont{QStringLiteral("Arial Narrow"), 9};
const TFontMeasure LegendFont{QStringLiteral("Tahoma"), 8};

const QString Title = QStringLiteral("Уровень ВВП (трлн. руб.)");
constexpr int W = 204;
constexpr int H = 184;

std::vector<double> Rising(double from, double to, int n)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = from + (to - from) * i / (n - 1);
    return v;
}

// The geometry the drawing rules give for a chart of size W x H.
struct TGeometry {
    int TitleHeight, SmallHeight, BandTop, T, B, L, R;
    double S, X;
};

TGeometry Expected(const TFontMeasure& small, const QString& sample, double range, std::size_t n, int width = W,
                   int height = H)
{
    TGeometry g{};
    g.TitleHeight = TitleFont.Height(Title);
    g.SmallHeight = small.Height(QStringLiteral("O"));
    g.BandTop = height - 2 * g.SmallHeight - 4;
    g.T = g.TitleHeight + 7;
    g.B = height - 3 * g.SmallHeight - 4;
    g.L = small.Width(sample) + 6;
    g.R = width - 3;
    g.S = (g.B - g.T) / range;
    g.X = (g.R - g.L) / static_cast<double>(n);
    return g;
}

bool IsLabel(const TDrawOp& op)
{
    return op.Kind == TOpKind::Text && op.State.FontName == QStringLiteral("Arial Narrow") &&
           op.State.FontColor == clPurple && op.State.BrushColor == clWhite;
}
bool IsPurpleLine(const TDrawOp& op)
{
    return op.Kind == TOpKind::Line && op.State.PenColor == clPurple && op.State.PenWidth == 1;
}
bool IsLevel(const TDrawOp& op) { return IsPurpleLine(op) && op.Y0 == op.Y1; }
bool IsVertical(const TDrawOp& op) { return IsPurpleLine(op) && op.X0 == op.X1; }
auto DataLine(QColor colour)
{
    return [colour](const TDrawOp& op) {
        return op.Kind == TOpKind::Line && op.State.PenColor == colour && op.State.PenWidth == 2;
    };
}

QStringList Texts(const std::vector<TDrawOp>& ops)
{
    QStringList out;
    for (const TDrawOp& op : ops)
        out << op.Text;
    return out;
}

void Draw(TRecordingCanvas& canvas, const std::vector<double>& v, TChartSettings settings, int width = W,
          int height = H)
{
    DrawChart(Title, TChartBox{canvas, width, height, width + 300, height + 200}, settings, v, clBlack);
}

void DrawCompare(TRecordingCanvas& canvas, const std::vector<double>& a, const std::vector<double>& b,
                 TChartSettings settings)
{
    DrawCompareChart(Title, TChartBox{canvas, W, H, 620, 430}, settings, a, b, clBlue, clRed);
}

TEST(DrawChart, RisingSeriesBandsLabelsLineAndLastValue)
{
    const std::vector<double> v = Rising(0, 150, 61);
    TRecordingCanvas c(W, H);
    Draw(c, v, {4, 2002, false});
    const TGeometry g = Expected(SmallFont, QStringLiteral("1.5E+21"), 150, v.size());

    // Title band, then time band, both in the desktop colour.
    const auto rects = c.Select([](const TDrawOp& op) { return op.Kind == TOpKind::Rectangle; });
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(std::make_tuple(rects[0].X0, rects[0].Y0, rects[0].X1, rects[0].Y1),
              std::make_tuple(0, 0, W, g.TitleHeight + 4));
    EXPECT_EQ(std::make_tuple(rects[1].X0, rects[1].Y0, rects[1].X1, rects[1].Y1), std::make_tuple(0, g.BandTop, W, H));
    for (const TDrawOp& r : rects) {
        EXPECT_EQ(r.State.BrushColor, clBackground);
        EXPECT_EQ(r.State.PenColor, clBackground);
    }

    const auto title = c.TextsEqual(Title);
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].X0, (W - TitleFont.Width(Title)) / 2);
    EXPECT_EQ(title[0].Y0, 2);
    EXPECT_EQ(title[0].State.FontName, QStringLiteral("Tahoma"));
    EXPECT_EQ(title[0].State.FontSize, 10);
    EXPECT_EQ(title[0].State.FontStyle, TFontStyle::Regular);
    EXPECT_EQ(title[0].State.FontColor, clWhite);
    EXPECT_EQ(title[0].State.BrushColor, clBackground);

    // Seven labels bottom to top, at x = 2, each on its level.
    const auto labels = c.Select(IsLabel);
    ASSERT_EQ(labels.size(), 7u);
    EXPECT_EQ(Texts(labels), QStringList({"0.0E+0", "25.00", "50.00", "75.00", "100.00", "1.3E+2", "1.5E+2"}));
    const auto levels = c.Select(IsLevel);
    ASSERT_EQ(levels.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        const int y = static_cast<int>(g.B - i * 150.0 * g.S / 6);
        EXPECT_EQ(labels[i].X0, 2);
        EXPECT_EQ(labels[i].Y0, y);
        EXPECT_EQ(labels[i].State.FontSize, 7);
        EXPECT_EQ(std::make_tuple(levels[i].X0, levels[i].Y0, levels[i].X1, levels[i].Y1),
                  std::make_tuple(g.L - 4, y, g.L, y));
    }
    EXPECT_EQ(levels[0].Y0, g.B);
    EXPECT_NEAR(levels[6].Y0, g.T, 1);
    // L comes from the sample text M = "1.5E+2" followed by "1".
    EXPECT_EQ(g.L - 4 - SmallFont.Width(QStringLiteral("1.5E+21")), 2);

    // Time band: start numeral and year at L, white on the band colour.
    const auto numeral = c.TextsEqual(QStringLiteral("IV"));
    ASSERT_EQ(numeral.size(), 1u);
    EXPECT_EQ(std::make_tuple(numeral[0].X0, numeral[0].Y0), std::make_tuple(g.L, g.BandTop + 2));
    EXPECT_EQ(numeral[0].State.FontColor, clWhite);
    EXPECT_EQ(numeral[0].State.BrushColor, clBackground);
    const auto year = c.TextsEqual(QStringLiteral("2002"));
    ASSERT_EQ(year.size(), 1u);
    EXPECT_EQ(std::make_tuple(year[0].X0, year[0].Y0), std::make_tuple(g.L, g.BandTop + g.SmallHeight + 2));

    // Frame of the window's client rectangle, in white.
    const auto frames = c.Select([](const TDrawOp& op) { return op.Kind == TOpKind::Frame; });
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(std::make_tuple(frames[0].X0, frames[0].Y0, frames[0].X1, frames[0].Y1),
              std::make_tuple(0, 0, W + 300, H + 200));
    EXPECT_EQ(frames[0].State.BrushColor, clWhite);

    // Data line: black, width 2, x rounded up, from B to the top level.
    const auto line = c.Select(DataLine(clBlack));
    ASSERT_EQ(line.size(), v.size() - 1);
    EXPECT_EQ(std::make_tuple(line[0].X0, line[0].Y0), std::make_tuple(g.L, g.B));
    for (std::size_t i = 1; i < v.size(); ++i) {
        EXPECT_EQ(line[i - 1].X1, g.L + static_cast<int>(std::ceil(i * g.X))) << i;
        EXPECT_EQ(line[i - 1].Y1, static_cast<int>(g.B - v[i] * g.S)) << i;
    }
    EXPECT_NEAR(line.back().Y1, g.T, 1);
    EXPECT_LE(line.back().X1, g.R);

    // Last value in the small font, purple on the tooltip colour, last of all.
    const TDrawOp& last = c.Ops().back();
    EXPECT_EQ(last.Text, QStringLiteral("1.5E+2"));
    EXPECT_EQ(std::make_tuple(last.X0, last.Y0), std::make_tuple(2, H - 3 - 2 * g.SmallHeight));
    EXPECT_EQ(last.State.BrushColor, clInfoBk);
    EXPECT_EQ(last.State.FontColor, clPurple);
    EXPECT_EQ(last.State.FontName, QStringLiteral("Arial Narrow"));
}

TEST(DrawChart, DrawsInTheOrderOfTheSteps)
{
    TRecordingCanvas c(W, H);
    Draw(c, Rising(0, 10, 24), {4, 2002, true});
    // Kinds in order: bands and title, time band texts, levels and labels, frame, line, last value.
    const auto& ops = c.Ops();
    auto index = [&](auto pred) {
        for (std::size_t i = 0; i < ops.size(); ++i)
            if (pred(ops[i]))
                return static_cast<int>(i);
        return -1;
    };
    const int titleBand = index([](const TDrawOp& op) { return op.Kind == TOpKind::Rectangle; });
    const int title = index([](const TDrawOp& op) { return op.Text == Title; });
    const int timeBand = index([&](const TDrawOp& op) { return op.Kind == TOpKind::Rectangle && op.Y0 > 0; });
    const int startNumeral = index([](const TDrawOp& op) { return op.Text == QStringLiteral("IV"); });
    const int firstGrid = index(IsVertical);
    const int firstLevel = index(IsLevel);
    const int frame = index([](const TDrawOp& op) { return op.Kind == TOpKind::Frame; });
    const int line = index(DataLine(clBlack));
    EXPECT_LT(titleBand, title);
    EXPECT_LT(title, timeBand);
    EXPECT_LT(timeBand, startNumeral);
    EXPECT_LT(startNumeral, firstGrid);
    EXPECT_LT(firstGrid, firstLevel);
    EXPECT_LT(firstLevel, frame);
    EXPECT_LT(frame, line);
    EXPECT_EQ(ops.back().State.BrushColor, clInfoBk);
}

TEST(DrawChart, FlatSeriesGetsRangeOneAndRunsAlongTheBottom)
{
    const std::vector<double> v(30, 5.0);
    TRecordingCanvas c(W, H);
    Draw(c, v, {4, 2002, false});
    const TGeometry g = Expected(SmallFont, QStringLiteral("1.001"), 1.0, v.size());
    EXPECT_EQ(Texts(c.Select(IsLabel)), QStringList({"5.00", "5.17", "5.33", "5.50", "5.67", "5.83", "6.00"}));
    const auto numeral = c.TextsEqual(QStringLiteral("IV"));
    ASSERT_EQ(numeral.size(), 1u);
    EXPECT_EQ(numeral[0].X0, g.L);
    const auto line = c.Select(DataLine(clBlack));
    ASSERT_EQ(line.size(), v.size() - 1);
    EXPECT_EQ(line[0].Y0, g.B);
    for (const TDrawOp& op : line)
        EXPECT_EQ(op.Y1, g.B);
    EXPECT_EQ(c.Ops().back().Text, QStringLiteral("5.00"));
}

// What a drawing puts where, for comparing two drawings op by op.
std::vector<std::tuple<TOpKind, int, int, int, int, QString>> Layout(const TRecordingCanvas& c)
{
    std::vector<std::tuple<TOpKind, int, int, int, int, QString>> out;
    for (const TDrawOp& op : c.Ops())
        out.emplace_back(op.Kind, op.X0, op.Y0, op.X1, op.Y1, op.Text);
    return out;
}

// One constant with every other month one unit in the last place higher, as a
// quantity computed along two paths comes out.
std::vector<double> ConstantButForRounding(double value, int n)
{
    std::vector<double> v(static_cast<std::size_t>(n), value);
    for (std::size_t i = 1; i < v.size(); i += 2)
        v[i] = std::nextafter(value, std::numeric_limits<double>::infinity());
    return v;
}

struct TNearFlatCase {
    const char* Name;
    double Value;
    QStringList Labels; // min to min + 1 in sixths, worked out by hand
};

TEST(DrawChart, SeriesThatDiffersOnlyByRoundingDrawsAsItsConstant)
{
    const TNearFlatCase cases[] = {
        {"budget balance", 34.1868, {"34.19", "34.35", "34.52", "34.69", "34.85", "35.02", "35.19"}},
        {"negative", -5.0, {"-5.00", "-4.83", "-4.67", "-4.50", "-4.33", "-4.17", "-4.00"}},
        {"large", 2.5e6, {"2.5E+6", "2.5E+6", "2.5E+6", "2.5E+6", "2.5E+6", "2.5E+6", "2.5E+6"}},
    };
    for (const TNearFlatCase& k : cases) {
        const std::vector<double> noisy = ConstantButForRounding(k.Value, 30);
        ASSERT_NE(noisy[0], noisy[1]) << k.Name;
        TRecordingCanvas c(W, H);
        Draw(c, noisy, {4, 2002, true});
        EXPECT_EQ(Texts(c.Select(IsLabel)), k.Labels) << k.Name;
        const TGeometry g = Expected(SmallFont, QStringLiteral("1.001"), 1.0, noisy.size());
        const auto line = c.Select(DataLine(clBlack));
        ASSERT_EQ(line.size(), noisy.size() - 1) << k.Name;
        for (const TDrawOp& op : line) {
            EXPECT_EQ(op.Y0, g.B) << k.Name;
            EXPECT_EQ(op.Y1, g.B) << k.Name;
        }
        // Exactly the drawing of the constant itself.
        TRecordingCanvas flat(W, H);
        Draw(flat, std::vector<double>(noisy.size(), k.Value), {4, 2002, true});
        EXPECT_EQ(Layout(c), Layout(flat)) << k.Name;
    }
}

TEST(DrawChart, SmallButRealRangeIsStillScaledToThePlot)
{
    // 34.18 to 34.19: a range of a few parts in ten thousand of the values.
    const std::vector<double> v = Rising(34.18, 34.19, 30);
    TRecordingCanvas c(W, H);
    Draw(c, v, {4, 2002, false});
    const auto labels = c.Select(IsLabel);
    ASSERT_EQ(labels.size(), 7u);
    EXPECT_EQ(labels.front().Text, QStringLiteral("34.18"));
    EXPECT_EQ(labels.back().Text, QStringLiteral("34.19"));
    const auto levels = c.Select(IsLevel);
    ASSERT_EQ(levels.size(), 7u);
    const auto line = c.Select(DataLine(clBlack));
    ASSERT_EQ(line.size(), v.size() - 1);
    EXPECT_EQ(line.front().Y0, levels.front().Y0);
    EXPECT_NEAR(line.back().Y1, levels.back().Y0, 1);
    EXPECT_GT(levels.front().Y0 - levels.back().Y0, 100);
}

TEST(DrawChart, NegativeValuesRunFromMinimumToMaximum)
{
    TRecordingCanvas c(W, H);
    Draw(c, Rising(-3, 3, 13), {1, 2010, false});
    EXPECT_EQ(Texts(c.Select(IsLabel)), QStringList({"-3.00", "-2.00", "-1.00", "0.0E+0", "1.00", "2.00", "3.00"}));
}

TEST(DrawChart, StartInDecemberPutsTheFirstJanuaryAtIndexOne)
{
    // Few months: the first January lies far enough right for its year label.
    {
        const std::vector<double> v = Rising(0, 1, 3);
        TRecordingCanvas c(W, H);
        Draw(c, v, {12, 2002, false});
        const TGeometry g = Expected(SmallFont, QStringLiteral("1.001"), 1.0, v.size());
        ASSERT_GT(g.X, SmallFont.Width(QStringLiteral("2002")) + 2);
        const auto start = c.TextsEqual(QStringLiteral("XII"));
        ASSERT_EQ(start.size(), 1u);
        EXPECT_EQ(std::make_tuple(start[0].X0, start[0].Y0), std::make_tuple(g.L, g.BandTop + 2));
        const auto january = c.TextsEqual(QStringLiteral("I"));
        ASSERT_EQ(january.size(), 1u);
        EXPECT_EQ(january[0].X0, static_cast<int>(g.L + g.X));
        const auto year = c.TextsEqual(QStringLiteral("2003"));
        ASSERT_EQ(year.size(), 1u);
        EXPECT_EQ(std::make_tuple(year[0].X0, year[0].Y0),
                  std::make_tuple(january[0].X0, g.BandTop + g.SmallHeight + 2));
    }
    // Many months: X is below the start year's width plus 2, so 2003 is left out.
    {
        const std::vector<double> v = Rising(0, 1, 120);
        TRecordingCanvas c(W, H);
        Draw(c, v, {12, 2002, false});
        const TGeometry g = Expected(SmallFont, QStringLiteral("1.001"), 1.0, v.size());
        ASSERT_LT(g.X, SmallFont.Width(QStringLiteral("2002")) + 2);
        const auto january = c.TextsEqual(QStringLiteral("I"));
        ASSERT_EQ(january.size(), 10u); // indices 1, 13, ..., 109
        EXPECT_EQ(january[0].X0, static_cast<int>(g.L + g.X));
        EXPECT_TRUE(c.TextsEqual(QStringLiteral("2003")).empty());
        EXPECT_EQ(c.TextsEqual(QStringLiteral("2004")).size(), 1u);
    }
}

TEST(DrawChart, StartInAprilOverTwoYearsTicksJanuariesNineAndTwentyOne)
{
    const std::vector<double> v = Rising(0, 150, 24);
    for (const bool grid : {false, true}) {
        SCOPED_TRACE(grid);
        TRecordingCanvas c(W, H);
        Draw(c, v, {4, 2002, grid});
        const TGeometry g = Expected(SmallFont, QStringLiteral("1.5E+21"), 150, v.size());
        const auto january = c.TextsEqual(QStringLiteral("I"));
        ASSERT_EQ(january.size(), 2u);
        const int x9 = static_cast<int>(g.L + 9 * g.X);
        const int x21 = static_cast<int>(g.L + 21 * g.X);
        EXPECT_EQ(std::make_tuple(january[0].X0, january[0].Y0), std::make_tuple(x9, g.BandTop + 2));
        EXPECT_EQ(std::make_tuple(january[1].X0, january[1].Y0), std::make_tuple(x21, g.BandTop + 2));
        const auto y2003 = c.TextsEqual(QStringLiteral("2003"));
        const auto y2004 = c.TextsEqual(QStringLiteral("2004"));
        ASSERT_EQ(y2003.size(), 1u);
        ASSERT_EQ(y2004.size(), 1u);
        EXPECT_EQ(std::make_tuple(y2003[0].X0, y2003[0].Y0), std::make_tuple(x9, g.BandTop + g.SmallHeight + 2));
        EXPECT_EQ(std::make_tuple(y2004[0].X0, y2004[0].Y0), std::make_tuple(x21, g.BandTop + g.SmallHeight + 2));

        const auto verticals = c.Select(IsVertical);
        const auto levels = c.Select(IsLevel);
        ASSERT_EQ(levels.size(), 7u);
        if (grid) {
            ASSERT_EQ(verticals.size(), 2u);
            const int top = static_cast<int>(g.B - 150 * g.S);
            EXPECT_NEAR(top, g.T, 1);
            EXPECT_EQ(std::make_tuple(verticals[0].X0, verticals[0].Y0, verticals[0].Y1),
                      std::make_tuple(x9, top, g.B));
            EXPECT_EQ(std::make_tuple(verticals[1].X0, verticals[1].Y0, verticals[1].Y1),
                      std::make_tuple(x21, top, g.B));
            for (const TDrawOp& level : levels)
                EXPECT_EQ(std::make_tuple(level.X0, level.X1), std::make_tuple(g.L - 4, g.R));
        } else {
            EXPECT_TRUE(verticals.empty());
            for (const TDrawOp& level : levels)
                EXPECT_EQ(std::make_tuple(level.X0, level.X1), std::make_tuple(g.L - 4, g.L));
        }
    }
}

TEST(DrawChart, TwoMonthsHaveNoJanuaryTicksInEitherChart)
{
    const std::vector<double> v{1.0, 2.0};
    TRecordingCanvas one(W, H);
    Draw(one, v, {4, 2002, true});
    TRecordingCanvas two(W, H);
    DrawCompare(two, v, {2.0, 3.0}, {4, 2002, true});
    for (TRecordingCanvas* c : {&one, &two}) {
        EXPECT_TRUE(c->TextsEqual(QStringLiteral("I")).empty());
        EXPECT_TRUE(c->Select(IsVertical).empty());
        EXPECT_EQ(c->TextsEqual(QStringLiteral("IV")).size(), 1u);
        EXPECT_EQ(c->TextsEqual(QStringLiteral("2002")).size(), 1u);
        EXPECT_TRUE(c->TextsEqual(QStringLiteral("2003")).empty());
    }
}

TEST(DrawChart, YearLabelsAreLeftOutWhereJanuariesAreCloserThanALabel)
{
    const std::vector<double> v = Rising(1, 2, 600);
    TRecordingCanvas c(W, H);
    Draw(c, v, {1, 2002, false});
    const TGeometry g = Expected(SmallFont, QStringLiteral("1.001"), 1.0, v.size());
    // Every January (indices 12, 24, ..., 588) gets its numeral, after the start
    // month's own "I" at L.
    auto january = c.TextsEqual(QStringLiteral("I"));
    ASSERT_EQ(january.size(), 50u);
    EXPECT_EQ(january.front().X0, g.L);
    january.erase(january.begin());
    for (int k = 1; k <= 49; ++k)
        EXPECT_EQ(january[k - 1].X0, static_cast<int>(g.L + 12 * k * g.X));

    // A year is written exactly when its x lies more than one pixel right of the
    // end of the last written year label.
    const int yearY = g.BandTop + g.SmallHeight + 2;
    int yearEnd = g.L + 1 + SmallFont.Width(QStringLiteral("2002"));
    int written = 0;
    for (int k = 1; k <= 49; ++k) {
        const QString year = QString::number(2002 + k);
        const double x = g.L + 12 * k * g.X;
        const auto labels = c.TextsEqual(year);
        if (yearEnd + 1 < x) {
            ASSERT_EQ(labels.size(), 1u) << year.toStdString();
            EXPECT_EQ(std::make_tuple(labels[0].X0, labels[0].Y0), std::make_tuple(january[k - 1].X0, yearY));
            yearEnd = static_cast<int>(x + SmallFont.Width(year));
            ++written;
        } else {
            EXPECT_TRUE(labels.empty()) << year.toStdString();
        }
    }
    EXPECT_GT(written, 3);
    EXPECT_LT(written, 49 / 2); // at most every second year fits here
}

TEST(DrawCompareChart, OnlyBReachesTheMaximumBothShareOneScale)
{
    const std::vector<double> a = Rising(0, 100, 24);
    const std::vector<double> b = Rising(0, 200, 24);
    TRecordingCanvas c(W, H);
    DrawCompare(c, a, b, {4, 2002, false});
    const TGeometry g = Expected(CompareSmallFont, QStringLiteral("2.0E+21"), 200, a.size());

    EXPECT_EQ(Texts(c.Select(IsLabel)),
              QStringList({"0.0E+0", "33.33", "66.67", "100.00", "1.3E+2", "1.7E+2", "2.0E+2"}));
    const auto labels = c.Select(IsLabel);
    EXPECT_EQ(labels[0].State.FontSize, 9);

    // Title in bold, centred by its bold width; band height from the regular font.
    const auto title = c.TextsEqual(Title);
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].State.FontStyle, TFontStyle::Bold);
    EXPECT_EQ(title[0].X0, (W - TitleBoldFont.Width(Title)) / 2);
    const auto band = c.Select([](const TDrawOp& op) { return op.Kind == TOpKind::Rectangle; });
    ASSERT_EQ(band.size(), 2u);
    EXPECT_EQ(band[0].Y1, g.TitleHeight + 4);
    EXPECT_EQ(band[1].Y0, g.BandTop);
    EXPECT_EQ(band[1].State.FontStyle, TFontStyle::Regular);

    // Blue A first, then red B, one step and one scale.
    const auto lineA = c.Select(DataLine(clBlue));
    const auto lineB = c.Select(DataLine(clRed));
    ASSERT_EQ(lineA.size(), a.size() - 1);
    ASSERT_GE(lineB.size(), b.size() - 1);
    EXPECT_EQ(std::make_tuple(lineA[0].X0, lineA[0].Y0), std::make_tuple(g.L, g.B));
    EXPECT_EQ(std::make_tuple(lineB[0].X0, lineB[0].Y0), std::make_tuple(g.L, g.B));
    for (std::size_t i = 1; i < a.size(); ++i) {
        const int x = g.L + static_cast<int>(std::ceil(i * g.X));
        EXPECT_EQ(lineA[i - 1].X1, x);
        EXPECT_EQ(lineB[i - 1].X1, x);
        EXPECT_EQ(lineA[i - 1].Y1, static_cast<int>(g.B - a[i] * g.S));
        EXPECT_EQ(lineB[i - 1].Y1, static_cast<int>(g.B - b[i] * g.S));
    }
    EXPECT_NEAR(lineB[b.size() - 2].Y1, g.T, 1);
    EXPECT_NEAR(lineA.back().Y1, (g.T + g.B) / 2, 1);
    const auto& ops = c.Ops();
    const auto firstRed = std::find_if(ops.begin(), ops.end(), DataLine(clRed));
    const auto lastBlue = std::find_if(ops.rbegin(), ops.rend(), DataLine(clBlue));
    EXPECT_LT(lastBlue.base() - ops.begin(), firstRed - ops.begin() + 1);
}

TEST(DrawCompareChart, LegendAndLastValuePositions)
{
    const std::vector<double> a = Rising(0, 100, 24);
    const std::vector<double> b = Rising(0, 200, 24);
    TRecordingCanvas c(W, H);
    DrawCompare(c, a, b, {4, 2002, true});
    const TGeometry g = Expected(CompareSmallFont, QStringLiteral("2.0E+21"), 200, a.size());
    const int zero9 = CompareSmallFont.Height(QStringLiteral("0"));
    const int zero8 = LegendFont.Height(QStringLiteral("0"));

    // The legend line is the red width-2 segment after the data lines.
    const auto red = c.Select(DataLine(clRed));
    ASSERT_EQ(red.size(), b.size());
    const TDrawOp& legend = red.back();
    EXPECT_EQ(std::make_tuple(legend.X0, legend.Y0, legend.X1, legend.Y1),
              std::make_tuple(g.L - 5, g.B + zero9 / 2, g.L + 12, g.B + zero9 / 2));

    const auto text = c.TextsEqual(QStringLiteral("user-defined"));
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(std::make_tuple(text[0].X0, text[0].Y0), std::make_tuple(g.L + 14, g.B));
    EXPECT_EQ(text[0].State.FontName, QStringLiteral("Tahoma"));
    EXPECT_EQ(text[0].State.FontSize, 8);
    EXPECT_EQ(text[0].State.FontColor, clPurple);
    EXPECT_EQ(text[0].State.BrushColor, clWhite);

    const auto& ops = c.Ops();
    ASSERT_GE(ops.size(), 2u);
    const TDrawOp& lastA = ops[ops.size() - 2];
    const TDrawOp& lastB = ops.back();
    EXPECT_EQ(lastA.Text, QStringLiteral("100.00"));
    EXPECT_EQ(std::make_tuple(lastA.X0, lastA.Y0), std::make_tuple(2, H - 9 - 2 * zero8));
    EXPECT_EQ(lastA.State.FontColor, clBlue);
    EXPECT_EQ(lastB.Text, QStringLiteral("2.0E+2"));
    EXPECT_EQ(std::make_tuple(lastB.X0, lastB.Y0), std::make_tuple(2, H - 7 - zero8));
    EXPECT_EQ(lastB.State.FontColor, clRed);
    for (const TDrawOp* op : {&lastA, &lastB}) {
        EXPECT_EQ(op->State.BrushColor, clInfoBk);
        EXPECT_EQ(op->State.FontName, QStringLiteral("Tahoma"));
        EXPECT_EQ(op->State.FontSize, 8);
    }
}

TEST(DrawCompareChart, BothFlatAtOneValueGetRangeOne)
{
    const std::vector<double> flat(12, 5.0);
    TRecordingCanvas c(W, H);
    DrawCompare(c, flat, flat, {4, 2002, false});
    EXPECT_EQ(Texts(c.Select(IsLabel)), QStringList({"5.00", "5.17", "5.33", "5.50", "5.67", "5.83", "6.00"}));
    // M is the maximum's label: L follows from "5.00" + "1".
    const TGeometry g = Expected(CompareSmallFont, QStringLiteral("5.001"), 1.0, flat.size());
    EXPECT_EQ(c.TextsEqual(QStringLiteral("IV"))[0].X0, g.L);
    for (const TDrawOp& op : c.Select(DataLine(clBlue)))
        EXPECT_EQ(op.Y1, g.B);
}

TEST(DrawCompareChart, TwoSeriesThatTogetherDifferOnlyByRoundingDrawAsTheirConstant)
{
    const std::vector<double> a = ConstantButForRounding(34.1868, 12);
    const std::vector<double> b(12, std::nextafter(34.1868, 100.0));
    TRecordingCanvas c(W, H);
    DrawCompare(c, a, b, {4, 2002, true});
    EXPECT_EQ(Texts(c.Select(IsLabel)), QStringList({"34.19", "34.35", "34.52", "34.69", "34.85", "35.02", "35.19"}));
    const TGeometry g = Expected(CompareSmallFont, QStringLiteral("34.191"), 1.0, a.size());
    const auto lineA = c.Select(DataLine(clBlue));
    const auto lineB = c.Select(DataLine(clRed));
    ASSERT_EQ(lineA.size(), a.size() - 1);
    ASSERT_GE(lineB.size(), b.size() - 1);
    for (std::size_t i = 0; i + 1 < b.size(); ++i) {
        EXPECT_EQ(lineA[i].Y1, g.B);
        EXPECT_EQ(lineB[i].Y1, g.B);
    }
    TRecordingCanvas flat(W, H);
    DrawCompare(flat, std::vector<double>(12, 34.1868), std::vector<double>(12, 34.1868), {4, 2002, true});
    EXPECT_EQ(Layout(c), Layout(flat));

    // One run constant, the other a real step above it: scaled as before.
    TRecordingCanvas step(W, H);
    DrawCompare(step, std::vector<double>(12, 34.18), std::vector<double>(12, 34.19), {4, 2002, true});
    const auto stepLabels = step.Select(IsLabel);
    ASSERT_EQ(stepLabels.size(), 7u);
    EXPECT_EQ(stepLabels.back().Text, QStringLiteral("34.19"));
    const auto top = step.Select(DataLine(clRed));
    ASSERT_FALSE(top.empty());
    EXPECT_NEAR(top.front().Y1, step.Select(IsLevel).back().Y0, 1);
}

// Series no run produces still give a whole drawing: seven numeric levels from
// the minimum over the range (1 where the series gives none), one segment per
// month after the first, the last value where there is one, and every
// coordinate near the box.
TEST(DrawChart, DegenerateInputsStillGiveAWholeDrawing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QStringList zeroToOne{"0.0E+0", "0.17", "0.33", "0.50", "0.67", "0.83", "1.00"};
    const auto lastValues = [](const TRecordingCanvas& c) {
        return Texts(
            c.Select([](const TDrawOp& op) { return op.Kind == TOpKind::Text && op.State.BrushColor == clInfoBk; }));
    };

    // 600 months in an 8 x 8 box: the plot is narrower than the label column.
    TRecordingCanvas tiny(8, 8);
    Draw(tiny, Rising(0, 1, 600), {4, 2002, true}, 8, 8);
    EXPECT_EQ(FirstUnsafeOp(tiny, 8, 8, Title), "");
    EXPECT_EQ(Texts(tiny.Select(IsLabel)), zeroToOne);
    EXPECT_EQ(tiny.Select(DataLine(clBlack)).size(), 599u);
    EXPECT_EQ(lastValues(tiny), QStringList({"1.00"}));

    // No month: the levels of the range 0 to 1, no line, no last value.
    TRecordingCanvas empty(W, H);
    Draw(empty, {}, {4, 2002, true});
    EXPECT_EQ(FirstUnsafeOp(empty, W, H, Title), "");
    EXPECT_EQ(Texts(empty.Select(IsLabel)), zeroToOne);
    EXPECT_TRUE(empty.Select(DataLine(clBlack)).empty());
    EXPECT_TRUE(lastValues(empty).isEmpty());

    // A NaN between values far apart (a span the double holds; wider ones are
    // the hostile drawings' disabled case).
    TRecordingCanvas odd(W, H);
    Draw(odd, {1.0, nan, 1e307, -1e308}, {4, 2002, true});
    EXPECT_EQ(FirstUnsafeOp(odd, W, H, Title), "");
    EXPECT_EQ(odd.Select(IsLabel).size(), 7u);
    EXPECT_EQ(odd.Select(DataLine(clBlack)).size(), 3u);
    ASSERT_EQ(lastValues(odd).size(), 1);
    EXPECT_NEAR(lastValues(odd)[0].toDouble() / -1e308, 1.0, 0.05);

    // A compare chart whose preset run is empty: the user-defined line alone
    // (one segment and the legend), levels from 1 to 2, its last value alone.
    TRecordingCanvas compare(W, H);
    DrawCompare(compare, {}, {1.0, 2.0}, {4, 2002, true});
    EXPECT_EQ(FirstUnsafeOp(compare, W, H, Title), "");
    EXPECT_EQ(Texts(compare.Select(IsLabel)), QStringList({"1.00", "1.17", "1.33", "1.50", "1.67", "1.83", "2.00"}));
    EXPECT_TRUE(compare.Select(DataLine(clBlue)).empty());
    EXPECT_EQ(compare.Select(DataLine(clRed)).size(), 2u);
    EXPECT_EQ(lastValues(compare), QStringList({"2.00"}));
}

TEST(QPainterCanvas, PixelsFollowTheCanvasRules)
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TQPainterCanvas c(painter);
        c.SetBrushColor(clBackground);
        c.SetPenColor(clRed);
        c.Rectangle(2, 2, 10, 8); // x 2..9, y 2..7; outline red, inside blue
        c.SetPenColor(clPurple);
        c.MoveTo(20, 5);
        c.LineTo(24, 5); // x 20..23
        c.MoveTo(30, 10);
        c.LineTo(30, 20); // y 10..19
        c.SetBrushColor(clBlack);
        c.FrameRect(0, 25, 40, 60); // only top and left inside the image
    }
    EXPECT_EQ(image.pixelColor(2, 2), clRed);
    EXPECT_EQ(image.pixelColor(9, 7), clRed);
    EXPECT_EQ(image.pixelColor(5, 5), clBackground);
    EXPECT_EQ(image.pixelColor(10, 5), clWhite);
    EXPECT_EQ(image.pixelColor(5, 8), clWhite);
    EXPECT_EQ(image.pixelColor(20, 5), clPurple);
    EXPECT_EQ(image.pixelColor(23, 5), clPurple);
    EXPECT_EQ(image.pixelColor(24, 5), clWhite);
    EXPECT_EQ(image.pixelColor(30, 19), clPurple);
    EXPECT_EQ(image.pixelColor(30, 20), clWhite);
    EXPECT_EQ(image.pixelColor(20, 25), clBlack);
    EXPECT_EQ(image.pixelColor(0, 35), clBlack);
    EXPECT_EQ(image.pixelColor(20, 30), clWhite);
}

// A wide pen is a w x w square swept along the line, its top-left pixel at the
// point minus w / 2: at 2 pixels, from (20, 5) to (30, 5) it covers columns 19
// to 30 of rows 4 and 5.
TEST(QPainterCanvas, WidePenSweepsItsSquare)
{
    const QImage image = PaintedImage(40, 40, [](TChartCanvas& c) {
        c.SetPenColor(clRed);
        c.SetPenWidth(2);
        c.MoveTo(20, 5);
        c.LineTo(30, 5);
        c.MoveTo(5, 20);
        c.LineTo(15, 30); // a diagonal: rows 19 to 30
    });
    for (int x = 19; x <= 30; ++x)
        for (int y : {4, 5})
            EXPECT_EQ(image.pixelColor(x, y), clRed) << x << "," << y;
    for (const QPoint p : {QPoint(18, 4), QPoint(31, 5), QPoint(25, 3), QPoint(25, 6)})
        EXPECT_EQ(image.pixelColor(p), clWhite) << p.x() << "," << p.y();
    for (int i = 0; i <= 10; ++i) {
        // Both pixels of the square at every point of the diagonal.
        EXPECT_EQ(image.pixelColor(4 + i, 19 + i), clRed) << i;
        EXPECT_EQ(image.pixelColor(5 + i, 20 + i), clRed) << i;
    }
    EXPECT_EQ(image.pixelColor(15, 17), clWhite);
}

// Whether the centre of pixel (x, y) lies in the area a w x w square covers
// while its top-left corner moves from a to b, and whether it lies on that
// area's edge (where either answer is right): the square covers the centre at
// the fractions t of the way for which both coordinates are inside it.
std::pair<bool, bool> SweptCovers(QPointF a, QPointF b, double w, int x, int y)
{
    double low = 0, high = 1;
    bool edge = false;
    for (const auto [from, to, centre] : {std::tuple{a.x(), b.x(), x + 0.5}, std::tuple{a.y(), b.y(), y + 0.5}}) {
        // from + t (to - from) <= centre <= from + t (to - from) + w
        const double d = to - from;
        if (d == 0) {
            if (centre < from || centre > from + w)
                return {false, false};
            edge = edge || centre == from || centre == from + w;
            continue;
        }
        double t1 = (centre - w - from) / d, t2 = (centre - from) / d;
        if (t1 > t2)
            std::swap(t1, t2);
        low = std::max(low, t1);
        high = std::min(high, t2);
    }
    constexpr double Near = 1e-9;
    return {low <= high + Near, edge || std::abs(high - low) < Near};
}

// A wide line in every direction, level, upright and at angles, with repeated
// points and points where it goes straight on: every pixel is the union of the
// swept squares of its segments, at widths 2 and 3, in an image and through a
// vector device (a recorded picture, as on a PDF page or a printer).
TEST(QPainterCanvas, WidePenInEveryDirectionCoversItsSweptSquares)
{
    const std::vector<QPoint> line = {{30, 30}, {50, 30}, {50, 30}, {60, 30}, {70, 37}, {74, 50}, {74, 55},
                                      {74, 60}, {60, 70}, {40, 70}, {33, 52}, {20, 50}, {21, 20}, {40, 8},
                                      {60, 2},  {61, 2},  {62, 2},  {80, 20}, {79, 40}, {79, 40}};
    for (const int w : {2, 3}) {
        const auto draw = [&](TChartCanvas& c) {
            c.SetPenColor(clRed);
            c.SetPenWidth(w);
            c.MoveTo(line[0].x(), line[0].y());
            for (std::size_t i = 1; i < line.size(); ++i)
                c.LineTo(line[i].x(), line[i].y());
        };
        const QImage image = PaintedImage(90, 80, draw);
        const QPointF offset(-(w / 2), -(w / 2));
        int checked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                bool covered = false, edge = false;
                for (std::size_t i = 1; i < line.size(); ++i) {
                    const auto [in, onEdge] = SweptCovers(line[i - 1] + offset, line[i] + offset, w, x, y);
                    covered = covered || (in && !onEdge);
                    edge = edge || onEdge;
                }
                if (edge && !covered)
                    continue;
                ++checked;
                ASSERT_EQ(image.pixelColor(x, y), covered ? clRed : clWhite) << "w " << w << " at " << x << "," << y;
            }
        EXPECT_GT(checked, 90 * 80 * 9 / 10);

        // The same through a vector device, played back into an image.
        QPicture picture;
        {
            QPainter painter(&picture);
            TQPainterCanvas canvas(painter);
            draw(canvas);
        }
        QImage played(image.size(), QImage::Format_RGB32);
        played.fill(Qt::white);
        {
            QPainter painter(&played);
            picture.play(&painter);
        }
        EXPECT_EQ(played, image) << "w " << w;
    }
}

// On a device of many dots per chart pixel (a printer, a PDF page) a wide line
// is as solid as on screen: every dot across its width is inked.
TEST(QPainterCanvas, WideLinesAreSolidOnAFineDevice)
{
    constexpr int Dots = 12; // device dots per chart pixel
    const QImage page = PaintedImage(
        40 * Dots, 40 * Dots,
        [](TChartCanvas& c) {
            c.SetPenColor(clBlue);
            c.SetPenWidth(2);
            c.MoveTo(5, 10);
            c.LineTo(30, 10);
            c.LineTo(35, 30);
        },
        Dots);
    // Rows 9 and 10 of chart pixels: dots 108 to 131 across the whole width.
    for (int x : {8 * Dots, 20 * Dots + 5, 28 * Dots})
        for (int y = 9 * Dots; y < 11 * Dots; ++y)
            ASSERT_EQ(page.pixelColor(x, y), clBlue) << x << "," << y;
    // Half-way down the slanted segment its width, 2.5 chart pixels across, is
    // inked in full.
    int inked = 0;
    const int y = 20 * Dots;
    for (int x = 0; x < page.width(); ++x)
        inked += page.pixelColor(x, y) == clBlue;
    EXPECT_GE(inked, 2 * Dots);
    EXPECT_LE(inked, 3 * Dots);
}

TEST(QPainterCanvas, TextSitsOnABoxOfItsSizeInTheBrushColour)
{
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    int width = 0;
    int height = 0;
    {
        QPainter painter(&image);
        TQPainterCanvas c(painter);
        c.SetFontName(QStringLiteral("Arial Narrow"));
        c.SetFontSize(7);
        c.SetBrushColor(clInfoBk);
        c.SetFontColor(clPurple);
        width = c.TextWidth(QStringLiteral("1.5E+2"));
        height = c.TextHeight(QStringLiteral("1.5E+2"));
        c.TextOut(5, 4, QStringLiteral("1.5E+2"));
    }
    ASSERT_GT(width, 10);
    ASSERT_GT(height, 6);
    EXPECT_EQ(image.pixelColor(5, 4), clInfoBk);
    EXPECT_EQ(image.pixelColor(5 + width - 1, 4 + height - 1), clInfoBk);
    EXPECT_EQ(image.pixelColor(5 + width, 4), clWhite);
    EXPECT_EQ(image.pixelColor(5, 4 + height), clWhite);
    bool inked = false;
    for (int x = 5; x < 5 + width; ++x)
        for (int y = 4; y < 4 + height; ++y)
            inked = inked || (image.pixelColor(x, y) != clInfoBk);
    EXPECT_TRUE(inked);
}

// Reused layouts must put the glyphs where a direct drawText at the baseline
// does, in every chart font, however often a text is written.
TEST(QPainterCanvas, TextOutMatchesDrawingAtTheBaseline)
{
    const struct {
        const char* Name;
        int Size;
        TFontStyle Style;
    } fonts[] = {{"Tahoma", 10, TFontStyle::Regular},
                 {"Tahoma", 10, TFontStyle::Bold},
                 {"Arial Narrow", 7, TFontStyle::Regular},
                 {"Arial Narrow", 9, TFontStyle::Regular},
                 {"Tahoma", 8, TFontStyle::Regular}};
    const QString text = QStringLiteral("Смертность 2025 1.5E+2");
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.Name);
        QImage viaCanvas(200, 30, QImage::Format_RGB32);
        QImage direct(200, 30, QImage::Format_RGB32);
        viaCanvas.fill(Qt::white);
        direct.fill(Qt::white);
        for (int round = 0; round < 2; ++round) {
            QPainter painter(&viaCanvas);
            TQPainterCanvas c(painter);
            c.SetFontName(QString::fromLatin1(f.Name));
            c.SetFontSize(f.Size);
            c.SetFontStyle(f.Style);
            c.SetBrushColor(clInfoBk);
            c.SetFontColor(clPurple);
            c.TextOut(3, 5, text);
        }
        {
            QPainter painter(&direct);
            const QFont font = ChartFont(QString::fromLatin1(f.Name), f.Size, f.Style);
            const QFontMetrics metrics(font, &direct);
            painter.fillRect(3, 5, metrics.horizontalAdvance(text), metrics.height(), clInfoBk);
            painter.setFont(font);
            painter.setPen(clPurple);
            painter.drawText(3, 5 + metrics.ascent(), text);
        }
        EXPECT_TRUE(viaCanvas == direct);
    }
}

// Observed points over the fitted line on the compare chart's common scale.
TEST(DrawFitChart, PointsOnTheFittedLinesScaleWithBothInTheLegend)
{
    const std::vector<double> observed = {0, 50, 200, 100};
    const std::vector<double> fitted = Rising(0, 100, 4);
    TRecordingCanvas c(W, H);
    DrawFitChart(Title, TChartBox{c, W, H, W, H}, {1, 1999, true}, observed, fitted, clBlack, clRed);
    const TGeometry g = Expected(CompareSmallFont, QStringLiteral("2.0E+21"), 200, observed.size());

    // The line: three segments through the fitted values, then the legend segment.
    const auto line = c.Select(DataLine(clRed));
    ASSERT_EQ(line.size(), fitted.size());
    for (std::size_t i = 1; i < fitted.size(); ++i) {
        EXPECT_EQ(line[i - 1].X1, g.L + static_cast<int>(std::ceil(i * g.X)));
        EXPECT_EQ(line[i - 1].Y1, static_cast<int>(g.B - fitted[i] * g.S));
    }

    // One black 5 x 5 square per month centred on its value, then the legend's.
    const auto points = c.Select([](const TDrawOp& op) {
        return op.Kind == TOpKind::Rectangle && op.State.BrushColor == clBlack && op.State.PenColor == clBlack;
    });
    ASSERT_EQ(points.size(), observed.size() + 1);
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const int x = g.L + static_cast<int>(std::ceil(i * g.X));
        const int y = static_cast<int>(g.B - observed[i] * g.S);
        EXPECT_EQ(std::make_tuple(points[i].X0, points[i].Y0, points[i].X1, points[i].Y1),
                  std::make_tuple(x - 2, y - 2, x + 3, y + 3))
            << i;
    }
    EXPECT_EQ(points[2].Y0, g.T - 2); // the largest observed value reaches the top level

    // The points come after the line, so the line never hides them.
    const auto& ops = c.Ops();
    const auto firstPoint = std::find_if(ops.begin(), ops.end(), [](const TDrawOp& op) {
        return op.Kind == TOpKind::Rectangle && op.State.BrushColor == clBlack;
    });
    const auto firstLine = std::find_if(ops.begin(), ops.end(), DataLine(clRed));
    EXPECT_LT(firstLine - ops.begin(), firstPoint - ops.begin());

    for (const char* name : {"hindcast", "registered"}) {
        const auto text = c.TextsEqual(QString::fromLatin1(name));
        ASSERT_EQ(text.size(), 1u) << name;
        EXPECT_EQ(text[0].State.BrushColor, clWhite) << name;
        EXPECT_EQ(text[0].Y0, g.B) << name;
    }
    EXPECT_EQ(c.TextsEqual(QStringLiteral("hindcast"))[0].X0, g.L + 14);
    EXPECT_EQ(Texts(c.Select(IsLabel)).first(), QStringLiteral("0.0E+0"));
}

} // namespace
