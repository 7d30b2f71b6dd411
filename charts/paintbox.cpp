/*
 * A widget that hands its painting and left clicks to handlers that are set from outside. canvas_
 * points to a live QPainter only while the paint handler runs.
 */
#include "charts/paintbox.h"

#include <QMouseEvent>
#include <QPainter>

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void TPaintBox::SetPaintHandler(TPaintHandler handler) { paintHandler_ = std::move(handler); }

void TPaintBox::SetClickHandler(TClickHandler handler) { clickHandler_ = std::move(handler); }

void TPaintBox::paintEvent(QPaintEvent*)
{
    if (!paintHandler_)
        return;
    QPainter painter(this);
    canvas_ = &painter;
    // The destructor clears canvas_ even if the handler throws, so canvas_ never outlives the
    // painter.
    struct TReset {
        QPainter*& Canvas;
        ~TReset() { Canvas = nullptr; }
    } reset{canvas_};
    paintHandler_(this);
}

void TPaintBox::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

// A click is a left press and release on the box, as with a button.
void TPaintBox::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // pressed_ is cleared on every release, so a later release with no press on the box does not
    // count as a click.
    pressed_ = false;
    event->accept();
    if (click && clickHandler_)
        clickHandler_(this);
}
