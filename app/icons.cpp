#include "app/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <array>

namespace {

// Every drawing works in a 16 x 16 logical square and is scaled to the pixmap.
using TDraw = void (*)(QPainter&);

const QColor Ink(40, 40, 40);
const QColor Paper(255, 255, 255);
const QColor Accent(40, 90, 170);

void Page(QPainter& p, QRectF r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 3, r.top());
    path.lineTo(r.right(), r.top() + 3);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setBrush(Paper);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - 3, r.top()), QPointF(r.right() - 3, r.top() + 3));
    p.drawLine(QPointF(r.right() - 3, r.top() + 3), QPointF(r.right(), r.top() + 3));
}

void Window(QPainter& p, QRectF r)
{
    p.setBrush(Paper);
    p.drawRect(r);
    p.setBrush(Accent);
    p.drawRect(QRectF(r.left(), r.top(), r.width(), 2.5));
}

void DrawNew(QPainter& p) { Page(p, {3.5, 1.5, 9, 13}); }

void DrawOpen(QPainter& p)
{
    p.setBrush(QColor(230, 190, 80));
    p.drawPolygon(QPolygonF({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {13.5, 5}, {13.5, 13.5}, {1.5, 13.5}}));
    p.setBrush(QColor(250, 215, 110));
    p.drawPolygon(QPolygonF({{3.5, 7.5}, {15, 7.5}, {13.5, 13.5}, {1.5, 13.5}}));
}

void DrawSave(QPainter& p)
{
    p.setBrush(Accent);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Paper);
    p.drawRect(QRectF(4, 1.5, 8, 5));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(4, 9.5, 8, 5));
}

void DrawCut(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2, 10, 4, 4));
    p.drawEllipse(QRectF(10, 10, 4, 4));
    p.drawLine(QPointF(5.5, 10.5), QPointF(11, 1.5));
    p.drawLine(QPointF(10.5, 10.5), QPointF(5, 1.5));
}

void DrawCopy(QPainter& p)
{
    Page(p, {1.5, 1.5, 8, 10});
    Page(p, {6.5, 4.5, 8, 10});
}

void DrawPaste(QPainter& p)
{
    p.setBrush(QColor(190, 140, 80));
    p.drawRect(QRectF(2.5, 2.5, 10, 12));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(5, 1.5, 5, 2.5));
    Page(p, {7.5, 6.5, 7, 8});
}

void DrawTileHorizontal(QPainter& p)
{
    Window(p, {1.5, 1.5, 13, 6});
    Window(p, {1.5, 8.5, 13, 6});
}

void DrawTileVertical(QPainter& p)
{
    Window(p, {1.5, 1.5, 6, 13});
    Window(p, {8.5, 1.5, 6, 13});
}

void DrawCascade(QPainter& p)
{
    Window(p, {1.5, 1.5, 9, 8});
    Window(p, {3.5, 3.5, 9, 8});
    Window(p, {5.5, 5.5, 9, 8});
}

void DrawProgram(QPainter& p)
{
    p.setBrush(Paper);
    p.drawRect(QRectF(0.5, 0.5, 15, 15));
    p.drawLine(QPointF(2.5, 2), QPointF(2.5, 13.5));
    p.drawLine(QPointF(2.5, 13.5), QPointF(14, 13.5));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::blue, 1.2));
    p.drawPolyline(QPolygonF({{3, 12}, {6, 10}, {9, 7}, {11, 5}, {14, 3}}));
    p.setPen(QPen(Qt::red, 1.2));
    p.drawPolyline(QPolygonF({{3, 12}, {6, 11}, {9, 9.5}, {11, 9}, {14, 8}}));
}

// Draws a picture over a size x size device that is already cleared.
void DrawScaled(QPaintDevice& device, int size, TDraw draw)
{
    QPainter p(&device);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    p.setPen(QPen(Ink, 1.0));
    draw(p);
}

// The sizes a picture is drawn in.
constexpr std::array<int, 4> DrawnSizes = {16, 24, 32, 48};

QPixmap DrawnPixmap(TDraw draw, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    DrawScaled(pixmap, size, draw);
    return pixmap;
}

// A picture in each of DrawnSizes, each drawn when it is first asked for: the
// menus and the tool bar ask for one size at start-up, and drawing all of
// them for every action was a good part of the start-up's cost. Whatever
// else is asked (other sizes, other modes, painting) is answered by the icon
// of all the sizes, made on first need, as it was before.
class TDrawnIconEngine final : public QIconEngine {
public:
    explicit TDrawnIconEngine(TDraw draw) : draw_(draw) { }

    QIconEngine* clone() const override { return new TDrawnIconEngine(draw_); }
    QString key() const override { return QStringLiteral("TDrawnIconEngine"); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int size : DrawnSizes)
            sizes << QSize(size, size);
        return sizes;
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Drawn(size, mode, state) ? size : All().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        if (!Drawn(size, mode, state))
            return All().pixmap(size, mode, state);
        QPixmap& pixmap = pixmaps_[static_cast<std::size_t>(Index(size.width()))];
        if (pixmap.isNull())
            pixmap = DrawnPixmap(draw_, size.width());
        return pixmap;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        All().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

private:
    static int Index(int size)
    {
        return static_cast<int>(std::find(DrawnSizes.begin(), DrawnSizes.end(), size) - DrawnSizes.begin());
    }
    // One of the drawn sizes, as it is, in the normal look.
    static bool Drawn(const QSize& size, QIcon::Mode mode, QIcon::State state)
    {
        return mode == QIcon::Normal && state == QIcon::Off && size.width() == size.height() &&
               Index(size.width()) < static_cast<int>(DrawnSizes.size());
    }
    const QIcon& All()
    {
        if (all_.isNull())
            for (std::size_t i = 0; i < DrawnSizes.size(); ++i) {
                if (pixmaps_[i].isNull())
                    pixmaps_[i] = DrawnPixmap(draw_, DrawnSizes[i]);
                all_.addPixmap(pixmaps_[i]);
            }
        return all_;
    }

    TDraw draw_;
    std::array<QPixmap, DrawnSizes.size()> pixmaps_;
    QIcon all_;
};

QIcon Drawn(TDraw draw) { return QIcon(new TDrawnIconEngine(draw)); }

struct TPicture {
    int Index;
    const char* ThemeName; // freedesktop icon name, or nullptr where none fits
    TDraw Draw;
};

const TPicture Pictures[] = {
    {0, "edit-cut", DrawCut},          {1, "edit-copy", DrawCopy},      {2, "edit-paste", DrawPaste},
    {6, "document-new", DrawNew},      {7, "document-open", DrawOpen},  {8, "document-save", DrawSave},
    {15, nullptr, DrawTileHorizontal}, {16, nullptr, DrawTileVertical}, {17, nullptr, DrawCascade},
};

// Whether the desktop has chosen an icon theme. Without one Qt falls back to
// "hicolor", the base theme every theme inherits, which by convention holds
// programs' own icons rather than action pictures; looking there would read
// its index (several hundred folders, some milliseconds at start-up) to come
// back, as a rule, with the drawn picture.
bool DesktopHasIconTheme()
{
    const QString theme = QIcon::themeName();
    return !theme.isEmpty() && theme != QLatin1String("hicolor");
}

} // namespace

QIcon ImageList1(int index)
{
    for (const auto& picture : Pictures) {
        if (picture.Index != index)
            continue;
        const QIcon drawn = Drawn(picture.Draw);
        if (!picture.ThemeName || !DesktopHasIconTheme())
            return drawn;
        return QIcon::fromTheme(QString::fromLatin1(picture.ThemeName), drawn);
    }
    return {};
}

QIcon ProgramIcon() { return Drawn(DrawProgram); }

QImage ProgramIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    DrawScaled(image, size, DrawProgram);
    return image;
}
