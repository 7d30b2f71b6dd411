#include "charts/printing.h"

#include <QPainter>
#include <QPrinter>
#include <QWidget>

QString PrintWidgetPage(QWidget& widget, QPrinter& printer, const QString& documentName)
{
    printer.setDocName(documentName);
    printer.setFullPage(false); // origin at the top-left of the printable area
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
    painter.save();
    painter.scale(double(device->logicalDpiX()) / widget.logicalDpiX(),
                  double(device->logicalDpiY()) / widget.logicalDpiY());
    widget.render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.restore();
}
