#pragma once
// TChartCanvas on a QPainter. Font sizes are in points on the 96-dpi screen the
// charts are laid out for; like the Windows canvas the point size becomes a whole
// pixel height (points * 96 / 72, rounded), so a chart has the same pixel
// geometry on an image, a widget or a scaled printer page.
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <optional>

#include "charts/canvas.h"

// The canvas state a paint starts with.
struct TCanvasState {
    QString FontName = QStringLiteral("MS Sans Serif");
    int FontSize = 8;
    TFontStyle FontStyle = TFontStyle::Regular;
    QColor FontColor = QColor(0, 0, 0);
    QColor BrushColor = QColor(255, 255, 255);
    QColor PenColor = QColor(0, 0, 0);
    int PenWidth = 1;
};

// The font a canvas uses for a name, point size and style.
QFont ChartFont(const QString& name, int points, TFontStyle style);

class TQPainterCanvas final : public TChartCanvas {
public:
    // Draws on painter (saved here, restored by the destructor) starting from state.
    explicit TQPainterCanvas(QPainter& painter, const TCanvasState& state = TCanvasState());
    ~TQPainterCanvas() override;
    TQPainterCanvas(const TQPainterCanvas&) = delete;
    TQPainterCanvas& operator=(const TQPainterCanvas&) = delete;

    void SetFontName(const QString& name) override;
    void SetFontSize(int points) override;
    void SetFontStyle(TFontStyle style) override;
    void SetFontColor(QColor colour) override;
    void SetBrushColor(QColor colour) override;
    void SetPenColor(QColor colour) override;
    void SetPenWidth(int width) override;

    int TextWidth(const QString& text) override;
    int TextHeight(const QString& text) override;

    void TextOut(int x, int y, const QString& text) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void FrameRect(int left, int top, int right, int bottom) override;
    void FillPolygon(std::span<const QPoint> points) override;

    const TCanvasState& State() const { return state_; }

private:
    const QFontMetrics& Metrics();
    void FontChanged();
    // Consecutive slanted or wide line segments are stroked as one polyline.
    void FlushPolyline();

    QPainter& painter_;
    TCanvasState state_;
    QFont font_;
    QString fontKey_;
    std::optional<QFontMetrics> metrics_;
    QPoint current_;
    QPolygon polyline_;
};
