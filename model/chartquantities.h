#pragma once
// The ten quantities the charts show, in chart order, for everything that
// needs them without Qt: the batch runner's file names, the analyses that keep
// only the charted series of many runs, the layout rule's chart count.
#include <array>

#include "model/workspace.h"

inline constexpr int ChartCount = 10;

struct TChartQuantity {
    int Number;                   // chart N: CheckBoxN and PaintBoxN
    const char* Name;             // the TRunResults field's name, e.g. "GdpLevel"
    TSeries TRunResults::*Member; // that field
};

extern const std::array<TChartQuantity, ChartCount> ChartQuantities;
