#include "charts/chartpaint.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <functional>

#include "charts/catalogue.h"
#include "charts/chartdraw.h"
#include "charts/qpaintercanvas.h"

namespace {

// Stand-ins for the Windows fonts the charts and windows ask for, all with
// Cyrillic: the Wine project's Tahoma and MS Sans Serif (Debian fonts-wine,
// outside the fontconfig path) and Liberation Sans Narrow (fonts-liberation)
// for Arial Narrow.
const char* const WineFontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
};
// MS Sans Serif is a bitmap face (Wine's has strikes of 13, 16 and 20 pixels
// and no outlines): drawn as on Windows on a screen of one device pixel per
// pixel, but letter-spaced on a scaled screen, and neither embedded nor drawn
// on a PDF page.
const char* const BitmapSansSerifFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";
// Tahoma's pixel size with the widths and height of that face's 13-pixel strike.
constexpr int TahomaForBitmapStrike = 11;
bool bitmapSansSerifInUse = false;

} // namespace

void RegisterChartFonts()
{
    static bool registered = false;
    if (registered || QGuiApplication::instance() == nullptr)
        return;
    registered = true;
    // A missing file leaves that name to Qt's ordinary font matching.
    auto add = [](const char* file) {
        if (QFile::exists(QString::fromLatin1(file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    };
    for (const char* file : WineFontFiles)
        add(file);
    const auto* gui = qobject_cast<const QGuiApplication*>(QCoreApplication::instance());
    if (gui && gui->devicePixelRatio() == 1.0 && QFile::exists(QString::fromLatin1(BitmapSansSerifFile))) {
        add(BitmapSansSerifFile);
        bitmapSansSerifInUse = true;
    }
    QFont::insertSubstitution(QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"));
    // Where the bitmap face is not there, or a font asks for outlines (pages
    // that are printed), Tahoma stands in for MS Sans Serif: its scalable
    // successor for Windows dialogs, with nearly its widths at 8 pt.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"));
}

int SansSerifPixelSize(int requested)
{
    RegisterChartFonts();
    return bitmapSansSerifInUse ? requested : TahomaForBitmapStrike;
}

std::vector<TChartPoint> ChartObservationPoints(int n, const TModelWorkspace& workspace,
                                                const std::vector<TObservation>& observations)
{
    std::vector<TChartPoint> points;
    if (n < 1 || n > ChartCount)
        return points;
    const std::string name = ChartQuantity(n).Name;
    const bool infected = name == "HivInfected", deaths = name == "HivDeaths";
    if (!infected && !deaths)
        return points;
    const int first = CalendarMonth(workspace.StartYear, workspace.StartMonth);
    for (const TObservation& o : observations) {
        if (o.Group != TObservedGroup::Total || o.Kind == TObservedKind::Missing ||
            o.Indicator != (infected ? TObservedIndicator::Plhiv : TObservedIndicator::Deaths) ||
            o.Period.First < first || o.Period.Last >= first + workspace.MonthCount)
            continue;
        const double scale = infected ? 1e-6 : 1e-5 / (o.Period.Last - o.Period.First + 1);
        TChartPoint p;
        p.Last = static_cast<std::size_t>(o.Period.Last - first);
        p.First = infected ? p.Last : static_cast<std::size_t>(o.Period.First - first);
        p.Value = o.Value * scale;
        if (o.Low && o.High) {
            p.Low = *o.Low * scale;
            p.High = *o.High * scale;
        }
        p.UpperBound = o.Kind == TObservedKind::UpperBound;
        points.push_back(p);
    }
    return points;
}

void PaintCatalogueChart(int n, QPainter& painter, const TChartPaintContext& context)
{
    if (context.Workspace == nullptr || n < 1 || n > ChartCount)
        return;
    RegisterChartFonts();
    // A chart stays inside its paint box, also where no window system clips
    // it: a long title is cut at the box's edge on a printed page too.
    painter.save();
    painter.setClipRect(QRect(QPoint(0, 0), context.BoxSize), Qt::IntersectClip);
    {
        // Every paint starts from the paint box's font ("MS Sans Serif" 8 pt)
        // and its colour, the white of the chart panel.
        TQPainterCanvas canvas(painter, TCanvasState());
        const TChartBox box{canvas, context.BoxSize.width(), context.BoxSize.height(), context.WindowClientSize.width(),
                            context.WindowClientSize.height()};
        if (context.Bands.empty() && !context.Points.empty() && context.Workspace->CompareMode == 0) {
            const TChartContent content = ChartContent(n, *context.Workspace);
            DrawObservationChart(content.Title, box,
                                 {context.Workspace->StartMonth, context.Workspace->StartYear, context.ShowGridlines},
                                 content.A, context.Points, clBlack, content.ColourA, QStringLiteral("model"),
                                 QStringLiteral("observed"));
        } else if (context.Bands.empty())
            PaintChart(n, box, *context.Workspace, context.ShowGridlines);
        else
            PaintBandChart(n, box, *context.Workspace, context.ShowGridlines, context.Bands);
    }
    painter.restore();
}

namespace {

// A white image of size with chart drawing paint on it through a canvas
// whose state is that of a fresh paint box.
QImage RenderImage(QSize size, const std::function<void(const TChartBox&)>& paint)
{
    if (size.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    RegisterChartFonts();
    {
        TQPainterCanvas canvas(painter, TCanvasState());
        paint(TChartBox{canvas, size.width(), size.height(), size.width(), size.height()});
    }
    painter.end();
    return image;
}

} // namespace

QImage RenderChartImage(int n, const TModelWorkspace& workspace, bool showGridlines, QSize size)
{
    if (size.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const TChartPaintContext context{&workspace, showGridlines, size, size};
    PaintCatalogueChart(n, painter, context);
    painter.end();
    return image;
}

QImage RenderBandChartImage(int n, const TModelWorkspace& workspace, std::span<const TQuantiles> bands,
                            bool showGridlines, QSize size)
{
    if (n < 1 || n > ChartCount)
        return QImage();
    return RenderImage(size, [&](const TChartBox& box) { PaintBandChart(n, box, workspace, showGridlines, bands); });
}

std::vector<TQuantiles> PosteriorBandQuantiles(const TPosteriorBand& band)
{
    std::vector<TQuantiles> months;
    for (std::size_t t = 0; t < band.Median.size(); ++t)
        months.push_back({band.Low[t], band.Median[t], band.Median[t], band.Median[t], band.High[t], band.Median[t]});
    return months;
}

std::vector<TObservationFitChart> ObservationFitCharts(const TCalibrationResult& result,
                                                       const std::vector<TObservation>& observations,
                                                       const TPosteriorBands* bands)
{
    static const char* const Indicators[] = {"Зарегистрированные случаи в месяц", "Смерти от ВИЧ в месяц",
                                             "Живущие с ВИЧ", "Получающие АРВТ"};
    static const char* const Groups[] = {"потребители наркотиков", "не потребители", "всего"};
    std::vector<TObservationFitChart> charts;
    const TRunTimeline& timeline = result.FitTimeline;
    for (const TCalibrationResult::TFittedMonths& months : result.FittedMonths) {
        TObservationFitChart chart;
        chart.Title = QStringLiteral("%1: %2").arg(QString::fromUtf8(Indicators[static_cast<int>(months.Indicator)]),
                                                   QString::fromUtf8(Groups[static_cast<int>(months.Group)]));
        chart.FileStem = QStringLiteral("fit-%1-%2")
                             .arg(QLatin1String(ObservedIndicatorName(months.Indicator)),
                                  QLatin1String(ObservedGroupName(months.Group)));
        chart.StartMonth = CalendarMonthOf(timeline.FirstMonth);
        chart.StartYear = CalendarYearOf(timeline.FirstMonth);
        chart.Line = months.Values;
        if (bands && charts.size() < bands->Series.size())
            chart.Band = PosteriorBandQuantiles(bands->Series[charts.size()]);
        for (const TObservation& o : observations) {
            if (o.Indicator != months.Indicator || o.Group != months.Group || o.Kind == TObservedKind::Missing ||
                o.Period.First < timeline.FirstMonth || o.Period.Last > timeline.LastMonth())
                continue;
            const double scale = IsStock(o.Indicator) ? 1.0 : 1.0 / (o.Period.Last - o.Period.First + 1);
            TChartPoint p;
            p.First = static_cast<std::size_t>(o.Period.First - timeline.FirstMonth);
            p.Last = static_cast<std::size_t>(o.Period.Last - timeline.FirstMonth);
            if (IsStock(o.Indicator))
                p.First = p.Last;
            p.Value = o.Value * scale;
            if (o.Low && o.High) {
                p.Low = *o.Low * scale;
                p.High = *o.High * scale;
            }
            p.UpperBound = o.Kind == TObservedKind::UpperBound;
            chart.Points.push_back(p);
        }
        charts.push_back(std::move(chart));
    }
    return charts;
}

void DrawObservationChartInBox(const TChartBox& box, const TObservationFitChart& chart, bool showGridlines)
{
    DrawObservationChart(chart.Title, box, {chart.StartMonth, chart.StartYear, showGridlines}, chart.Line, chart.Points,
                         clBlack, clRed, QStringLiteral("model"), QStringLiteral("observed"), chart.Band);
}

void PaintObservationChart(QPainter& painter, QSize size, const TObservationFitChart& chart, bool showGridlines)
{
    RegisterChartFonts();
    TQPainterCanvas canvas(painter, TCanvasState());
    DrawObservationChartInBox(TChartBox{canvas, size.width(), size.height(), size.width(), size.height()}, chart,
                              showGridlines);
}

QImage RenderObservationChartImage(const TObservationFitChart& chart, bool showGridlines, QSize size)
{
    return RenderImage(size, [&](const TChartBox& box) { DrawObservationChartInBox(box, chart, showGridlines); });
}

QString FitChartTitle(bool drugUsers)
{
    return drugUsers ? QStringLiteral("Новые случаи ВИЧ: потребители наркотиков")
                     : QStringLiteral("Новые случаи ВИЧ: не потребители");
}

void DrawFitChartInBox(const TChartBox& box, const TFitChart& chart, bool showGridlines)
{
    DrawFitChart(chart.Title, box, {chart.StartMonth, chart.StartYear, showGridlines}, chart.Observed, chart.Fitted,
                 clBlack, clRed, chart.Band);
}

void PaintFitChart(QPainter& painter, QSize size, const TFitChart& chart, bool showGridlines)
{
    RegisterChartFonts();
    TQPainterCanvas canvas(painter, TCanvasState());
    DrawFitChartInBox(TChartBox{canvas, size.width(), size.height(), size.width(), size.height()}, chart,
                      showGridlines);
}

QImage RenderFitChartImage(const TFitChart& chart, bool showGridlines, QSize size)
{
    return RenderImage(size, [&](const TChartBox& box) { DrawFitChartInBox(box, chart, showGridlines); });
}
