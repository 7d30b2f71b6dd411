#pragma once
// The tornado chart of a one-way sensitivity analysis: one horizontal bar per
// parameter around the base value of the outcome, widest swing on top, the
// part toward the low end's outcome in one colour and toward the high end's in
// another, the parameter's value written at each end of its bar.
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/sensitivity.h"
#include "charts/chartdraw.h"
#include "charts/vocabulary.h"

inline constexpr QColor TornadoLowColour = clBlue; // the outcome with the parameter at its low end
inline constexpr QColor TornadoHighColour = clRed; // ... at its high end

struct TTornadoBar {
    std::size_t Row = 0; // index in TSensitivityResult::Rows
    QString Caption;
    double LowValue = 0; // the parameter's values at the two ends
    double HighValue = 0;
    double OutcomeLow = 0;
    double OutcomeHigh = 0;
    bool Failed = false;
    QString Message; // why the row failed
};

struct TTornadoChart {
    QString Title;
    TOutcome Outcome = TOutcome::GdpPresentValue;
    bool HasBase = false;          // the base run completed
    double Base = 0;               // the outcome of the base run
    std::vector<TTornadoBar> Bars; // top to bottom
};

// The chart of a result: bars in rank order with the failed rows last, the
// outcome and the base value in the title.
TTornadoChart TornadoChartOf(const TSensitivityResult& result);

// Where a bar lies: the row band [Top, Bottom) down, and across the x of the
// base value and of each end's outcome.
struct TTornadoBarBox {
    int Top = 0;
    int Bottom = 0;
    int LowX = 0;
    int HighX = 0;
};

struct TTornadoGeometry {
    int W = 0, H = 0;
    int TitleHeight = 0;
    int T = 0, B = 0, L = 0, R = 0; // the plot area
    int LabelRight = 0;             // captions end here
    int RowHeight = 0;
    double Min = 0; // the outcome at L
    double S = 0;   // pixels per unit of outcome
    int BaseX = 0;
    std::vector<TTornadoBarBox> Bars; // as chart.Bars

    // x of an outcome value.
    int X(double value) const;
};

// The layout DrawTornado uses in a box of width x height; text is measured on
// canvas c, whose font this changes; nothing is drawn.
TTornadoGeometry MeasureTornado(TChartCanvas& c, int width, int height, const TTornadoChart& chart);
void DrawTornado(const TChartBox& box, const TTornadoChart& chart);

enum class TTornadoEnd { Low, High };
struct TTornadoHit {
    std::size_t Bar = 0; // index in chart.Bars
    TTornadoEnd End = TTornadoEnd::Low;
    friend bool operator==(const TTornadoHit&, const TTornadoHit&) = default;
};
// The bar part under (x, y), if any (a failed row has none).
std::optional<TTornadoHit> TornadoHitAt(const TTornadoGeometry& geometry, const TTornadoChart& chart, int x, int y);
// The tool tip of a bar: both runs' parameter value and outcome, and the swing.
QString TornadoToolTip(const TTornadoChart& chart, std::size_t bar);

// The size a tornado chart of that many bars is drawn at unless asked otherwise:
// 760 pixels wide, 26 pixels a bar below the title, axis and legend.
QSize TornadoChartSize(std::size_t bars);

// The drawing into a white image of the given size.
QImage RenderTornadoImage(const TTornadoChart& chart, QSize size);
