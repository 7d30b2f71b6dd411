#pragma once
// The printer seam: where the chart window's printout goes. The real seam uses
// the system's current (default) printer with no dialog; tests install one
// that prints into a PDF file.
#include <QString>
#include <memory>

class QPainter;
class QPrinter;
class QWidget;

class TPrinterSeam {
public:
    virtual ~TPrinterSeam() = default;
    // A printer ready for a new document, or nullptr with the reason in whyNot
    // (a sentence for the user) when there is none.
    virtual std::unique_ptr<QPrinter> OpenPrinter(QString& whyNot) = 0;
};

// The seam in use (the system printer unless a test installed another).
TPrinterSeam& Printers();
// Installs a seam; nullptr restores the real one. The caller keeps ownership.
void SetPrinters(TPrinterSeam* seam);

// Prints an image of widget's whole client area as a one-page document: the
// image's top-left corner at the top-left of the printable page, scaled by the
// printer's pixels per inch over the screen's so that it keeps its on-screen
// physical size. Returns an empty string on success, else the printer error.
QString PrintWidgetPage(QWidget& widget, QPrinter& printer, const QString& documentName);

// Draws widget's whole client area with its top-left at the painter's origin,
// scaled by the device's pixels per inch over the screen's.
void PaintWidgetAtPhysicalSize(QWidget& widget, QPainter& painter);
