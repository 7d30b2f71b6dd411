#include "charts/chartpaint.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <functional>

#include "charts/catalogue.h"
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
    if (gui && gui->devicePixelRatio() == 1.0)
        add(BitmapSansSerifFile);
    QFont::insertSubstitution(QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"));
    // Where the bitmap face is not there, or a font asks for outlines (pages
    // that are printed), Tahoma stands in for MS Sans Serif: its scalable
    // successor for Windows dialogs, with nearly its widths at 8 pt.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"));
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
        PaintChart(n, box, *context.Workspace, context.ShowGridlines);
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
