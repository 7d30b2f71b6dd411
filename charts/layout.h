#pragma once
// The chart layout rule: which of the ten charts are shown, in which slot order
// and with which bounds, from the ten check marks and the chart area's size.
// Pure: no widgets, so the whole rule can be checked over every selection.
#include <array>
#include <vector>

#include "model/chartquantities.h" // ChartCount, each chart's group and rank

// At most this many charts are tiled at once.
inline constexpr int MaxTiledCharts = 6;

struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TBounds&, const TBounds&) = default;
};

// Element n - 1 is true while chart n is checked.
using TChartSelection = std::array<bool, ChartCount>;

enum class TArrangeOutcome {
    Nothing,             // nothing is shown, nothing else changes
    Tiled,               // Slots hold the charts to show, slot 1 first
    FallbackOnePerGroup, // three charts that cannot be tiled: nothing is shown and
                         // one-per-group mode is selected (RadioButton1Click)
};

struct TChartSlot {
    int Chart; // 1..10
    TBounds Bounds;
    friend bool operator==(const TChartSlot&, const TChartSlot&) = default;
};

struct TArrangement {
    TArrangeOutcome Outcome = TArrangeOutcome::Nothing;
    std::vector<TChartSlot> Slots;
};

int CheckedCount(const TChartSelection& selection);

// One or two charts of any kind; three to six with at most one chart of each
// group; or exactly the capital group (6, 9, 10).
bool IsArrangeable(const TChartSelection& selection);

// The checked charts in slot order (placement rank, then chart number; a few
// selections have an order of their own). Meaningful for arrangeable selections.
std::vector<int> SlotOrder(const TChartSelection& selection);

// Bounds of slot i (0-based) of the tiling for n charts in a W x H area.
TBounds SlotBounds(int n, int i, int width, int height);

// The whole rule applied to one selection and chart-area size.
TArrangement ArrangeChartsRule(const TChartSelection& selection, int width, int height);
