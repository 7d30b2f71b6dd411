// Observations on the chart window's charts: people living with HIV on the
// HIV-infected chart in millions at their period's last month, deaths on the
// HIV deaths chart per month of their period in hundreds of thousands; other
// groups, other charts, missing figures and periods outside the forecast give
// no point; a chart with points draws them, one without draws as before.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "charts/chartpaint.h"
#include "model/chartquantities.h"
#include "model/modelrun.h"
#include "model/presets.h"

namespace {

int ChartOf(const char* name)
{
    for (int n = 1; n <= ChartCount; ++n)
        if (std::string(ChartQuantity(n).Name) == name)
            return n;
    return 0;
}

TObservation Obs(int year, TObservedGroup group, TObservedIndicator indicator, double value)
{
    TObservation o;
    o.Period = {CalendarMonth(year, 1), CalendarMonth(year, 12)};
    o.Group = group;
    o.Indicator = indicator;
    o.Value = value;
    return o;
}

TModelWorkspace Workspace()
{
    TModelWorkspace ws;
    ws.StartMonth = 1;
    ws.StartYear = 2002;
    ws.MonthCount = 24;
    ApplyPreset(ws, TPreset::Pessimistic);
    ws.DrugUsersData.Resize(HistoryMonths, 100.0);
    ws.NonDrugUsersData.Resize(HistoryMonths, 50.0);
    RunModel(ws, ws.ScenarioParams, ws.ScenarioRun);
    return ws;
}

TEST(ObservationPoints, EachMatchingChartTakesItsObservationsInItsUnits)
{
    const TModelWorkspace ws = Workspace();
    TObservation ranged = Obs(2002, TObservedGroup::Total, TObservedIndicator::Plhiv, 2e6);
    ranged.Low = 1.5e6;
    ranged.High = 2.5e6;
    TObservation missing = Obs(2003, TObservedGroup::Total, TObservedIndicator::Plhiv, 0);
    missing.Kind = TObservedKind::Missing;
    const std::vector<TObservation> observations = {
        ranged,
        missing,
        Obs(2003, TObservedGroup::Total, TObservedIndicator::Deaths, 1.2e5),
        Obs(2003, TObservedGroup::Idu, TObservedIndicator::Deaths, 5e4),     // a group: not the chart's quantity
        Obs(2004, TObservedGroup::Total, TObservedIndicator::Deaths, 1e5),   // after the forecast
        Obs(2002, TObservedGroup::Total, TObservedIndicator::Registered, 9), // no chart shows it
    };
    const std::vector<TChartPoint> infected = ChartObservationPoints(ChartOf("HivInfected"), ws, observations);
    ASSERT_EQ(infected.size(), 1u);
    EXPECT_EQ(infected[0].First, 11u);
    EXPECT_EQ(infected[0].Last, 11u);
    EXPECT_DOUBLE_EQ(infected[0].Value, 2.0);
    EXPECT_DOUBLE_EQ(*infected[0].Low, 1.5);
    EXPECT_DOUBLE_EQ(*infected[0].High, 2.5);
    const std::vector<TChartPoint> deaths = ChartObservationPoints(ChartOf("HivDeaths"), ws, observations);
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(deaths[0].First, 12u);
    EXPECT_EQ(deaths[0].Last, 23u);
    EXPECT_DOUBLE_EQ(deaths[0].Value, 0.1); // 10 000 a month
    EXPECT_TRUE(ChartObservationPoints(ChartOf("GdpLevel"), ws, observations).empty());
}

QImage Paint(int n, const TModelWorkspace& ws, std::span<const TChartPoint> points)
{
    QImage image(QSize(300, 200), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintCatalogueChart(n, painter, {&ws, true, image.size(), image.size(), {}, points});
    return image;
}

TEST(ObservationPoints, AChartWithoutObservationsDrawsAsBeforeAndOneWithThemDrawsThem)
{
    const TModelWorkspace ws = Workspace();
    const int n = ChartOf("HivInfected");
    EXPECT_EQ(Paint(n, ws, {}), RenderChartImage(n, ws, true, QSize(300, 200)));
    const TChartPoint point{5, 5, ws.ScenarioRun.HivInfected[5] * 2, {}, {}, false};
    EXPECT_NE(Paint(n, ws, std::span(&point, 1)), Paint(n, ws, {}));
}

} // namespace
