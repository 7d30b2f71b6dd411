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

// The ten charts written out as the chart window presents them: chart number,
// the result quantity it draws, its titles and its check box's caption.
struct TChartRow {
    int Number;
    const char* Field;
    TSeries TRunResults::*Member;
    const char* Title;        // one-series chart
    const char* CompareTitle; // preset and user-defined runs together
    const char* CheckBoxCaption;
};
// clang-format off
const std::array<TChartRow, ChartCount> ChartTable = {{
    {1, "GdpLevel", &TRunResults::GdpLevel,
     "Уровень ВВП (трлн. руб.)", "Уровень ВВП (трлн. руб.)", "Уровень ВВП"},
    {2, "EffectiveLabour", &TRunResults::EffectiveLabour,
     "Эффективная раб. сила (2002=1)", "Эффективная раб. сила (2002=1)", "Эффективная раб.сила"},
    {3, "HivInfected", &TRunResults::HivInfected,
     "Кол-во ВИЧ-инфицированных (млн.)", "Кол-во ВИЧ-инфицированных (млн.)", "Пораженность ВИЧ"},
    {4, "BudgetBalance", &TRunResults::BudgetBalance,
     "Баланс бюджета (% ВВП)", "Баланс бюджета (% ВВП)", "Баланс бюджета"},
    {5, "HivTreatmentCost", &TRunResults::HivTreatmentCost,
     "Затраты на лечение ВИЧ (трлн. руб.)", "Затраты на лечение ВИЧ (трлн. руб.)", "Гос. мед. расходы"},
    {6, "FixedCapital", &TRunResults::FixedCapital,
     "Основной капитал (трлн. руб.)", "Основной капитал (трлн. руб.)", "Основной капитал"},
    {7, "GdpGrowth", &TRunResults::GdpGrowth,
     "Рост ВВП (%)", "Рост ВВП (%)", "Рост ВВП (%)"},
    {8, "HivDeaths", &TRunResults::HivDeaths,
     "Смертность от ВИЧ (сотни тыс.,мес.)", "Смертность от ВИЧ (сотни тыс., мес.)", "Смертность от ВИЧ"},
    {9, "Investment", &TRunResults::Investment,
     "Капиталовложения (трлн. руб.)", "Капиталовложения (трлн. руб.)", "Капиталовложения"},
    {10, "Consumption", &TRunResults::Consumption,
     "Потребление (трлн. руб.)", "Потребление (трлн. руб.)", "Потребление"},
}};
// clang-format on

// A workspace whose chart quantities are told apart by their last values:
// chart n's preset series rises to n, its user-defined series to 10 * n.
TModelWorkspace MarkedWorkspace(std::uint32_t months = 24)
{
    TModelWorkspace ws;
    ws.StartMonth = 4;
    ws.StartYear = 2002;
    ws.MonthCount = static_cast<std::int32_t>(months);
    for (const TChartRow& row : ChartTable) {
        TSeries& preset = ws.ScenarioRun.*row.Member;
        TSeries& user = ws.UserRun.*row.Member;
        preset.Resize(months, 0.0);
        user.Resize(months, 0.0);
        for (std::uint32_t i = 0; i < months; ++i) {
            preset[i] = row.Number * (i + 1.0) / months;
            user[i] = 10.0 * row.Number * (i + 1.0) / months;
        }
    }
    return ws;
}

// Every result series of the workspace, charted or not, holds its own
// constant: field k of the name table k + 1.5 in the preset run and k + 51.5
// in the user-defined run, all with distinct two-decimal labels.
constexpr double PresetConstant = 1.5;
constexpr double UserConstant = 51.5;
TModelWorkspace ConstantPerFieldWorkspace(std::uint32_t months = 24)
{
    TModelWorkspace ws;
    ws.StartMonth = 4;
    ws.StartYear = 2002;
    ws.MonthCount = static_cast<std::int32_t>(months);
    for (std::size_t k = 0; k < RunSeriesFields.size(); ++k) {
        (ws.ScenarioRun.*RunSeriesFields[k].Member).Resize(months, PresetConstant + k);
        (ws.UserRun.*RunSeriesFields[k].Member).Resize(months, UserConstant + k);
    }
    return ws;
}
double ConstantOf(TSeries TRunResults::*member, double first)
{
    for (std::size_t k = 0; k < RunSeriesFields.size(); ++k)
        if (RunSeriesFields[k].Member == member)
            return first + k;
    ADD_FAILURE() << "not a result series";
    return 0;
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

TEST(Catalogue, TenEntriesInChartOrderWithTheirQuantitiesTitlesAndCaptions)
{
    for (const TChartRow& row : ChartTable) {
        SCOPED_TRACE(row.Number);
        const TChartQuantity& entry = ChartQuantity(row.Number);
        EXPECT_EQ(entry.Number, row.Number);
        EXPECT_STREQ(entry.Name, row.Field);
        EXPECT_TRUE(entry.Member == row.Member) << entry.Name;
        EXPECT_EQ(ChartTitle(entry, false), QString::fromUtf8(row.Title));
        EXPECT_EQ(ChartTitle(entry, true), QString::fromUtf8(row.CompareTitle));
        EXPECT_EQ(QString::fromUtf8(entry.CheckBoxCaption), QString::fromUtf8(row.CheckBoxCaption));
        // Black alone; blue for the preset run against red for the user-defined one.
        EXPECT_EQ(ChartColour(entry.Colour), QColor(0, 0, 0));
        EXPECT_EQ(ChartColour(entry.ColourA), QColor(0, 0, 255));
        EXPECT_EQ(ChartColour(entry.ColourB), QColor(255, 0, 0));
    }
    EXPECT_THROW(ChartQuantity(0), std::out_of_range);
    EXPECT_THROW(ChartQuantity(11), std::out_of_range);
}

// Each chart draws its own quantity under its own title, from the preset run
// alone or from both runs, out of a workspace where every series differs.
TEST(Catalogue, EachChartDrawsItsQuantityFromBothRuns)
{
    TModelWorkspace ws = ConstantPerFieldWorkspace();
    for (const TChartRow& row : ChartTable) {
        SCOPED_TRACE(row.Number);
        const QString preset = FormatChartValue(ConstantOf(row.Member, PresetConstant));
        const QString user = FormatChartValue(ConstantOf(row.Member, UserConstant));

        ws.CompareMode = 0;
        TPainted one;
        one.Paint(row.Number, ws);
        EXPECT_TRUE(one.HasText(QString::fromUtf8(row.Title)));
        EXPECT_EQ(one.Canvas.Ops().back().Text, preset); // the last value
        EXPECT_TRUE(one.HasText(preset));

        ws.CompareMode = 1;
        TPainted two;
        two.Paint(row.Number, ws);
        EXPECT_TRUE(two.HasText(QString::fromUtf8(row.CompareTitle)));
        const auto& ops = two.Canvas.Ops();
        ASSERT_GE(ops.size(), 2u);
        EXPECT_EQ(ops[ops.size() - 2].Text, preset);
        EXPECT_EQ(ops.back().Text, user);

        // The content the window's paint handler draws looks into those series.
        const TChartContent content = ChartContent(row.Number, ws);
        EXPECT_EQ(content.A.data(), (ws.ScenarioRun.*row.Member).Data());
        EXPECT_EQ(content.B.data(), (ws.UserRun.*row.Member).Data());
    }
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

// The knots of the user-defined run's paths: a thin dotted vertical at each
// knot's month inside the forecast, on the compare charts only; without a
// path, or on the preset run's chart, the same drawing as ever.
TEST(Catalogue, KnotsOfThePathsAreDottedVerticalsOnTheUserRunsCharts)
{
    const auto knotOps = [](const TPainted& painted) {
        return painted.Canvas.Select(
            [](const TDrawOp& op) { return op.Kind == TOpKind::Line && op.State.PenColor == KnotLineColour; });
    };
    TModelWorkspace ws = MarkedWorkspace(); // April 2002, 24 months
    ws.CompareMode = 1;
    TPainted without;
    without.Paint(1, ws);
    EXPECT_TRUE(knotOps(without).empty());

    // Knots in month 3 (July 2002) and month 20, one before the forecast, one after it.
    ws.UserParams.Paths.Set(&TScenarioParams::ArvCoverage, {{{CalendarMonth(2002, 1), 1},
                                                             {CalendarMonth(2002, 7), 2},
                                                             {CalendarMonth(2003, 12), 3},
                                                             {CalendarMonth(2010, 1), 4}}});
    ws.UserParams.Paths.Set(&TScenarioParams::TaxRate, {{{CalendarMonth(2002, 7), 30}}}); // the same month again
    TPainted with;
    with.Paint(1, ws);
    const std::vector<TDrawOp> dots = knotOps(with);
    ASSERT_FALSE(dots.empty());
    TRecordingCanvas measure(W, H);
    const TChartContent content = ChartContent(1, ws);
    const TChartGeometry g = MeasureChartGeometry(measure, W, H, content.Title, true, content.A, content.B);
    std::vector<int> columns;
    for (const TDrawOp& op : dots) {
        EXPECT_EQ(op.X0, op.X1) << "vertical";
        EXPECT_EQ(op.Y1, op.Y0 + 1) << "one pixel a dot";
        EXPECT_GE(op.Y0, g.T);
        EXPECT_LT(op.Y0, g.B);
        EXPECT_EQ(op.State.PenWidth, 1);
        if (std::find(columns.begin(), columns.end(), op.X0) == columns.end())
            columns.push_back(op.X0);
    }
    EXPECT_EQ(columns, (std::vector<int>{g.MonthX(3), g.MonthX(20)}));
    // Everything else is drawn as without the paths.
    const auto others = [&](const TPainted& painted) {
        return painted.Canvas.Select([](const TDrawOp& op) { return op.State.PenColor != KnotLineColour; }).size();
    };
    EXPECT_EQ(others(with), others(without));

    // The preset run's chart (no compare) shows no knots.
    ws.CompareMode = 0;
    TPainted preset;
    preset.Paint(1, ws);
    EXPECT_TRUE(knotOps(preset).empty());
}
