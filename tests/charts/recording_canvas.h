#pragma once
// A chart canvas for tests: every drawing operation is recorded with the canvas
// state at that moment, and also drawn on a real QPainter canvas over an image,
// which measures texts with the real fonts.
#include <QImage>
#include <QPainter>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "charts/canvas.h"
#include "charts/chartpaint.h"
#include "charts/qpaintercanvas.h"

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

enum class TOpKind { Text, Rectangle, Line, Frame, Polygon };

struct TDrawOp {
    TOpKind Kind;
    int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0; // text: top-left; line: from and to; rectangles: l, t, r, b
    QString Text;
    TCanvasState State;
    std::vector<QPoint> Points = {}; // polygon: its corners
};

class TRecordingCanvas final : public TChartCanvas {
public:
    TRecordingCanvas(int width, int height) : image_(std::max(1, width), std::max(1, height), QImage::Format_RGB32)
    {
        RegisterChartFonts();
        image_.fill(Qt::white);
        painter_ = std::make_unique<QPainter>(&image_);
        inner_ = std::make_unique<TQPainterCanvas>(*painter_);
    }
    ~TRecordingCanvas() override
    {
        inner_.reset();
        painter_.reset();
    }

    void SetFontName(const QString& name) override { inner_->SetFontName(name); }
    void SetFontSize(int points) override { inner_->SetFontSize(points); }
    void SetFontStyle(TFontStyle style) override { inner_->SetFontStyle(style); }
    void SetFontColor(QColor colour) override { inner_->SetFontColor(colour); }
    void SetBrushColor(QColor colour) override { inner_->SetBrushColor(colour); }
    void SetPenColor(QColor colour) override { inner_->SetPenColor(colour); }
    void SetPenWidth(int width) override { inner_->SetPenWidth(width); }
    int TextWidth(const QString& text) override { return inner_->TextWidth(text); }
    int TextHeight(const QString& text) override { return inner_->TextHeight(text); }

    void TextOut(int x, int y, const QString& text) override
    {
        Record({TOpKind::Text, x, y, 0, 0, text, inner_->State()});
        inner_->TextOut(x, y, text);
    }
    void Rectangle(int l, int t, int r, int b) override
    {
        Record({TOpKind::Rectangle, l, t, r, b, {}, inner_->State()});
        inner_->Rectangle(l, t, r, b);
    }
    void MoveTo(int x, int y) override
    {
        current_ = {x, y};
        inner_->MoveTo(x, y);
    }
    void LineTo(int x, int y) override
    {
        Record({TOpKind::Line, current_.x(), current_.y(), x, y, {}, inner_->State()});
        current_ = {x, y};
        inner_->LineTo(x, y);
    }
    void FrameRect(int l, int t, int r, int b) override
    {
        Record({TOpKind::Frame, l, t, r, b, {}, inner_->State()});
        inner_->FrameRect(l, t, r, b);
    }

    void FillPolygon(std::span<const QPoint> points) override
    {
        TDrawOp op{TOpKind::Polygon, 0, 0, 0, 0, {}, inner_->State()};
        op.Points.assign(points.begin(), points.end());
        Record(std::move(op));
        inner_->FillPolygon(points);
    }

    const std::vector<TDrawOp>& Ops() const { return ops_; }
    std::vector<TDrawOp> Select(const std::function<bool(const TDrawOp&)>& keep) const
    {
        std::vector<TDrawOp> out;
        for (const TDrawOp& op : ops_)
            if (keep(op))
                out.push_back(op);
        return out;
    }
    std::vector<TDrawOp> TextsEqual(const QString& text) const
    {
        return Select([&](const TDrawOp& op) { return op.Kind == TOpKind::Text && op.Text == text; });
    }
    // The finished image (ends the painting).
    const QImage& Image()
    {
        inner_.reset();
        painter_.reset();
        return image_;
    }

private:
    void Record(TDrawOp op) { ops_.push_back(std::move(op)); }

    QImage image_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<TQPainterCanvas> inner_;
    QPoint current_;
    std::vector<TDrawOp> ops_;
};

// A white image of width x height device dots with draw(canvas) painted on it
// through a TQPainterCanvas, the painter scaled by dotsPerPixel.
template <class TDraw>
QImage PaintedImage(int width, int height, TDraw draw, int dotsPerPixel = 1)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(dotsPerPixel, dotsPerPixel);
    {
        TQPainterCanvas canvas(painter);
        draw(canvas);
    }
    painter.end();
    return image;
}

// Measurements with the same canvas class and fonts the drawing uses.
struct TFontMeasure {
    QString Name;
    int Size;
    TFontStyle Style = TFontStyle::Regular;

    int Height(const QString& text = QStringLiteral("O")) const
    {
        return With([&](TChartCanvas& c) { return c.TextHeight(text); });
    }
    int Width(const QString& text) const
    {
        return With([&](TChartCanvas& c) { return c.TextWidth(text); });
    }

private:
    int With(const std::function<int(TChartCanvas&)>& measure) const
    {
        TRecordingCanvas canvas(4, 4);
        canvas.SetFontName(Name);
        canvas.SetFontSize(Size);
        canvas.SetFontStyle(Style);
        return measure(canvas);
    }
};
