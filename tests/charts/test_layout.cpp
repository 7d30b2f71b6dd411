// The chart layout rule over every one of the 1,024 selections, against a
// statement of the rule written out independently (layout_rule.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "charts/layout.h"
#include "layout_rule.h"

namespace {

using namespace layout_rule;

// Collects the chart numbers of the slots in slot order, so a test can compare the order the rule
// chose without looking at the bounds.
std::vector<int> ChartsOf(const TArrangement& a)
{
    std::vector<int> charts;
    for (const auto& slot : a.Slots)
        charts.push_back(slot.Chart);
    return charts;
}

// --- tests ---------------------------------------------------------------

TEST(ArrangeChartsRule, EverySelectionFollowsTheRule)
{
    // Counts, for each selection size, the selections the rule tiles. It is cleared for each
    // window size, so after the loop it holds only the last size's counts, which the total check
    // below reads.
    std::map<int, int> arrangeablePerN;
    int fallbacks = 0;
    // The same masks run at four sizes, from the start-up chart area down to 599 x 2 and 0 x 0.
    // The per-size count check expects identical counts each time, so whether a selection tiles
    // must not depend on the size.
    for (const auto& [W, H] : std::vector<std::pair<int, int>>{{612, 369}, {601, 367}, {599, 2}, {0, 0}}) {
        arrangeablePerN.clear();
        fallbacks = 0;
        // Every mask from 0 to 1023, the 1,024 selections. Mask 0 gives the empty selection, which
        // falls into the Nothing branch.
        for (unsigned mask = 0; mask < 1024; ++mask) {
            const auto charts = ChartsOfMask(mask);
            const int n = static_cast<int>(charts.size());
            const auto a = ArrangeChartsRule(SelectionOf(charts), W, H);
            // Placed before the assertions, so any failure below reports the mask and width. The
            // height is not in the trace.
            SCOPED_TRACE("mask " + std::to_string(mask) + " W " + std::to_string(W));
            // Three outcomes. An arrangeable selection is tiled in the expected order with the
            // expected bounds. A non-arrangeable selection of exactly three falls back with no
            // slots. Any other selection gives Nothing with no slots.
            if (ExpectedArrangeable(charts)) {
                ++arrangeablePerN[n];
                ASSERT_EQ(a.Outcome, TArrangeOutcome::Tiled);
                ASSERT_EQ(ChartsOf(a), ExpectedOrder(charts));
                const auto tiling = ExpectedTiling(n, W, H);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(a.Slots[i].Bounds, tiling[i]) << "slot " << i + 1;
            } else if (n == 3) {
                ++fallbacks;
                ASSERT_EQ(a.Outcome, TArrangeOutcome::FallbackOnePerGroup);
                ASSERT_TRUE(a.Slots.empty());
            } else {
                ASSERT_EQ(a.Outcome, TArrangeOutcome::Nothing);
                ASSERT_TRUE(a.Slots.empty());
            }
        }
        // The counts add up to 293. All 10 single charts and all 45 pairs tile, 83 of the 120
        // possible triples, 91 of the 210 sets of four, 52 of 252 and 12 of 210.
        EXPECT_EQ(arrangeablePerN, (std::map<int, int>{{1, 10}, {2, 45}, {3, 83}, {4, 91}, {5, 52}, {6, 12}}));
        // The 120 ways to pick three of ten charts, minus the 83 that tile, leaves 37 triples that
        // must fall back.
        EXPECT_EQ(fallbacks, 120 - 83);
    }
    // Sums the map left by the last size's pass. Each pass has already been checked against the
    // same counts.
    int total = 0;
    for (const auto& [n, count] : arrangeablePerN)
        total += count;
    EXPECT_EQ(total, 293);
}

TEST(ArrangeChartsRule, WorkedExamplesAndFixedOrders)
{
    struct TCase {
        std::set<int> Charts;
        std::vector<int> Order;
    };
    // Order is not simply ascending: chart 7 moves ahead of 2 in {2, 7, 8, 9}, and ahead of 6 in
    // {6, 7, 8}, yet {1, 7} keeps its ascending order.
    const std::vector<TCase> cases = {
        {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {{2, 7, 8, 9}, {7, 2, 8, 9}},
        {{1, 7}, {1, 7}},
        {{3, 8}, {3, 8}},
        {{6, 9, 10}, {6, 9, 10}},
        {{6, 7, 8}, {7, 6, 8}},
        {{2, 4, 7, 9}, {7, 2, 4, 9}},
        {{2, 3, 4, 5, 6, 7}, {7, 2, 3, 4, 5, 6}},
        {{1, 2, 3, 4, 5, 9}, {1, 2, 3, 4, 5, 9}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChartsOf(ArrangeChartsRule(SelectionOf(c.Charts), 600, 300)), c.Order);
    for (const auto& [charts, order] : ExpectedFixed)
        EXPECT_EQ(ChartsOf(ArrangeChartsRule(SelectionOf(charts), 600, 300)), order);
}

TEST(ArrangeChartsRule, NotArrangeableSelections)
{
    // Two charts of one group among three: fall back to one-per-group mode.
    EXPECT_EQ(ArrangeChartsRule(SelectionOf({1, 3, 7}), 600, 300).Outcome, TArrangeOutcome::FallbackOnePerGroup);
    // Four or more: nothing, and no fallback.
    EXPECT_EQ(ArrangeChartsRule(SelectionOf({1, 3, 7, 8}), 600, 300).Outcome, TArrangeOutcome::Nothing);
    EXPECT_EQ(ArrangeChartsRule(SelectionOf({6, 9, 10, 2}), 600, 300).Outcome, TArrangeOutcome::Nothing);
    EXPECT_EQ(ArrangeChartsRule(SelectionOf({}), 600, 300).Outcome, TArrangeOutcome::Nothing);
    EXPECT_EQ(ArrangeChartsRule(SelectionOf({1, 2, 3, 4, 5, 6, 8}), 600, 300).Outcome, TArrangeOutcome::Nothing);
}

// Slot sizes come from integer division, so leftover pixels stay uncovered. For example, 601 / 2 =
// 300 places two slots at 0 and 300 and leaves column 600, and 599 / 3 = 199 leaves columns 597
// and 598.
TEST(ArrangeChartsRule, OddSizesLeaveTheRemainderUncovered)
{
    const auto two = ArrangeChartsRule(SelectionOf({1, 2}), 601, 369);
    ASSERT_EQ(two.Slots.size(), 2u);
    EXPECT_EQ(two.Slots[0].Bounds, (TBounds{0, 0, 300, 369}));
    EXPECT_EQ(two.Slots[1].Bounds, (TBounds{300, 0, 300, 369})); // column 600 uncovered

    const auto six = ArrangeChartsRule(SelectionOf({1, 2, 3, 4, 5, 6}), 599, 369);
    ASSERT_EQ(six.Slots.size(), 6u);
    const std::vector<int> lefts = {0, 199, 398, 0, 199, 398};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(six.Slots[i].Bounds.Left, lefts[i]);
        EXPECT_EQ(six.Slots[i].Bounds.Width, 199); // columns 597 and 598 uncovered
        EXPECT_EQ(six.Slots[i].Bounds.Top, i < 3 ? 0 : 184);
        EXPECT_EQ(six.Slots[i].Bounds.Height, 184); // row 368 uncovered
    }

    // With three charts, the first spans the full width 601 over the top half (367 / 2 = 183). The
    // other two split the bottom row at 601 / 2 = 300.
    const auto three = ArrangeChartsRule(SelectionOf({6, 9, 10}), 601, 367);
    EXPECT_EQ(three.Slots[0].Bounds, (TBounds{0, 0, 601, 183}));
    EXPECT_EQ(three.Slots[1].Bounds, (TBounds{0, 183, 300, 183}));
    EXPECT_EQ(three.Slots[2].Bounds, (TBounds{300, 183, 300, 183}));

    // With five charts, the top row holds two slots 300 wide and the bottom row three slots 601 /
    // 3 = 200 wide, so slot 5 starts at 400.
    const auto five = ArrangeChartsRule(SelectionOf({1, 2, 3, 4, 5}), 601, 367);
    EXPECT_EQ(five.Slots[1].Bounds, (TBounds{300, 0, 300, 183}));
    EXPECT_EQ(five.Slots[4].Bounds, (TBounds{400, 183, 200, 183}));
}

} // namespace
