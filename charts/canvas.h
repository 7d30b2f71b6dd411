#pragma once
// The small 2-D canvas the chart drawing paints on: exactly the operations a
// line chart needs (fonts, brush, pen, text measured and written on a filled box,
// rectangles, lines, frames, filled polygons). TQPainterCanvas draws on a QPainter; tests record.
#include <QColor>
#include <QPoint>
#include <QString>
#include <span>

enum class TFontStyle { Regular, Bold };

class TChartCanvas {
public:
    virtual ~TChartCanvas() = default;

    virtual void SetFontName(const QString& name) = 0;
    virtual void SetFontSize(int points) = 0;
    virtual void SetFontStyle(TFontStyle style) = 0;
    virtual void SetFontColor(QColor colour) = 0;
    virtual void SetBrushColor(QColor colour) = 0;
    virtual void SetPenColor(QColor colour) = 0;
    virtual void SetPenWidth(int width) = 0;

    // Advance width and line height of a text in the current font, in pixels.
    virtual int TextWidth(const QString& text) = 0;
    virtual int TextHeight(const QString& text) = 0;

    // Writes text with its top-left corner at (x, y) on a box of
    // TextWidth x TextHeight filled with the brush colour.
    virtual void TextOut(int x, int y, const QString& text) = 0;
    // Fills with the brush and outlines with the pen; left and top inclusive,
    // right and bottom exclusive.
    virtual void Rectangle(int left, int top, int right, int bottom) = 0;
    // Line from the current point to (x, y), the end point excluded; (x, y)
    // becomes the current point.
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // One-pixel frame just inside the rectangle, in the brush colour.
    virtual void FrameRect(int left, int top, int right, int bottom) = 0;
    // Fills the polygon through points (closed back to the first) with the
    // brush colour, its alpha blending it over what is there; no outline.
    virtual void FillPolygon(std::span<const QPoint> points) = 0;
};
