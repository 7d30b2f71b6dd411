#pragma once
// Printed and exported pages read back: a printer seam that prints into a PDF
// file, and the page rendered or its text extracted with poppler's pdftoppm and
// pdftotext (installed by the set-up), for comparison with the screen.
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "charts/printing.h"
#include "image_pixels.h"
#include "platform/seams.h"

// Prints into a PDF file, or reports that there is no printer when the path is
// empty. Installed while it exists.
class TPdfPrinters final : public TPrinterSeam {
public:
    explicit TPdfPrinters(std::string path) : path_(std::move(path)) { }
    TPdfPrinters(const TPdfPrinters&) = delete;
    TPdfPrinters& operator=(const TPdfPrinters&) = delete;

    std::unique_ptr<QPrinter> OpenPrinter(QString& whyNot) override
    {
        ++Opened;
        if (path_.empty()) {
            whyNot = QStringLiteral("There is no default printer.");
            return nullptr;
        }
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(path_));
        PrintableTopLeft = printer->pageLayout().paintRectPoints().topLeft();
        return printer;
    }
    int Opened = 0;
    QPoint PrintableTopLeft; // in points (1/72 inch) from the page's top-left

private:
    std::string path_;
    TSeamReplacement<TPrinterSeam> installed_{*this};
};

// Runs a poppler tool; its standard output, or a failure naming the tool.
inline QByteArray RunPoppler(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForStarted()) {
        ADD_FAILURE() << tool.toStdString()
                      << " did not start: poppler-utils is not installed (scripts/setup installs it)";
        return {};
    }
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitCode(), 0) << tool.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The first page of a PDF rendered at dpi pixels per inch (96: the screen's size).
inline QImage RenderPdfPage(const QString& pdf, int dpi = 96)
{
    QImage page;
    page.loadFromData(RunPoppler(QStringLiteral("pdftoppm"),
                                 {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                  QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"), pdf}),
                      "PNG");
    return page.convertToFormat(QImage::Format_RGB32);
}

inline QString WithoutSpaces(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// The text of a PDF as pdftotext reads it, every run of white space (the narrow
// spaces between groups of digits too) as one space.
inline QString PdfTextOneSpaced(const QString& pdf)
{
    return QString::fromUtf8(RunPoppler(QStringLiteral("pdftotext"),
                                        {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")}))
        .simplified();
}

// The same text with all white space removed (words are found however the tool
// spaces them).
inline QString PdfTextWithoutSpaces(const QString& pdf) { return WithoutSpaces(PdfTextOneSpaced(pdf)); }
