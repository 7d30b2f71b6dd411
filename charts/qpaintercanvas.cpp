#include "charts/qpaintercanvas.h"

#include <QHash>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPolygonF>
#include <QStaticText>
#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Points to whole pixels on the 96-dpi screen, rounded half away from zero as
// the Windows font mapper does (8 pt -> 11 px, 7 pt -> 9 px, 10 pt -> 13 px).
int PointsToPixels(int points)
{
    const int scaled = points * 96;
    return scaled >= 0 ? (scaled + 36) / 72 : -((-scaled + 36) / 72);
}

// Texts laid out once and reused by every canvas of the thread: each paint
// writes the same numerals, years, titles and labels in a handful of fonts, and
// shaping them again is most of the cost of a paint.
struct TLaidOutText {
    int Width = 0;
    QStaticText Text;
};

const TLaidOutText& LaidOut(const QString& fontKey, const QFont& font, const QFontMetrics& metrics, const QString& text)
{
    constexpr qsizetype MaxEntries = 4096;
    thread_local QHash<QString, TLaidOutText> cache;
    const QString key = fontKey + QChar(0x1F) + text;
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    if (cache.size() >= MaxEntries)
        cache.clear();
    TLaidOutText entry;
    entry.Width = metrics.horizontalAdvance(text);
    entry.Text.setTextFormat(Qt::PlainText);
    entry.Text.setText(text);
    entry.Text.prepare(QTransform(), font);
    return *cache.insert(key, std::move(entry));
}

// Coordinates are kept within this many pixels of the origin: far beyond any
// paint device, yet small enough that the sums below and Qt's fixed-point
// rasteriser cannot overflow, whatever a degenerate chart asks for.
constexpr int CoordinateLimit = 1 << 24;

int Pixel(int v) { return std::clamp(v, -CoordinateLimit, CoordinateLimit); }

// The area a square of w x w pixels covers while its top-left pixel moves in a
// straight line from pixel (from + first) to pixel (to + first): the squares at
// both ends and the band between them, a hexagon whose corners follow from the
// quadrant of the direction alone, or a rectangle when the line is level or
// upright. Clockwise on the screen for every direction.
struct TSweptSquare {
    std::array<QPoint, 6> Corners;
    int Count = 6;
};

TSweptSquare SweptSquare(QPoint from, QPoint to, int first, int w)
{
    const QPoint a = from + QPoint(first, first);
    const QPoint b = to + QPoint(first, first);
    const QPoint right(w, 0), down(0, w), across(w, w);
    if (a.x() == b.x() || a.y() == b.y()) {
        const QPoint low(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
        const QPoint high = QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())) + across;
        return {{low, QPoint(high.x(), low.y()), high, QPoint(low.x(), high.y())}, 4};
    }
    const bool east = b.x() > a.x();
    const bool south = b.y() > a.y();
    if (east && south)
        return {{a, a + right, b + right, b + across, b + down, a + down}};
    if (east)
        return {{a, b, b + right, b + across, a + across, a + down}};
    if (south)
        return {{a, a + right, a + across, b + across, b + down, b}};
    return {{b, b + right, a + right, a + across, a + down, b + down}};
}

} // namespace

QFont ChartFont(const QString& name, int points, TFontStyle style)
{
    QFont font(name);
    font.setPixelSize(std::max(1, PointsToPixels(points)));
    font.setBold(style == TFontStyle::Bold);
    font.setKerning(false);
    return font;
}

TQPainterCanvas::TQPainterCanvas(QPainter& painter, const TCanvasState& state) : painter_(painter), state_(state)
{
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.setBrush(Qt::NoBrush);
    FontChanged();
}

TQPainterCanvas::~TQPainterCanvas()
{
    FlushPolyline();
    painter_.restore();
}

void TQPainterCanvas::FontChanged()
{
    font_ = ChartFont(state_.FontName, state_.FontSize, state_.FontStyle);
    fontKey_ = state_.FontName + QLatin1Char('|') + QString::number(font_.pixelSize()) +
               (state_.FontStyle == TFontStyle::Bold ? QStringLiteral("|b") : QStringLiteral("|r"));
    metrics_.reset();
}

const QFontMetrics& TQPainterCanvas::Metrics()
{
    if (!metrics_)
        metrics_.emplace(font_, painter_.device());
    return *metrics_;
}

void TQPainterCanvas::SetFontName(const QString& name)
{
    if (name == state_.FontName)
        return;
    state_.FontName = name;
    FontChanged();
}

void TQPainterCanvas::SetFontSize(int points)
{
    if (points == state_.FontSize)
        return;
    state_.FontSize = points;
    FontChanged();
}

void TQPainterCanvas::SetFontStyle(TFontStyle style)
{
    if (style == state_.FontStyle)
        return;
    state_.FontStyle = style;
    FontChanged();
}

void TQPainterCanvas::SetFontColor(QColor colour) { state_.FontColor = colour; }
void TQPainterCanvas::SetBrushColor(QColor colour) { state_.BrushColor = colour; }

void TQPainterCanvas::SetPenColor(QColor colour)
{
    if (colour == state_.PenColor)
        return;
    FlushPolyline();
    state_.PenColor = colour;
}

void TQPainterCanvas::SetPenWidth(int width)
{
    if (width == state_.PenWidth)
        return;
    FlushPolyline();
    state_.PenWidth = width;
}

int TQPainterCanvas::TextWidth(const QString& text) { return LaidOut(fontKey_, font_, Metrics(), text).Width; }
int TQPainterCanvas::TextHeight(const QString&) { return Metrics().height(); }

void TQPainterCanvas::TextOut(int x, int y, const QString& text)
{
    FlushPolyline();
    x = Pixel(x);
    y = Pixel(y);
    const QFontMetrics& metrics = Metrics();
    const TLaidOutText& laidOut = LaidOut(fontKey_, font_, metrics, text);
    painter_.fillRect(x, y, laidOut.Width, metrics.height(), state_.BrushColor);
    painter_.setFont(font_);
    painter_.setPen(state_.FontColor);
    painter_.drawStaticText(x, y, laidOut.Text);
    current_ = QPoint(x + laidOut.Width, y);
}

void TQPainterCanvas::Rectangle(int left, int top, int right, int bottom)
{
    FlushPolyline();
    left = Pixel(left);
    top = Pixel(top);
    right = Pixel(right);
    bottom = Pixel(bottom);
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    painter_.fillRect(left, top, right - left, bottom - top, state_.BrushColor);
    // The outline lies inside the rectangle, one pen width thick.
    const int w = std::max(1, state_.PenWidth);
    const int width = right - left;
    const int height = bottom - top;
    if (width <= 0 || height <= 0)
        return;
    painter_.fillRect(left, top, width, std::min(w, height), state_.PenColor);
    painter_.fillRect(left, std::max(top, bottom - w), width, std::min(w, height), state_.PenColor);
    painter_.fillRect(left, top, std::min(w, width), height, state_.PenColor);
    painter_.fillRect(std::max(left, right - w), top, std::min(w, width), height, state_.PenColor);
}

void TQPainterCanvas::MoveTo(int x, int y)
{
    FlushPolyline();
    current_ = QPoint(Pixel(x), Pixel(y));
}

void TQPainterCanvas::LineTo(int x, int y)
{
    x = Pixel(x);
    y = Pixel(y);
    const QPoint from = current_;
    current_ = QPoint(x, y);
    if (state_.PenWidth <= 1 && (from.x() == x || from.y() == y)) {
        // Ticks and grid lines: exactly the pixels from the start up to, not
        // including, the end point.
        FlushPolyline();
        if (from.y() == y && from.x() != x) {
            const int left = std::min(from.x(), x + 1);
            const int right = std::max(from.x() + 1, x);
            painter_.fillRect(left, y, right - left, 1, state_.PenColor);
        } else if (from.x() == x && from.y() != y) {
            const int top = std::min(from.y(), y + 1);
            const int bottom = std::max(from.y() + 1, y);
            painter_.fillRect(x, top, 1, bottom - top, state_.PenColor);
        }
        return;
    }
    if (polyline_.isEmpty())
        polyline_ << from;
    polyline_ << current_;
}

void TQPainterCanvas::FlushPolyline()
{
    if (polyline_.size() < 2) {
        polyline_.clear();
        return;
    }
    // A pen w pixels wide is a w x w square swept along the one-pixel line, the
    // look of a wide Windows pen without rounded joins. The swept shape is
    // filled, segment by segment, so that it is solid on every device: on a
    // printer or PDF page a pixel is many device dots, and an outline or one
    // hairline per offset would leave it hollow. Points that repeat the one
    // before and points where the line goes straight on add nothing to the
    // shape and are passed over. In an image or on the screen each segment's
    // shape is filled on its own (an opaque colour filled twice is the same
    // pixel); elsewhere they go as one shape, so that a viewer's smoothing of
    // the edges does not darken where two segments overlap.
    const int w = std::max(1, state_.PenWidth);
    const int first = -(w / 2);
    const bool raster = painter_.paintEngine() != nullptr && painter_.paintEngine()->type() == QPaintEngine::Raster;
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(state_.PenColor);
    const auto sweep = [&](QPoint from, QPoint to) {
        const TSweptSquare swept = SweptSquare(from, to, first, w);
        if (raster) {
            painter_.drawConvexPolygon(swept.Corners.data(), swept.Count);
            return;
        }
        QPolygonF polygon;
        polygon.reserve(swept.Count);
        for (int i = 0; i < swept.Count; ++i)
            polygon << QPointF(swept.Corners[static_cast<std::size_t>(i)]);
        shape.addPolygon(polygon);
    };
    QPoint start = polyline_[0]; // of the straight stretch under way
    QPoint end = start;
    bool swept = false;
    for (qsizetype i = 1; i < polyline_.size(); ++i) {
        const QPoint next = polyline_[i];
        if (next == end)
            continue;
        // Coordinates reach +-2^25, so the products need 64 bits.
        const std::int64_t alongX = end.x() - start.x(), alongY = end.y() - start.y();
        const std::int64_t onwardX = next.x() - end.x(), onwardY = next.y() - end.y();
        const bool straightOn = alongX * onwardY == alongY * onwardX && alongX * onwardX + alongY * onwardY > 0;
        if (end != start && !straightOn) {
            sweep(start, end);
            swept = true;
            start = end;
        }
        end = next;
    }
    if (end != start || !swept)
        sweep(start, end);
    if (!raster)
        painter_.drawPath(shape);
    painter_.setBrush(Qt::NoBrush);
    polyline_.clear();
}

void TQPainterCanvas::FrameRect(int left, int top, int right, int bottom)
{
    FlushPolyline();
    left = Pixel(left);
    top = Pixel(top);
    right = Pixel(right);
    bottom = Pixel(bottom);
    if (right <= left || bottom <= top)
        return;
    const QColor c = state_.BrushColor;
    painter_.fillRect(left, top, right - left, 1, c);
    painter_.fillRect(left, bottom - 1, right - left, 1, c);
    painter_.fillRect(left, top, 1, bottom - top, c);
    painter_.fillRect(right - 1, top, 1, bottom - top, c);
}

void TQPainterCanvas::FillPolygon(std::span<const QPoint> points)
{
    FlushPolyline();
    if (points.size() < 3)
        return;
    QPolygon polygon;
    polygon.reserve(static_cast<qsizetype>(points.size()));
    for (const QPoint& point : points)
        polygon << QPoint(Pixel(point.x()), Pixel(point.y()));
    painter_.save();
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(state_.BrushColor);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.drawPolygon(polygon, Qt::WindingFill);
    painter_.restore();
}
