#include "charts/printing.h"

#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QWidget>

QString PrintWidgetPage(QWidget& widget, QPrinter& printer, const QString& documentName)
{
    printer.setDocName(documentName);
    printer.setFullPage(false); // origin at the top-left of the printable area
    // The page's coordinates are the screen's pixels: a printer or PDF page is
    // drawn in vectors, so its resolution only sets the unit, and the recorded
    // picture of the window (see PaintWidgetAtPhysicalSize) replays its texts
    // at their size only on a device of the screen's resolution.
    printer.setResolution(widget.logicalDpiY());
    QPainter painter;
    if (!painter.begin(&printer)) {
        const QString target = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        return QStringLiteral("The printer \"%1\" could not start printing.").arg(target);
    }
    PaintWidgetAtPhysicalSize(widget, painter);
    if (!painter.end())
        return QStringLiteral("The printer failed while printing.");
    return {};
}

void PaintWidgetAtPhysicalSize(QWidget& widget, QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    const QWidget::RenderFlags flags = QWidget::DrawWindowBackground | QWidget::DrawChildren;
    painter.save();
    painter.scale(double(device->logicalDpiX()) / widget.logicalDpiX(),
                  double(device->logicalDpiY()) / widget.logicalDpiY());
    if (device->devType() == QInternal::Printer) {
        // QWidget::render draws onto a printer through one image of the whole
        // page: no text, and every line as thin as a printer dot. Recorded as a
        // picture first, the window reaches the printer as drawing commands,
        // its texts as text.
        QPicture picture;
        {
            QPainter recorder(&picture);
            widget.render(&recorder, QPoint(0, 0), QRegion(), flags);
        }
        painter.drawPicture(0, 0, picture);
    } else {
        widget.render(&painter, QPoint(0, 0), QRegion(), flags);
    }
    painter.restore();
}
