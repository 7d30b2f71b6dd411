// The ten catalogue charts: quantity, title and colours by CompareMode, the
// workspace left as it was, and the image and font entry points.
#include <QFontInfo>
#include <QImage>
#include <gtest/gtest.h>

#include "charts/catalogue.h"
#include "charts/chartpaint.h"
#include "model/datafile.h"
#include "model/modelrun.h"
#include "model/presets.h"
#include "recording_canvas.h"

namespace {

constexpr int W = 204;
constexpr int H = 184;

// A workspace whose chart quantities are told apart by their last values:
// chart n's preset series rises to n, its user-defined series to 10 * n.
TModelWorkspace MarkedWorkspace(std::uint32_t months = 24)
{
    TModelWorkspace ws;
    ws.StartMonth = 4;
    ws.StartYear = 2002;
    ws.MonthCount = static_cast<std::int32_t>(months);
    for (const TChartQuantity& entry : ChartQuantities) {
        TSeries& preset = ws.ScenarioRun.*entry.Member;
        TSeries& user = ws.UserRun.*entry.Member;
        preset.Resize(months, 0.0);
        user.Resize(months, 0.0);
        for (std::uint32_t i = 0; i < months; ++i) {
            preset[i] = entry.Number * (i + 1.0) / months;
            user[i] = 10.0 * entry.Number * (i + 1.0) / months;
        }
    }
    return ws;
}

struct TPainted {
    TRecordingCanvas Canvas{W, H};
    void Paint(int n, const TModelWorkspace& ws, bool grid = true)
    {
        PaintChart(n, TChartBox{Canvas, W, H, 620, 430}, ws, grid);
    }
    std::vector<TDrawOp> Lines(QColor colour) const
    {
        return Canvas.Select([colour](const TDrawOp& op) {
            return op.Kind == TOpKind::Line && op.State.PenWidth == 2 && op.State.PenColor == colour;
        });
    }
    bool HasText(const QString& text) const { return !Canvas.TextsEqual(text).empty(); }
};

TEST(Catalogue, TenEntriesInChartOrderWithTheirQuantities)
{
    const char* quantities[] = {"GdpLevel",     "EffectiveLabour", "HivInfected", "BudgetBalance", "HivTreatmentCost",
                                "FixedCapital", "GdpGrowth",       "HivDeaths",   "Investment",    "Consumption"};
    for (int n = 1; n <= ChartCount; ++n) {
        EXPECT_EQ(ChartQuantity(n).Number, n);
        EXPECT_STREQ(ChartQuantity(n).Name, quantities[n - 1]);
    }
    EXPECT_THROW(ChartQuantity(0), std::out_of_range);
    EXPECT_THROW(ChartQuantity(11), std::out_of_range);
    EXPECT_EQ(ChartTitle(ChartQuantity(1), false), QStringLiteral("Уровень ВВП (трлн. руб.)"));
    EXPECT_EQ(QString::fromUtf8(ChartQuantity(2).CheckBoxCaption), QStringLiteral("Эффективная раб.сила"));
}

TEST(Catalogue, ChartEightTitleDiffersBetweenTheModes)
{
    TModelWorkspace ws = MarkedWorkspace();
    TPainted one;
    one.Paint(8, ws);
    EXPECT_TRUE(one.HasText(QStringLiteral("Смертность от ВИЧ (сотни тыс.,мес.)")));
    ws.CompareMode = 1;
    TPainted two;
    two.Paint(8, ws);
    EXPECT_TRUE(two.HasText(QStringLiteral("Смертность от ВИЧ (сотни тыс., мес.)")));
    for (int n = 1; n <= ChartCount; ++n) {
        if (n != 8) {
            EXPECT_EQ(ChartTitle(ChartQuantity(n), false), ChartTitle(ChartQuantity(n), true)) << n;
        }
    }
}

TEST(Catalogue, ModeChoosesBlackAloneOrBlueAndRedWithLegend)
{
    TModelWorkspace ws = MarkedWorkspace();
    for (int n = 1; n <= ChartCount; ++n) {
        SCOPED_TRACE(n);
        ws.CompareMode = 0;
        TPainted one;
        one.Paint(n, ws);
        EXPECT_EQ(one.Lines(clBlack).size(), 23u);
        EXPECT_TRUE(one.Lines(clBlue).empty());
        EXPECT_TRUE(one.Lines(clRed).empty());
        EXPECT_FALSE(one.HasText(QStringLiteral("user-defined")));
        EXPECT_TRUE(one.HasText(ChartTitle(ChartQuantity(n), false)));
        // The last value is chart n's preset quantity.
        EXPECT_EQ(one.Canvas.Ops().back().Text, FormatChartValue(n));

        ws.CompareMode = 1;
        TPainted two;
        two.Paint(n, ws);
        EXPECT_TRUE(two.Lines(clBlack).empty());
        EXPECT_EQ(two.Lines(clBlue).size(), 23u);
        EXPECT_EQ(two.Lines(clRed).size(), 24u); // 23 segments and the legend line
        EXPECT_TRUE(two.HasText(QStringLiteral("user-defined")));
        const auto& ops = two.Canvas.Ops();
        EXPECT_EQ(ops[ops.size() - 2].Text, FormatChartValue(n));
        EXPECT_EQ(ops.back().Text, FormatChartValue(10.0 * n));
    }
}

TEST(Catalogue, DrawingLeavesTheWorkspaceUnchanged)
{
    TModelWorkspace ws = MarkedWorkspace();
    const TModelWorkspace before = ws;
    for (const std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{1}}) {
        ws.CompareMode = mode;
        for (int n = 1; n <= ChartCount; ++n) {
            TPainted painted;
            painted.Paint(n, ws);
            (void)RenderChartImage(n, ws, true, QSize(W, H));
        }
    }
    for (const TSeriesField& field : RunSeriesFields) {
        EXPECT_EQ(ws.ScenarioRun.*field.Member, before.ScenarioRun.*field.Member) << field.Name;
        EXPECT_EQ(ws.UserRun.*field.Member, before.UserRun.*field.Member) << field.Name;
    }
    EXPECT_EQ(ws.StartMonth, before.StartMonth);
    EXPECT_EQ(ws.StartYear, before.StartYear);
}

// The Baseline scenario over the shipped history: nothing moves the budget
// balance, which the run computes as one constant give or take its last bit.
TEST(Catalogue, BaselineBudgetBalanceDrawsFlatWithExactValues)
{
    TModelWorkspace ws;
    ws.StartMonth = 11;
    ws.StartYear = 2026;
    ws.EndMonth = 12;
    ws.EndYear = 2036;
    ws.MonthCount = ComputeMonthCount(ws);
    LoadDataFile(std::string(VELMORA_SOURCE_DIR) + "/data/HIV_NonDrugUsers.txt", ws.NonDrugUsersData, '.');
    LoadDataFile(std::string(VELMORA_SOURCE_DIR) + "/data/HIV_DrugUsers.txt", ws.DrugUsersData, '.');
    ApplyPreset(ws, TPreset::Baseline);
    RunModel(ws, ws.ScenarioParams, ws.ScenarioRun);
    const TSeries& balance = ws.ScenarioRun.BudgetBalance;
    ASSERT_GT(balance.Length(), 2u);
    double lo = balance[0];
    double hi = balance[0];
    for (std::uint32_t i = 0; i < balance.Length(); ++i) {
        lo = std::min(lo, balance[i]);
        hi = std::max(hi, balance[i]);
    }
    EXPECT_NEAR(lo, 34.1868, 1e-9);
    EXPECT_LE(hi - lo, 1e-12 * hi);
    const TSeries before = balance;

    TPainted painted;
    painted.Paint(4, ws);
    const auto levels = painted.Canvas.Select(
        [](const TDrawOp& op) { return op.Kind == TOpKind::Line && op.State.PenColor == clPurple && op.Y0 == op.Y1; });
    ASSERT_EQ(levels.size(), 7u);
    const auto line = painted.Lines(clBlack);
    ASSERT_EQ(line.size(), balance.Length() - 1);
    for (const TDrawOp& op : line) {
        EXPECT_EQ(op.Y0, levels.front().Y0);
        EXPECT_EQ(op.Y1, levels.front().Y0);
    }
    for (const char* label : {"34.19", "34.35", "34.52", "34.69", "34.85", "35.02", "35.19"})
        EXPECT_TRUE(painted.HasText(QString::fromLatin1(label))) << label;
    // The run's numbers themselves are left exact.
    for (std::uint32_t i = 0; i < balance.Length(); ++i)
        EXPECT_EQ(balance[i], before[i]) << i;
}

TEST(ChartPaint, StandInFontsResolve)
{
    RegisterChartFonts();
    EXPECT_EQ(QFontInfo(ChartFont(QStringLiteral("Tahoma"), 10, TFontStyle::Regular)).family(),
              QStringLiteral("Tahoma"));
    EXPECT_TRUE(QFontInfo(ChartFont(QStringLiteral("Tahoma"), 10, TFontStyle::Bold)).bold());
    EXPECT_EQ(QFontInfo(ChartFont(QStringLiteral("Arial Narrow"), 7, TFontStyle::Regular)).family(),
              QStringLiteral("Liberation Sans Narrow"));
    EXPECT_EQ(QFontInfo(ChartFont(QStringLiteral("MS Sans Serif"), 8, TFontStyle::Regular)).family(),
              QStringLiteral("MS Sans Serif"));
    // The bitmap face has no outlines; where they are asked for, its scalable
    // successor stands in for it.
    QFont outlined = ChartFont(QStringLiteral("MS Sans Serif"), 8, TFontStyle::Regular);
    outlined.setStyleStrategy(QFont::ForceOutline);
    EXPECT_EQ(QFontInfo(outlined).family(), QStringLiteral("Tahoma"));
    // 8 pt on the 96-dpi screen is 11 pixels.
    EXPECT_EQ(ChartFont(QStringLiteral("MS Sans Serif"), 8, TFontStyle::Regular).pixelSize(), 11);
}

TEST(ChartPaint, RenderChartImageDrawsTheBandsOnWhite)
{
    TModelWorkspace ws = MarkedWorkspace();
    const QImage image = RenderChartImage(1, ws, true, QSize(W, H));
    ASSERT_EQ(image.size(), QSize(W, H));
    EXPECT_EQ(image.pixelColor(W / 2, 1), clBackground);     // title band
    EXPECT_EQ(image.pixelColor(W - 2, H - 2), clBackground); // time band
    EXPECT_EQ(image.pixelColor(0, H / 2), clWhite);          // frame and panel
    EXPECT_EQ(image.pixelColor(W - 1, H / 2), clWhite);
    EXPECT_TRUE(RenderChartImage(1, ws, true, QSize(0, 10)).isNull());
}

TEST(ChartPaint, PaintCatalogueChartDrawsIntoTheGivenPainterOnly)
{
    TModelWorkspace ws = MarkedWorkspace();
    QImage image(W + 20, H + 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(10, 10);
    const QPen pen(Qt::green);
    painter.setPen(pen);
    PaintCatalogueChart(3, painter, TChartPaintContext{&ws, false, QSize(W, H), QSize(620, 430)});
    EXPECT_EQ(painter.pen().color(), QColor(Qt::green)); // the painter's state is restored
    painter.end();
    EXPECT_EQ(image.pixelColor(12, 11), clBackground);
    EXPECT_EQ(image.pixelColor(5, 5), clWhite);
    PaintCatalogueChart(3, painter, TChartPaintContext{}); // no workspace: nothing, no failure
}

} // namespace
