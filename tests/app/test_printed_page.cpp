// The printed chart window and the exported chart PDF read back as a reader
// sees them, against the same window on screen: the data lines as solid as on
// screen, the selection panel's captions and the chart titles as text.
#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <cstdio>

#include "app/mdichild.h"
#include "charts/catalogue.h"
#include "charts/paintbox.h"
#include "charts/palette.h"
#include "charts/qpaintercanvas.h"
#include "support/find_child.h"
#include "support/pdf_pages.h"
#include "support/velmora_app_fixture.h"

namespace {

// Two pixel counts of one kind agree within a small factor (lines drawn at a
// finer resolution and sampled back differ by a pixel at their edges only).
void ExpectAlike(const char* what, int screen, int page)
{
    std::printf("%s: screen %d, page %d\n", what, screen, page);
    EXPECT_GT(page, screen * 2 / 3) << what << ": screen " << screen << ", page " << page;
    EXPECT_LT(page, screen * 3 / 2) << what << ": screen " << screen << ", page " << page;
}

} // namespace

// The user-defined tab's charts: both runs, blue and red, in every chart.
class PrintedPageTest : public TVelmoraAppTest {
protected:
    void SetUp() override
    {
        TVelmoraAppTest::SetUp();
        TMDIChild* document = New();
        ASSERT_NE(document, nullptr);
        Child<QTabBar>(*document, "TabControl1")->setCurrentIndex(TMDIChild::UserTab);
        document->Button1Click();
        ASSERT_TRUE(messages.Shown.empty()) << messages.Shown.front().Text.toStdString();
        QCoreApplication::processEvents();
    }
    TPaletteForm& Palette() const { return *windows->PaletteForm; }
    static QImage Screen(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The titles of the charts shown that fit their box (a longer one is cut
    // off at the box's edge, on screen as on paper).
    QStringList ShownTitles() const
    {
        QStringList titles;
        const bool compare = Palette().Workspace().CompareMode != 0;
        const QFontMetrics title(
            ChartFont(QStringLiteral("Tahoma"), 10, compare ? TFontStyle::Bold : TFontStyle::Regular));
        for (int n = 1; n <= ChartCount; ++n) {
            const TPaintBox* box = Palette().PaintBox(n);
            const QString text = ChartContent(n, Palette().Workspace()).Title;
            if (box->isVisibleTo(Palette().ChartPanel()) && title.horizontalAdvance(text) < box->width())
                titles << text;
        }
        EXPECT_GE(titles.size(), 2);
        return titles;
    }
    void ExpectTexts(const QString& pdf, const QStringList& texts) const
    {
        const QString text = PdfTextWithoutSpaces(pdf);
        for (const QString& t : texts)
            EXPECT_TRUE(text.contains(WithoutSpaces(t))) << t.toStdString() << " not in " << text.toStdString();
    }
};

TEST_F(PrintedPageTest, PrintedWindowHasTheScreensLinesAndCaptions)
{
    const QString pdf = File("printed.pdf");
    TPdfPrinters printers(pdf.toStdString());
    auto* print = Palette().findChild<QPushButton*>(QStringLiteral("Button1"));
    ASSERT_NE(print, nullptr);
    QTest::mouseClick(print, Qt::LeftButton, Qt::NoModifier, print->rect().center());
    ASSERT_EQ(printers.Opened, 1);
    ASSERT_TRUE(messages.Shown.empty()) << messages.Shown.front().Text.toStdString();

    const QImage screen = Screen(Palette());
    const QImage page = RenderPdfPage(pdf);
    ASSERT_FALSE(page.isNull());
    // The window sits at the printable area's top-left, at its size on screen.
    const QPoint origin(qRound(printers.PrintableTopLeft.x() * 96 / 72.0),
                        qRound(printers.PrintableTopLeft.y() * 96 / 72.0));
    const QRect window(origin, screen.size());
    for (const auto& [name, colour] :
         {std::pair{"red line pixels", &StrongRed}, std::pair{"blue line pixels", &StrongBlue}}) {
        const int onScreen = CountPixels(screen, screen.rect(), colour);
        ASSERT_GT(onScreen, 500) << name << ": the charts show both runs";
        ExpectAlike(name, onScreen, CountPixels(page, window, colour));
    }
    const QFrame* panel = Palette().SelectionPanel();
    const QRect onScreenPanel(panel->mapTo(&Palette(), QPoint(0, 0)), panel->size());
    ExpectAlike("dark selection-panel pixels", CountPixels(screen, onScreenPanel, &Dark),
                CountPixels(page, onScreenPanel.translated(origin), &Dark));

    QStringList texts = ShownTitles();
    ASSERT_FALSE(texts.isEmpty());
    texts << QString::fromUtf16(u"По одному графику из каждой группы") << QString::fromUtf16(u"Печать диаграмм");
    ExpectTexts(pdf, texts);
}

TEST_F(PrintedPageTest, ExportedChartsHaveTheScreensLinesAndTitles)
{
    dialogs.Answer(File("charts.pdf"));
    Main().findChild<QAction*>("FileExportCharts1")->trigger();
    ASSERT_TRUE(messages.Shown.empty()) << messages.Shown.front().Text.toStdString();

    const QImage screen = Screen(*Palette().ChartPanel());
    const QImage page = RenderPdfPage(File("charts.pdf"));
    ASSERT_FALSE(page.isNull());
    for (const auto& [name, colour] :
         {std::pair{"red line pixels", &StrongRed}, std::pair{"blue line pixels", &StrongBlue}}) {
        const int onScreen = CountPixels(screen, screen.rect(), colour);
        ASSERT_GT(onScreen, 500) << name;
        ExpectAlike(name, onScreen, CountPixels(page, page.rect(), colour));
    }
    ExpectTexts(File("charts.pdf"), ShownTitles());
}
