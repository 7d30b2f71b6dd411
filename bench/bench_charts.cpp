// Drawing all ten charts of a 600-month compare run (preset Pessimistic against
// the user-defined start) into 204 x 184 images, the size of a chart in the
// chart window at start-up with six charts. The yardstick for the repaint is
// the same drawing through a canvas written plainly over QPainter (its own
// pens, text and polygons, nothing laid out beforehand), in the same run.
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis_bench.h"
#include "charts/catalogue.h"
#include "charts/chartdraw.h"
#include "charts/chartpaint.h"
#include "charts/qpaintercanvas.h"
#include "chart_bench.h"

namespace {

const QSize ChartSize(204, 184);

// Ten charts into ten images made for the purpose (what the batch runner does).
void BM_RenderTenCompareCharts(benchmark::State& state)
{
    const TModelWorkspace& ws = CompareRun();
    for (auto _ : state) {
        for (int n = 1; n <= ChartCount; ++n) {
            QImage image = RenderChartImage(n, ws, state.range(0) != 0, ChartSize);
            benchmark::DoNotOptimize(image.constBits());
        }
    }
    state.counters["months"] = ws.MonthCount;
}
BENCHMARK(BM_RenderTenCompareCharts)->Arg(1)->Arg(0)->ArgName("grid")->Unit(benchmark::kMillisecond);

// Ten charts repainted into existing images by paint(n, painter); the first
// saved to the file VELMORA_<name>_PNG names, if set.
template <class TPaint>
void RepaintTen(benchmark::State& state, const char* name, TPaint paint)
{
    std::vector<QImage> images(ChartCount, QImage(ChartSize, QImage::Format_RGB32));
    for (auto _ : state) {
        for (int n = 1; n <= ChartCount; ++n) {
            QImage& image = images[static_cast<std::size_t>(n - 1)];
            image.fill(Qt::white);
            QPainter painter(&image);
            paint(n, painter);
        }
        benchmark::DoNotOptimize(images.front().constBits());
    }
    if (const QString file = qEnvironmentVariable((std::string("VELMORA_") + name + "_PNG").c_str()); !file.isEmpty())
        images.front().save(file);
}

// Ten charts repainted into existing images (what a repaint of the window does).
void BM_RepaintTenCompareCharts(benchmark::State& state)
{
    RepaintTen(state, "REPAINT", [](int n, QPainter& painter) {
        PaintCatalogueChart(n, painter, TChartPaintContext{&CompareRun(), true, ChartSize, QSize(612, 369)});
    });
}
BENCHMARK(BM_RepaintTenCompareCharts)->Unit(benchmark::kMillisecond);

// The chart canvas as QPainter does it most plainly: a pen w pixels wide with
// square ends for the lines, drawText for the texts.
class TPlainCanvas final : public TChartCanvas {
public:
    explicit TPlainCanvas(QPainter& painter) : painter_(painter) { SetFont(); }
    ~TPlainCanvas() override { Flush(); }

    void SetFontName(const QString& name) override { name_ = name, SetFont(); }
    void SetFontSize(int points) override { points_ = points, SetFont(); }
    void SetFontStyle(TFontStyle style) override { style_ = style, SetFont(); }
    void SetFontColor(QColor colour) override { fontColour_ = colour; }
    void SetBrushColor(QColor colour) override { brush_ = colour; }
    void SetPenColor(QColor colour) override { Flush(), pen_ = colour; }
    void SetPenWidth(int width) override { Flush(), width_ = width; }
    int TextWidth(const QString& text) override { return QFontMetrics(font_).horizontalAdvance(text); }
    int TextHeight(const QString&) override { return QFontMetrics(font_).height(); }
    void TextOut(int x, int y, const QString& text) override
    {
        Flush();
        const QFontMetrics metrics(font_);
        painter_.fillRect(x, y, metrics.horizontalAdvance(text), metrics.height(), brush_);
        painter_.setFont(font_);
        painter_.setPen(fontColour_);
        painter_.drawText(x, y + metrics.ascent(), text);
    }
    void Rectangle(int left, int top, int right, int bottom) override
    {
        Flush();
        painter_.fillRect(left, top, right - left, bottom - top, brush_);
        painter_.setPen(QPen(pen_, width_));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(left, top, right - left - 1, bottom - top - 1);
    }
    void MoveTo(int x, int y) override
    {
        Flush();
        line_ = {QPoint(x, y)};
    }
    void LineTo(int x, int y) override { line_ << QPoint(x, y); }
    void FrameRect(int left, int top, int right, int bottom) override
    {
        Flush();
        painter_.setPen(brush_);
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(left, top, right - left - 1, bottom - top - 1);
    }
    void FillPolygon(std::span<const QPoint> points) override
    {
        Flush();
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(brush_);
        painter_.drawPolygon(points.data(), static_cast<int>(points.size()));
    }

private:
    void SetFont() { font_ = ChartFont(name_, points_, style_); }
    void Flush()
    {
        if (line_.size() >= 2) {
            painter_.setPen(QPen(pen_, width_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter_.drawPolyline(line_);
        }
        line_.clear();
    }

    QPainter& painter_;
    QString name_ = QStringLiteral("MS Sans Serif");
    int points_ = 8;
    TFontStyle style_ = TFontStyle::Regular;
    QFont font_;
    QColor fontColour_ = Qt::black, brush_ = Qt::white, pen_ = Qt::black;
    int width_ = 1;
    QPolygon line_;
};

// The same repaint through the plain canvas.
void BM_RepaintTenCompareChartsPlainly(benchmark::State& state)
{
    RepaintTen(state, "PLAIN", [](int n, QPainter& painter) {
        painter.setClipRect(QRect(QPoint(0, 0), ChartSize));
        TPlainCanvas canvas(painter);
        PaintChart(n, TChartBox{canvas, ChartSize.width(), ChartSize.height(), 612, 369}, CompareRun(), true);
    });
}
BENCHMARK(BM_RepaintTenCompareChartsPlainly)->Unit(benchmark::kMillisecond);

// The wide lines of the ten compare charts alone, as the charts draw them
// (pen colour, width and the points of each line), taken down once.
struct TWideLine {
    QColor Colour;
    int Width = 1;
    QPolygon Points;
};

class TLineRecorder final : public TChartCanvas {
public:
    void SetFontName(const QString&) override { }
    void SetFontSize(int) override { }
    void SetFontStyle(TFontStyle) override { }
    void SetFontColor(QColor) override { }
    void SetBrushColor(QColor) override { }
    void SetPenColor(QColor colour) override { colour_ = colour; }
    void SetPenWidth(int width) override { width_ = width; }
    int TextWidth(const QString& text) override { return 6 * static_cast<int>(text.size()); }
    int TextHeight(const QString&) override { return 13; }
    void TextOut(int, int, const QString&) override { }
    void Rectangle(int, int, int, int) override { }
    void MoveTo(int x, int y) override { current_ = QPoint(x, y), drawing_ = false; }
    void LineTo(int x, int y) override
    {
        if (width_ > 1) {
            if (!drawing_ || Lines.empty() || Lines.back().Colour != colour_ || Lines.back().Width != width_)
                Lines.push_back({colour_, width_, QPolygon{current_}});
            Lines.back().Points << QPoint(x, y);
            drawing_ = true;
        }
        current_ = QPoint(x, y);
    }
    void FrameRect(int, int, int, int) override { }
    void FillPolygon(std::span<const QPoint>) override { }

    std::vector<TWideLine> Lines;

private:
    QColor colour_;
    int width_ = 1;
    QPoint current_;
    bool drawing_ = false;
};

const std::vector<TWideLine>& CompareLines()
{
    static const std::vector<TWideLine> lines = [] {
        TLineRecorder recorder;
        for (int n = 1; n <= ChartCount; ++n)
            PaintChart(n, TChartBox{recorder, ChartSize.width(), ChartSize.height(), 612, 369}, CompareRun(), true);
        return recorder.Lines;
    }();
    return lines;
}

// Those lines through the chart canvas (each segment's swept square)...
void BM_WideLines(benchmark::State& state)
{
    QImage image(ChartSize, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        TQPainterCanvas canvas(painter);
        for (const TWideLine& line : CompareLines()) {
            canvas.SetPenColor(line.Colour);
            canvas.SetPenWidth(line.Width);
            canvas.MoveTo(line.Points[0].x(), line.Points[0].y());
            for (qsizetype i = 1; i < line.Points.size(); ++i)
                canvas.LineTo(line.Points[i].x(), line.Points[i].y());
        }
    }
    state.counters["lines"] = static_cast<double>(CompareLines().size());
}
BENCHMARK(BM_WideLines)->Unit(benchmark::kMillisecond);

// ... and through QPainter's own wide pen.
void BM_WideLinesPlainly(benchmark::State& state)
{
    QImage image(ChartSize, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        for (const TWideLine& line : CompareLines()) {
            painter.setPen(QPen(line.Colour, line.Width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.drawPolyline(line.Points);
        }
    }
}
BENCHMARK(BM_WideLinesPlainly)->Unit(benchmark::kMillisecond);

// The one-series charts of the same preset run.
void BM_RenderTenSingleCharts(benchmark::State& state)
{
    TModelWorkspace ws = CompareRun();
    ws.CompareMode = 0;
    for (auto _ : state)
        for (int n = 1; n <= ChartCount; ++n) {
            QImage image = RenderChartImage(n, ws, true, ChartSize);
            benchmark::DoNotOptimize(image.constBits());
        }
}
BENCHMARK(BM_RenderTenSingleCharts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterChartFonts();
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double repaint = reporter.Time("BM_RepaintTenCompareCharts");
    const double plain = reporter.Time("BM_RepaintTenCompareChartsPlainly");
    if (repaint > 0 && plain > 0)
        std::printf("\nTen compare charts repainted / the same drawn plainly: %.3f (goal <= 1.3)\n", repaint / plain);
    const double lines = reporter.Time("BM_WideLines");
    const double plainLines = reporter.Time("BM_WideLinesPlainly");
    if (lines > 0 && plainLines > 0)
        std::printf("Their wide lines alone / the same lines with QPainter's wide pen: %.3f\n", lines / plainLines);
    benchmark::Shutdown();
    return 0;
}
