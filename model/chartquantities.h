#pragma once
// The ten charts, in chart order: the one table every part reads. The chart
// window takes its titles, check-box captions and check-box places from it, the
// layout rule its groups and ranks, the batch runner its file stems and units,
// the analyses the charted series of many runs. Standard library only, so the
// layout rule, the analyses and the batch runner need no Qt to use it.
#include <array>
#include <cstdint>

#include "model/workspace.h"

inline constexpr int ChartCount = 10;

// The three groups of charts (one group box each) and the ungrouped charts.
enum class TChartGroup { None, Gdp, Hiv, Capital };

// A colour as 0xRRGGBB.
using TChartRgb = std::uint32_t;
inline constexpr TChartRgb ChartRgbBlack = 0x000000;
inline constexpr TChartRgb ChartRgbBlue = 0x0000FF;
inline constexpr TChartRgb ChartRgbRed = 0xFF0000;

// A control's place inside its parent, in pixels.
struct TChartControlRect {
    int Left, Top, Width, Height;
};

struct TChartQuantity {
    int Number;                   // chart N: CheckBoxN and PaintBoxN
    const char* Name;             // the TRunResults field's name, e.g. "GdpLevel"
    TSeries TRunResults::*Member; // that field
    const char* Title;            // one-series chart (UTF-8)
    const char* CompareTitle;     // compare chart (UTF-8)
    const char* CheckBoxCaption;  // caption of CheckBoxN (UTF-8)
    const char* Unit;             // the quantity's unit, in English
    TChartGroup Group;            // CheckBoxN stands in this group's box (None: in Panel2)
    int Rank;                     // placement rank: lower ranks take earlier slots
    TChartControlRect CheckBox;   // CheckBoxN's place in its group box or in Panel2
    const char* FileStem;         // the chart image's file name without ".png"
    TChartRgb Colour;             // the one-series chart's line
    TChartRgb ColourA;            // the compare chart's preset run (A)
    TChartRgb ColourB;            // the compare chart's user-defined run (B)
};

extern const std::array<TChartQuantity, ChartCount> ChartQuantities;

// Chart n, 1..10; throws std::out_of_range otherwise.
const TChartQuantity& ChartQuantity(int n);
