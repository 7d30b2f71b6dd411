#include "platform/windowstacking.h"

#include <QApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <vector>

namespace {

bool StaysOnTop(const QWidget& window) { return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

// The frame-inclusive rectangle window will take when it is shown centred on
// centre, with the frame of a shown window (model) as the best guess of its own.
QRect OpeningRect(const QWidget& window, const QWidget& model, QPoint centre)
{
    const QSize inner =
        window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint().expandedTo(window.minimumSize());
    const QRect frame = model.frameGeometry(), client = model.geometry();
    const QSize outer = inner + QSize(frame.width() - client.width(), frame.height() - client.height());
    QRect rect(QPoint(0, 0), outer);
    rect.moveCenter(centre);
    return rect;
}

bool Overlaps(const QRect& rect, const std::vector<QWidget*>& windows)
{
    for (const QWidget* window : windows)
        if (rect.intersects(window->frameGeometry()))
            return true;
    return false;
}

// rect moved into area along the axis it was not placed on.
QRect Clamped(QRect rect, const QRect& area)
{
    rect.moveLeft(std::max(area.left(), std::min(rect.left(), area.right() + 1 - rect.width())));
    rect.moveTop(std::max(area.top(), std::min(rect.top(), area.bottom() + 1 - rect.height())));
    return rect;
}

} // namespace

void OpenAboveStayOnTopWindows(QWidget& window)
{
    if (window.isVisible() || !window.isWindow())
        return;
    QWidget* parent = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    std::vector<QWidget*> onTop;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != &window && top != parent && top->isVisible() && !top->isMinimized() && StaysOnTop(*top))
            onTop.push_back(top);
    const bool parentOnTop = parent && parent->isVisible() && StaysOnTop(*parent);
    if (onTop.empty() && !parentOnTop)
        return;
    Qt::WindowFlags flags = window.windowFlags() | Qt::WindowStaysOnTopHint;
    if (!parentOnTop && window.windowType() == Qt::Window) {
        // A window manager keeps only a dialog over the window it belongs to;
        // a free-standing window keeps its buttons as one.
        flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    }
    window.setWindowFlags(flags);
    if (parentOnTop || onTop.empty())
        return;

    QWidget& above = *onTop.front();
    window.winId(); // the native window, to give it its transient parent
    if (QWindow* handle = window.windowHandle())
        handle->setTransientParent(above.windowHandle());

    QScreen* screen = above.screen() ? above.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QPoint centre = parent && parent->isVisible() ? parent->frameGeometry().center() : area.center();
    const QRect opening = OpeningRect(window, above, centre);
    if (!Overlaps(opening, onTop))
        return;
    // Beside the window it would cover: right, left, below, then above it.
    const QRect cover = above.frameGeometry();
    QRect candidates[] = {opening, opening, opening, opening};
    candidates[0].moveLeft(cover.right() + 1);
    candidates[1].moveRight(cover.left() - 1);
    candidates[2].moveTop(cover.bottom() + 1);
    candidates[3].moveBottom(cover.top() - 1);
    for (std::size_t i = 0; i < std::size(candidates); ++i) {
        // Kept on its side of the window; slid along that side into the screen.
        QRect rect = Clamped(candidates[i], area);
        if (i < 2)
            rect.moveLeft(candidates[i].left());
        else
            rect.moveTop(candidates[i].top());
        if (area.contains(rect) && !Overlaps(rect, onTop)) {
            window.move(rect.topLeft());
            return;
        }
    }
}
