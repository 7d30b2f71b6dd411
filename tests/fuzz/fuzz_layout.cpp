// ArrangeChartsRule on every selection and arbitrary chart-area sizes.
// Bytes 0-1: the ten check marks; bytes 2-5 and 6-9: width and height
// (0..INT_MAX). Properties: the outcome, the order and the tiles are those of
// the rule as the layout tests state it (charts/layout_rule.h); tiled charts
// are exactly the checked ones, each once, inside the panel, not overlapping,
// and with full-size panels they cover it.
#include <climits>
#include <cstdint>
#include <set>

#include "charts/layout.h"
#include "charts/layout_rule.h"
#include "fuzz_check.h"

namespace {

// Reads four bytes from `at` onwards as a big-endian number, with zeros past the end of the input.
// The callers' offsets overlap: offset 0 feeds the marks, and offsets 2 and 6 feed the two sizes.
std::uint32_t Take32(const std::uint8_t* data, std::size_t size, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i)
        value = (value << 8) | (i < size ? data[i] : 0);
    return value;
}

// Intersects the two rectangles in long long, so that Left + Width near INT_MAX cannot overflow
// int. Rectangles that only touch do not overlap: a at Left 0, Width 100 and b at Left 100 give
// left 100 and right 100, so left < right fails.
bool Overlap(const TBounds& a, const TBounds& b)
{
    const long long left = std::max<long long>(a.Left, b.Left);
    const long long right =
        std::min<long long>(static_cast<long long>(a.Left) + a.Width, static_cast<long long>(b.Left) + b.Width);
    const long long top = std::max<long long>(a.Top, b.Top);
    const long long bottom =
        std::min<long long>(static_cast<long long>(a.Top) + a.Height, static_cast<long long>(b.Top) + b.Height);
    return left < right && top < bottom;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Shifting by 16 keeps only bytes 0 and 1, and bit n-1 marks chart n. For example, bytes 0x01
    // 0x05 give marks 0x105, which checks charts 1, 3 and 9.
    const std::uint32_t marks = Take32(data, size, 0) >> 16;
    // Masking with INT_MAX clears the sign bit, so both sizes fall in 0..INT_MAX and a zero-sized
    // panel is possible.
    const int width = static_cast<int>(Take32(data, size, 2) & INT_MAX);
    const int height = static_cast<int>(Take32(data, size, 6) & INT_MAX);
    TChartSelection selection{};
    for (int n = 1; n <= ChartCount; ++n)
        selection[n - 1] = (marks >> (n - 1)) & 1;
    const int checked = CheckedCount(selection);

    // The same selection as a set of chart numbers, the form the layout_rule helpers take.
    std::set<int> checkedCharts;
    for (int n = 1; n <= ChartCount; ++n)
        if (selection[n - 1])
            checkedCharts.insert(n);

    const TArrangement arrangement = ArrangeChartsRule(selection, width, height);
    // A selection the rule refuses gets no slots. With exactly three checked charts the outcome is
    // FallbackOnePerGroup, otherwise Nothing. The refused counts may only be 0 or 3 and more, so
    // one or two charts must always tile.
    if (!layout_rule::ExpectedArrangeable(checkedCharts)) {
        const TArrangeOutcome expected = checked == 3 ? TArrangeOutcome::FallbackOnePerGroup : TArrangeOutcome::Nothing;
        FUZZ_CHECK(arrangement.Outcome == expected && arrangement.Slots.empty(), "marks %03x: outcome %d", marks,
                   static_cast<int>(arrangement.Outcome));
        FUZZ_CHECK(checked == 0 || checked >= 3, "marks %03x: %d charts refused", marks, checked);
        return 0;
    }
    FUZZ_CHECK(arrangement.Outcome == TArrangeOutcome::Tiled, "marks %03x: not tiled", marks);
    FUZZ_CHECK(static_cast<int>(arrangement.Slots.size()) == checked, "marks %03x: %zu slots for %d charts", marks,
               arrangement.Slots.size(), checked);
    // The expected order and tiles are indexed by slot position, so slot i must hold order[i] at
    // exactly tiles[i].
    const std::vector<int> order = layout_rule::ExpectedOrder(checkedCharts);
    const std::vector<TBounds> tiles = layout_rule::ExpectedTiling(checked, width, height);
    for (std::size_t i = 0; i < arrangement.Slots.size(); ++i) {
        const TChartSlot& slot = arrangement.Slots[i];
        FUZZ_CHECK(slot.Chart == order[i], "marks %03x: slot %zu holds chart %d, the rule puts chart %d", marks, i,
                   slot.Chart, order[i]);
        FUZZ_CHECK(slot.Bounds == tiles[i], "marks %03x, %dx%d: slot %zu at %d,%d size %dx%d, the rule's %d,%d %dx%d",
                   marks, width, height, i, slot.Bounds.Left, slot.Bounds.Top, slot.Bounds.Width, slot.Bounds.Height,
                   tiles[i].Left, tiles[i].Top, tiles[i].Width, tiles[i].Height);
    }
    // This second pass checks geometric properties that hold apart from the rule's exact tiles.
    std::set<int> charts;
    long long area = 0;
    for (std::size_t i = 0; i < arrangement.Slots.size(); ++i) {
        const TChartSlot& slot = arrangement.Slots[i];
        const TBounds& r = slot.Bounds;
        FUZZ_CHECK(slot.Chart >= 1 && slot.Chart <= ChartCount && selection[slot.Chart - 1],
                   "marks %03x: chart %d shown", marks, slot.Chart);
        // insert returns false for a chart already seen, which catches duplicate slots.
        FUZZ_CHECK(charts.insert(slot.Chart).second, "marks %03x: chart %d twice", marks, slot.Chart);
        FUZZ_CHECK(r.Left >= 0 && r.Top >= 0 && r.Width >= 0 && r.Height >= 0 &&
                       static_cast<long long>(r.Left) + r.Width <= width &&
                       static_cast<long long>(r.Top) + r.Height <= height,
                   "marks %03x, %dx%d: chart %d at %d,%d size %dx%d", marks, width, height, slot.Chart, r.Left, r.Top,
                   r.Width, r.Height);
        // Each slot is tested against every earlier one, so all pairs are covered once.
        for (std::size_t j = 0; j < i; ++j)
            FUZZ_CHECK(!Overlap(r, arrangement.Slots[j].Bounds), "marks %03x, %dx%d: charts %d and %d overlap", marks,
                       width, height, slot.Chart, arrangement.Slots[j].Chart);
        // With no overlaps, the summed areas in long long cannot exceed the panel's own area
        // without a tile lying outside it.
        area += static_cast<long long>(r.Width) * r.Height;
    }
    FUZZ_CHECK(area <= static_cast<long long>(width) * height, "marks %03x: charts cover more than the panel", marks);
    // Divisible sizes leave no gaps.
    if (width % 6 == 0 && height % 2 == 0)
        FUZZ_CHECK(area == static_cast<long long>(width) * height, "marks %03x, %dx%d: the charts leave gaps", marks,
                   width, height);
    // The order is the rule's own and the same for any size.
    const TArrangement other = ArrangeChartsRule(selection, 600, 400);
    // The 600x400 arrangement of the same selection is compared chart by chart, position by
    // position.
    for (std::size_t i = 0; i < arrangement.Slots.size(); ++i)
        FUZZ_CHECK(other.Slots[i].Chart == arrangement.Slots[i].Chart, "marks %03x: order depends on the size", marks);
    return 0;
}
