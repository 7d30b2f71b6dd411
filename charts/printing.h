#pragma once
// Printing a window: an image of it on one page at its on-screen physical size.
// The printer itself comes from the printer seam (platform/seams.h).
#include <QString>

class QPainter;
class QPrinter;
class QWidget;

// Prints an image of widget's whole client area as a one-page document: the
// image's top-left corner at the top-left of the printable page, scaled by the
// printer's pixels per inch over the screen's so that it keeps its on-screen
// physical size. Returns an empty string on success, else the printer error.
QString PrintWidgetPage(QWidget& widget, QPrinter& printer, const QString& documentName);

// Draws widget's whole client area with its top-left at the painter's origin,
// scaled by the device's pixels per inch over the screen's.
void PaintWidgetAtPhysicalSize(QWidget& widget, QPainter& painter);
