#pragma once
// The pairs plot of a posterior: for k fitted parameters a k x k grid of
// cells, each below the diagonal a scatter of the draws of one parameter
// (across) against another (up), each on the diagonal the parameter's name
// over a histogram of its draws. Drawn on the chart canvas like the charts.
#include <QRect>
#include <string>
#include <vector>

#include "charts/canvas.h"

// Bins of the diagonal's histograms.
inline constexpr int PairsPlotBins = 12;
// A draw's mark: a square of this side, in pixels.
inline constexpr int PairsPlotMark = 2;

// draws[r][k]: parameter k of draw r, one name per parameter. Nothing is
// drawn for no parameters or no draws; values that are not finite are left out.
void DrawPairsPlot(TChartCanvas& canvas, const QRect& box, const std::vector<std::string>& names,
                   const std::vector<std::vector<double>>& draws);

// The cell of parameters (row, column) in a plot of `count` parameters.
QRect PairsPlotCell(const QRect& box, int count, int row, int column);
