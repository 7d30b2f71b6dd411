#pragma once
// The small chart of a parameter's path over the forecast: the monthly values
// as a line, the constant the parameter has without its path as a dashed
// line, the knots inside the forecast as dots on the path, framed, with the
// lowest and highest value written at the left edge.
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>

#include "charts/canvas.h"
#include "model/parampath.h"

struct TPathChartInput {
    const TParamPath* Path = nullptr; // nullptr: the constant alone
    double Constant = 0;
    std::int32_t FirstMonth = 0; // calendar month of forecast month 0
    std::int32_t MonthCount = 2;
    QString DecimalSeparator = QStringLiteral(".");
    // How the lowest and highest value are written; empty: as the charts'
    // axes write values (FormatChartValue with DecimalSeparator).
    std::function<QString(double)> ValueText;
};

void DrawPathChart(TChartCanvas& canvas, const QRect& box, const TPathChartInput& input);
