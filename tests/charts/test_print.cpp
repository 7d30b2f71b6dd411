// Printing the chart window through the printer seam: one page into a PDF, and
// a clear message with nothing else changed when there is no printer or it fails.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>

#include "charts/printing.h"
#include "platform/seams.h"
#include "support/pdf_pages.h"
#include "support/recording_messages.h"
#include "test_palette_fixture.h"

namespace {

// Page objects of a PDF (not the page tree "/Type /Pages").
int PageCount(const std::string& pdf)
{
    const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    int count = 0;
    auto it = page.globalMatch(QString::fromLatin1(pdf.data(), static_cast<qsizetype>(pdf.size())));
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

struct TSnapshot {
    std::set<int> Checked;
    int Radio;
    std::vector<int> Shown;
    QSize Size;
    bool operator==(const TSnapshot&) const = default;
};

TSnapshot SnapshotOf(TPaletteWindow& w) { return {w.Checked(), w.SelectedRadio(), w.Shown(), w.Form().size()}; }

void ClickPrint(const TPaletteWindow& window)
{
    auto* button = window.Child<QPushButton>(QStringLiteral("Button1"));
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

TEST(ChartPrinting, PrintsOnePageWithoutDialog)
{
    TPaletteWindow window;
    ASSERT_TRUE(window.Show());
    TRecordingMessages messages;
    const std::string pdf = (window.Dir().Path() / "charts.pdf").string();
    TPdfPrinters printers(pdf);

    window.ClickButton(window.Radio(4)); // a state to keep
    const TSnapshot before = SnapshotOf(window);
    ClickPrint(window);

    EXPECT_EQ(printers.Opened, 1);
    EXPECT_TRUE(messages.Shown.empty());
    const std::string bytes = window.Dir().Read("charts.pdf");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    EXPECT_EQ(PageCount(bytes), 1);
    EXPECT_EQ(SnapshotOf(window), before);
}

// The image keeps its on-screen physical size: on a device of twice the screen's
// pixels per inch it covers twice the window's client size, from the top-left.
TEST(ChartPrinting, ImageKeepsItsPhysicalSize)
{
    TPaletteWindow window;
    ASSERT_TRUE(window.Show());
    TPaletteForm& form = window.Form();
    const int deviceDpi = 2 * form.logicalDpiX();
    ASSERT_EQ(form.logicalDpiX(), form.logicalDpiY());
    QImage page(1400, 1000, QImage::Format_RGB32);
    page.setDotsPerMeterX(qRound(deviceDpi / 0.0254));
    page.setDotsPerMeterY(qRound(deviceDpi / 0.0254));
    ASSERT_EQ(page.logicalDpiX(), deviceDpi);
    const QColor paper(Qt::magenta);
    page.fill(paper);
    {
        QPainter painter(&page);
        PaintWidgetAtPhysicalSize(form, painter);
    }
    const int w = 2 * form.width(), h = 2 * form.height();
    for (const QPoint p :
         {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(w / 2, h / 2)})
        EXPECT_NE(QColor(page.pixel(p)), paper) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(w + 1, 0), QPoint(0, h + 1), QPoint(w + 1, h + 1)})
        EXPECT_EQ(QColor(page.pixel(p)), paper) << p.x() << "," << p.y();
    // The white chart panel is there at twice its size.
    EXPECT_EQ(QColor(page.pixel(2 * 300, 2 * 200)).lightness(), 255);
}

TEST(ChartPrinting, PageCountCountsPagesOnly)
{
    EXPECT_EQ(PageCount("<< /Type /Pages /Kids [3 0 R] >> << /Type /Page >> <</Type/Page/Parent 2 0 R>>"), 2);
}

TEST(ChartPrinting, NoPrinterOrAFailingPrinterGiveAMessageAndChangeNothing)
{
    TPaletteWindow window;
    ASSERT_TRUE(window.Show());
    struct TCase {
        const char* Name;
        std::string Path;
        const char* InMessage;
    };
    const std::vector<TCase> cases = {
        {"no printer", "", "no default printer"},
        {"printer fails", (window.Dir().Path() / "missing-folder" / "charts.pdf").string(), "could not start printing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordingMessages messages;
        TPdfPrinters printers(c.Path);
        const TSnapshot before = SnapshotOf(window);
        ClickPrint(window);
        ASSERT_EQ(messages.Shown.size(), 1u);
        EXPECT_EQ(messages.Shown[0].Kind, TMessageSeam::TKind::Error);
        EXPECT_TRUE(messages.Shown[0].Text.contains(QString::fromLatin1(c.InMessage)))
            << messages.Shown[0].Text.toStdString();
        EXPECT_EQ(SnapshotOf(window), before);
        EXPECT_FALSE(std::filesystem::exists(window.Dir().Path() / "missing-folder"));
    }
}

} // namespace
