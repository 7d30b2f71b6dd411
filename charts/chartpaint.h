#pragma once
// Entry points of the chart drawing that the chart window, the batch runner and
// the export use. The drawing itself lives in chartdraw.h / catalogue.h.
#include <QImage>
#include <QPainter>
#include <QSize>

#include <span>

#include "analysis/quantiles.h"
#include "model/workspace.h"

// Makes the stand-in fonts for "Tahoma", "Arial Narrow" and "MS Sans Serif"
// available to Qt; a font that forces outlines (QFont::ForceOutline) gets a
// scalable stand-in for "MS Sans Serif" that a PDF page embeds. Safe to call more
// than once; call after the QGuiApplication exists.
void RegisterChartFonts();

struct TChartPaintContext {
    const TModelWorkspace* Workspace = nullptr;
    bool ShowGridlines = true;
    QSize BoxSize;          // the paint box's client size (W, H)
    QSize WindowClientSize; // the chart window's client size (for the frame)
};

// Draws chart n (1..10) exactly as its paint handler does: CompareMode of the
// workspace chooses the one-series chart or the compare chart.
void PaintCatalogueChart(int n, QPainter& painter, const TChartPaintContext& context);

// The same drawing into a white image of the given size (window client = size).
QImage RenderChartImage(int n, const TModelWorkspace& workspace, bool showGridlines, QSize size);
// Chart n with the bands of an ensemble (PaintBandChart) into a white image.
QImage RenderBandChartImage(int n, const TModelWorkspace& workspace, std::span<const TQuantiles> bands,
                            bool showGridlines, QSize size);
