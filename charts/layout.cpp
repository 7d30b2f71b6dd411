/*
 * Turns the ten check marks into the charts to show and their pixel bounds. CheckedCharts lists
 * the checked chart numbers in ascending order, IsArrangeable decides whether they can be tiled,
 * SlotOrder orders them and SlotBounds places slot i of the tiling for that count.
 * ArrangeChartsRule runs these in that order, and it calls SlotOrder only after IsArrangeable has
 * passed.
 */
#include "charts/layout.h"

#include <algorithm>

namespace {

// Selections placed in an order of their own instead of rank order.
struct TFixedOrder {
    // Must be ascending: it is compared with == against CheckedCharts, which lists charts in
    // ascending order.
    std::vector<int> Charts; // ascending
    std::vector<int> Order;
};
const std::vector<TFixedOrder>& FixedOrders()
{
    // An entry whose Order equals its Charts still counts, because it takes the place of the rank
    // sort for that selection.
    static const std::vector<TFixedOrder> orders = {
        {{4, 7, 8}, {7, 4, 8}},         {{5, 7, 8}, {7, 5, 8}},         {{6, 7, 8}, {7, 6, 8}},
        {{2, 8, 9}, {8, 2, 9}},         {{2, 8, 10}, {8, 2, 10}},       {{1, 4, 8, 9}, {1, 4, 8, 9}},
        {{1, 4, 8, 10}, {1, 4, 8, 10}}, {{2, 4, 8, 9}, {8, 2, 4, 9}},   {{2, 5, 8, 9}, {8, 2, 5, 9}},
        {{2, 4, 8, 10}, {8, 2, 4, 10}}, {{2, 5, 8, 10}, {8, 2, 5, 10}}, {{4, 7, 8, 9}, {7, 8, 9, 4}},
        {{5, 7, 8, 9}, {7, 8, 9, 5}},   {{4, 7, 8, 10}, {7, 8, 10, 4}}, {{5, 7, 8, 10}, {7, 8, 10, 5}},
    };
    return orders;
}

std::vector<int> CheckedCharts(const TChartSelection& selection)
{
    std::vector<int> charts;
    for (int n = 1; n <= ChartCount; ++n)
        if (selection[n - 1])
            charts.push_back(n);
    return charts;
}

// A slot edge in units of the chart area: 0, W, W div 2, W div 3, 2 * (W div 3)
// across; 0, H, H div 2 down.
enum TSpan : unsigned char { Zero, Whole, Half, Third, TwoThirds };

// Integer division decides the edges: with W = 100, Third gives 33 and TwoThirds gives 66, so the
// last third-wide slot covers 66 to 98.
int SpanOf(TSpan span, int size)
{
    switch (span) {
    case Zero:
        return 0;
    case Whole:
        return size;
    case Half:
        return size / 2;
    case Third:
        return size / 3;
    case TwoThirds:
        return 2 * (size / 3);
    }
    return 0;
}

struct TSlotSpans {
    TSpan Left, Top, Width, Height;
};

// The six tilings, slot 1 first.
const std::array<std::vector<TSlotSpans>, MaxTiledCharts + 1>& Tilings()
{
    // Indexed by chart count, so entry 0 is empty. For three charts, one full-width chart sits on
    // top. For five, two halves sit on top and three thirds below: with W = 300 and H = 200, slot
    // 3 is {0, 100, 100, 100}.
    static const std::array<std::vector<TSlotSpans>, MaxTiledCharts + 1> tilings = {{
        {},
        {{Zero, Zero, Whole, Whole}},
        {{Zero, Zero, Half, Whole}, {Half, Zero, Half, Whole}},
        {{Zero, Zero, Whole, Half}, {Zero, Half, Half, Half}, {Half, Half, Half, Half}},
        {{Zero, Zero, Half, Half}, {Half, Zero, Half, Half}, {Zero, Half, Half, Half}, {Half, Half, Half, Half}},
        {{Zero, Zero, Half, Half},
         {Half, Zero, Half, Half},
         {Zero, Half, Third, Half},
         {Third, Half, Third, Half},
         {TwoThirds, Half, Third, Half}},
        {{Zero, Zero, Third, Half},
         {Third, Zero, Third, Half},
         {TwoThirds, Zero, Third, Half},
         {Zero, Half, Third, Half},
         {Third, Half, Third, Half},
         {TwoThirds, Half, Third, Half}},
    }};
    return tilings;
}

} // namespace

int CheckedCount(const TChartSelection& selection)
{
    return static_cast<int>(std::count(selection.begin(), selection.end(), true));
}

bool IsArrangeable(const TChartSelection& selection)
{
    const int n = CheckedCount(selection);
    if (n == 0 || n > MaxTiledCharts)
        return false;
    if (n <= 2)
        return true;
    const auto charts = CheckedCharts(selection);
    // This is the only selection of three or more that may hold more than one chart of a group.
    if (charts == std::vector<int>{6, 9, 10})
        return true;
    // Only the Gdp, Hiv and Capital groups are capped at one chart; the fourth group has no limit.
    std::array<int, 4> perGroup{};
    for (int chart : charts)
        ++perGroup[static_cast<int>(ChartQuantity(chart).Group)];
    return perGroup[static_cast<int>(TChartGroup::Gdp)] <= 1 && perGroup[static_cast<int>(TChartGroup::Hiv)] <= 1 &&
           perGroup[static_cast<int>(TChartGroup::Capital)] <= 1;
}

std::vector<int> SlotOrder(const TChartSelection& selection)
{
    auto charts = CheckedCharts(selection);
    for (const auto& fixed : FixedOrders())
        if (fixed.Charts == charts)
            return fixed.Order;
    // The stable sort keeps charts of equal rank in ascending chart number.
    std::stable_sort(charts.begin(), charts.end(),
                     [](int a, int b) { return ChartQuantity(a).Rank < ChartQuantity(b).Rank; });
    return charts;
}

TBounds SlotBounds(int n, int i, int width, int height)
{
    // at() throws std::out_of_range when n is above MaxTiledCharts or i is not below n.
    const auto& spans = Tilings().at(n).at(i);
    return {SpanOf(spans.Left, width), SpanOf(spans.Top, height), SpanOf(spans.Width, width),
            SpanOf(spans.Height, height)};
}

TArrangement ArrangeChartsRule(const TChartSelection& selection, int width, int height)
{
    TArrangement result;
    const int n = CheckedCount(selection);
    if (n == 0 || n > MaxTiledCharts)
        return result;
    // Only three charts fall back to one-per-group mode; an unarrangeable selection of four to six
    // charts gives Nothing.
    if (!IsArrangeable(selection)) {
        if (n == 3)
            result.Outcome = TArrangeOutcome::FallbackOnePerGroup;
        return result;
    }
    result.Outcome = TArrangeOutcome::Tiled;
    const auto order = SlotOrder(selection);
    for (int i = 0; i < n; ++i)
        result.Slots.push_back({order[i], SlotBounds(n, i, width, height)});
    return result;
}
