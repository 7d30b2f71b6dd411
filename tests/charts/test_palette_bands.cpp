// The bands of an uncertainty analysis in the chart window: drawn behind the
// user-defined line of the compare charts while held, given by the read-out,
// gone after a run that shows something else, and no trace once cleared.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <vector>

#include "charts/catalogue.h"
#include "charts/paintbox.h"
#include "charts/readout.h"
#include "test_palette_fixture.h"

namespace {

void SetLinear(TSeries& series, double first, double step, int count)
{
    // Resize before filling so indices 0 to count-1 exist; values are first + step * i, e.g. first
    // 20, step 2, count 24 gives 20, 22, … 66.
    series.Resize(static_cast<std::uint32_t>(count), 0);
    for (int i = 0; i < count; ++i)
        series[static_cast<std::uint32_t>(i)] = first + step * i;
}

// Pixels of a shading in the user-defined line's red over the white panel:
// full red, equal green and blue, neither white nor the line itself.
int RedShadePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // White has green 255 and the pure red line has green 0, so the 40 to 235 window
            // counts only blended shades of red.
            if (c.red() == 255 && c.green() == c.blue() && c.green() > 40 && c.green() < 235)
                ++count;
        }
    return count;
}

} // namespace

// GDP level (chart 1) over 24 months from December 2008, the preset run rising
// from 10 by 1 a month, the user-defined run from 20 by 2, compared; the bands
// around the user-defined run: -6, -2, -1, +1 and +4 from its value.
class PaletteBandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TModelWorkspace& ws = Workspace();
        ws.StartMonth = 12;
        ws.StartYear = 2008;
        ws.MonthCount = 24;
        ws.CompareMode = 1;
        for (const auto& quantity : ChartQuantities) {
            // The pointer to member fills every chart quantity alike, so each chart gets the same
            // preset and user-defined series.
            SetLinear(ws.ScenarioRun.*quantity.Member, 10, 1, 24);
            SetLinear(ws.UserRun.*quantity.Member, 20, 2, 24);
        }
        // Both runs are marked completed; a user-defined run that is not completed gets no bands.
        ws.ScenarioRun.Completed = true;
        ws.UserRun.Completed = true;
        // Paint handlers are attached before showing; without them nothing is drawn and the
        // read-out stays empty.
        window.Form().AttachPaintHandlers();
        ASSERT_TRUE(window.Show());
    }
    TModelWorkspace& Workspace() { return window.Form().Workspace(); }

    std::shared_ptr<TEnsembleBands> Bands()
    {
        auto bands = std::make_shared<TEnsembleBands>();
        bands->Origin = EnsembleOriginOf(Workspace());
        for (auto& chart : bands->Statistics.Charts)
            for (int i = 0; i < 24; ++i) {
                const double v = 20 + 2 * i;
                // The fields are 5 %, 25 %, median, 75 % and 95 %, then the run's own value; at
                // month 23, v = 66 gives 60, 64, 65, 67, 70, as the read-out test expects.
                chart.push_back({v - 6, v - 2, v - 1, v + 1, v + 4, v});
            }
        return bands;
    }
    QImage Chart1() { return window.Chart(1)->grab().toImage(); }
    QString AtLastMonth()
    {
        const QSize box = window.Chart(1)->size();
        // Three pixels in from the right edge at mid-height falls on month 23, which is XI 2010
        // counted from XII 2008.
        return window.Form().ChartReadoutAt(1, QPoint(box.width() - 3, box.height() / 2));
    }

    TPaletteWindow window;
};

TEST_F(PaletteBandsTest, DrawnBehindTheUserLineAndGoneWithoutATraceWhenCleared)
{
    const QImage before = Chart1();
    EXPECT_EQ(RedShadePixels(before), 0);

    window.Form().SetEnsembleBands(Bands());
    const QImage withBands = Chart1();
    // With bands held, more than 200 pixels of red shading must appear.
    EXPECT_GT(RedShadePixels(withBands), 200);

    window.Form().ClearEnsembleBands();
    // After clearing, the whole image must equal the one drawn before the bands, pixel for pixel.
    EXPECT_EQ(Chart1(), before);
}

TEST_F(PaletteBandsTest, OnlyTheCompareChartsShowThem)
{
    // Compare mode 0 draws one series, so the read-out gives only the preset value, 33 at the last
    // month.
    Workspace().CompareMode = 0;
    const QImage plain = Chart1();
    window.Form().SetEnsembleBands(Bands());
    EXPECT_TRUE(window.Form().ChartBands(1).empty());
    EXPECT_EQ(Chart1(), plain);
    EXPECT_EQ(AtLastMonth(), "XI 2010\n33.00");
}

TEST_F(PaletteBandsTest, ReadOutGivesTheMedianAndBothBands)
{
    EXPECT_EQ(AtLastMonth(), "XI 2010\npreset: 33.00\nuser-defined: 66.00");
    window.Form().SetEnsembleBands(Bands());
    EXPECT_EQ(AtLastMonth(), "XI 2010\npreset: 33.00\nuser-defined: 66.00\nmedian: 65.00\n25-75 %: 64.00 - "
                             "67.00\n5-95 %: 60.00 - 70.00");
}

TEST_F(PaletteBandsTest, NotDrawnWhileTheUserRunDoesNotSpanTheirMonths)
{
    window.Form().SetEnsembleBands(Bands());
    // A 12-month user-defined run does not cover the bands' 24 months, so no bands are given.
    SetLinear(Workspace().UserRun.GdpLevel, 20, 2, 12);
    EXPECT_TRUE(window.Form().ChartBands(1).empty());
    SetLinear(Workspace().UserRun.GdpLevel, 20, 2, 24);
    // Restoring the length alone is not enough: an incomplete run also gets no bands.
    Workspace().UserRun.Completed = false;
    EXPECT_TRUE(window.Form().ChartBands(1).empty());
}

TEST_F(PaletteBandsTest, RunsThatShowSomethingElseClearThem)
{
    const struct {
        const char* Change;
        bool UserRun;
        void (*Apply)(TModelWorkspace&);
        // Per the table, bands survive a run only when no change touches that run's inputs; any
        // change to the period, or a user-defined run after a change to its values or the
        // constants, clears them.
        bool Kept;
    } cases[] = {
        {"nothing, user-defined run", true, [](TModelWorkspace&) {}, true},
        {"nothing, preset run", false, [](TModelWorkspace&) {}, true},
        {"preset scenario, preset run", false, [](TModelWorkspace& ws) { ws.ScenarioParams.TaxRate += 1; }, true},
        {"user-defined value, preset run", false, [](TModelWorkspace& ws) { ws.UserParams.TaxRate += 1; }, true},
        {"user-defined value, user-defined run", true, [](TModelWorkspace& ws) { ws.UserParams.TaxRate += 1; }, false},
        {"constants, user-defined run", true, [](TModelWorkspace& ws) { ws.Constants.DiscountRate += 0.01; }, false},
        {"period end, preset run", false, [](TModelWorkspace& ws) { ws.MonthCount = 36; }, false},
        {"period start, user-defined run", true, [](TModelWorkspace& ws) { ws.StartYear = 2009; }, false},
    };
    for (const auto& c : cases) {
        // The workspace is copied and restored after each case, so every case starts from the
        // fixture's state.
        const TModelWorkspace saved = Workspace();
        window.Form().SetEnsembleBands(Bands());
        c.Apply(Workspace());
        // The change is applied first, then the run is reported, which decides whether the held
        // bands survive.
        window.Form().RunMade(c.UserRun);
        EXPECT_EQ(window.Form().EnsembleBands() != nullptr, c.Kept) << c.Change;
        Workspace() = saved;
    }
}
