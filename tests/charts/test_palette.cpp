// The chart window: its controls, its state right after construction, the two
// data files it loads, resizing, paint handlers and destruction.
#include <gtest/gtest.h>

#include <QDir>
#include <QGroupBox>
#include <QLocale>
#include <QPointer>
#include <QPushButton>

#include "charts/chartdraw.h"
#include "charts/qpaintercanvas.h"
#include "model/errors.h"
#include "support/font_coverage.h"
#include "support/image_pixels.h"
#include "test_palette_fixture.h"

namespace {

// The geometry is relative to the parent widget, which is what the control table's bounds are
// written against.
QRect RectOf(const QWidget* w) { return w->geometry(); }

bool WaitForSize(QWidget& w, QSize size)
{
    // A resize may only take effect after the window system answers. The wait spins the event loop
    // until the size matches, and returns false if the default timeout passes first.
    return QTest::qWaitFor([&] { return w.size() == size; });
}

// The window's font forgoes font merging, which spares Qt a font-configuration
// search at start-up; that holds only while its face has every letter of the
// captions, else a letter would show as an empty box.
TEST(ChartWindow, EveryCaptionLetterIsInTheWindowFont)
{
    TPaletteWindow window;
    // Joining the missing letters gives an empty string only when every caption letter is covered,
    // and otherwise names the missing ones in the failure.
    EXPECT_EQ(LettersMissingFromTheirFonts(window.Form()).join(QStringLiteral(", ")).toStdString(), "");
}

TEST(ChartWindow, ControlsHaveTheirNamesPositionsAndCaptions)
{
    TPaletteWindow window;
    TPaletteForm& form = window.Form();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf16(u"Диаграммы"));
    EXPECT_EQ(form.font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(form.font().pointSize(), 8);
    EXPECT_TRUE(form.isWindow());

    // Parent is the expected parent's object name and Bounds its parent-relative geometry. Caption
    // is checked as button text; group-box entries carry an empty caption and are checked for an
    // empty title.
    struct TControl {
        const char* Name;
        const char* Parent;
        QRect Bounds;
        const char16_t* Caption;
    };
    const std::vector<TControl> controls = {
        {"RadioButton1", "Panel2", {4, 7, 221, 14}, u"По одному графику из каждой группы"},
        {"RadioButton2", "Panel2", {4, 19, 61, 17}, u"ВВП"},
        {"GroupBox1", "Panel2", {4, 31, 100, 38}, u""},
        {"CheckBox1", "GroupBox1", {2, 9, 95, 14}, u"Уровень ВВП"},
        {"CheckBox7", "GroupBox1", {2, 22, 95, 14}, u"Рост ВВП (%)"},
        {"RadioButton3", "Panel2", {117, 19, 48, 17}, u"ВИЧ"},
        {"GroupBox2", "Panel2", {118, 31, 133, 38}, u""},
        {"CheckBox3", "GroupBox2", {2, 9, 125, 14}, u"Пораженность ВИЧ"},
        {"CheckBox8", "GroupBox2", {2, 22, 125, 14}, u"Смертность от ВИЧ"},
        {"RadioButton4", "Panel2", {266, 7, 87, 14}, u"Затраты"},
        {"GroupBox3", "Panel2", {264, 17, 169, 52}, u""},
        {"CheckBox6", "GroupBox3", {4, 9, 165, 14}, u"Основной капитал"},
        {"CheckBox9", "GroupBox3", {4, 22, 133, 14}, u"Капиталовложения"},
        {"CheckBox10", "GroupBox3", {4, 36, 93, 14}, u"Потребление"},
        {"Button1", "Panel2", {448, 4, 111, 17}, u"Печать диаграмм"},
        {"CheckBox2", "Panel2", {448, 25, 137, 12}, u"Эффективная раб.сила"},
        {"CheckBox5", "Panel2", {448, 39, 161, 14}, u"Гос. мед. расходы"},
        {"CheckBox4", "Panel2", {448, 54, 123, 14}, u"Баланс бюджета"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.Name);
        auto* w = window.Child<QWidget>(QString::fromLatin1(c.Name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(c.Parent));
        EXPECT_EQ(RectOf(w), c.Bounds);
        // Entries that are not buttons in the table are group boxes, whose title must be empty.
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            EXPECT_EQ(button->text(), QString::fromUtf16(c.Caption));
        else
            EXPECT_EQ(qobject_cast<QGroupBox*>(w)->title(), QString());
    }
    // All ten chart boxes exist from construction on, whether shown or not, and all sit on the
    // chart panel.
    for (int n = 1; n <= 10; ++n) {
        ASSERT_NE(window.Chart(n), nullptr);
        EXPECT_EQ(window.Chart(n)->parentWidget(), window.Panel(1));
    }
    // The chart panel fills its background white, which the ink counts below rely on as the empty
    // colour.
    EXPECT_EQ(window.Panel(1)->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(window.Panel(1)->autoFillBackground());
}

TEST(ChartWindow, StartUpState)
{
    TPaletteWindow window;
    TPaletteForm& form = window.Form();
    // The position is checked before showing; the size is checked after Show, once the window
    // system has applied it.
    EXPECT_EQ(form.pos(), QPoint(184, 119));
    ASSERT_TRUE(window.Show());
    EXPECT_EQ(form.size(), QSize(612, 438));
    // The chart panel (369) and the control panel (69) together fill the form's 438-pixel height.
    EXPECT_EQ(RectOf(window.Panel(1)), QRect(0, 0, 612, 369));
    EXPECT_EQ(RectOf(window.Panel(2)), QRect(0, 369, 612, 69));

    EXPECT_EQ(window.Checked(), (std::set<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(window.SelectedRadio(), 1);
    EXPECT_TRUE(form.ShowGridlines());
    EXPECT_EQ(form.Workspace().CompareMode, 0);

    // Two rows of three in a 612 x 369 chart area: 204 wide, 184 high.
    const std::vector<QRect> expected = {{0, 0, 204, 184},   {204, 0, 204, 184},   {408, 0, 204, 184},
                                         {0, 184, 204, 184}, {204, 184, 204, 184}, {408, 184, 204, 184}};
    // The slot widths are 612 / 3 = 204 and the heights 369 / 2 = 184, so row 368 stays uncovered.
    ASSERT_EQ(window.Shown(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(RectOf(window.Chart(n)), expected[n - 1]) << "chart " << n;

    // The workspace as construction leaves it: result series of 600 ones.
    EXPECT_EQ(form.Workspace().ScenarioRun.GdpLevel, TSeries(1.0, 600));
    EXPECT_EQ(form.Workspace().UserRun.Consumption, TSeries(1.0, 600));
}

TEST(ChartWindow, LoadsBothDataFilesIntoTheirSeries)
{
    TPaletteWindow window;
    const TModelWorkspace& ws = window.Form().Workspace();
    // Each file gives 144 values, and the first and last of each are checked against the files the
    // fixture supplies.
    ASSERT_EQ(ws.NonDrugUsersData.Length(), 144u);
    ASSERT_EQ(ws.DrugUsersData.Length(), 144u);
    EXPECT_EQ(ws.NonDrugUsersData[0], 1.5);
    EXPECT_EQ(ws.NonDrugUsersData[143], 3.0);
    EXPECT_EQ(ws.DrugUsersData[0], 2.25);
    EXPECT_EQ(ws.DrugUsersData[143], 4.0);
}

TEST(ChartWindow, ReadsNumbersWithTheLocaleDecimalSeparator)
{
    TTempDir dir;
    dir.Write("HIV_NonDrugUsers.txt", DataFileText("1,5", "3"));
    dir.Write("HIV_DrugUsers.txt", DataFileText("2.5", "4"));
    const QLocale previous;
    // Under the German locale the decimal separator is a comma, so "1,5" reads as 1.5 while "2.5"
    // fails.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::unique_ptr<TPaletteForm> form;
    EXPECT_NO_THROW(form = std::make_unique<TPaletteForm>(DirOf(dir)));
    // The previous locale is restored before any ASSERT, so an early return cannot leave the
    // German locale set for later tests.
    QLocale::setDefault(previous);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->Workspace().NonDrugUsersData[0], 1.5);
    EXPECT_EQ(form->Workspace().DrugUsersData[0], 0.0); // "2.5" is not a number here: loading stops
    EXPECT_EQ(form->Workspace().DrugUsersData[1], 0.0);
}

TEST(ChartWindow, MissingDataFileNamesTheFileAndTheWorkingDirectory)
{
    struct TCase {
        const char* Present;
        const char* Missing;
    };
    // Each file is missing alone, then both are. With neither present the error names
    // HIV_NonDrugUsers.txt, so that file is the one reported first.
    for (const TCase c : {TCase{"HIV_NonDrugUsers.txt", "HIV_DrugUsers.txt"},
                          TCase{"HIV_DrugUsers.txt", "HIV_NonDrugUsers.txt"}, TCase{nullptr, "HIV_NonDrugUsers.txt"}}) {
        SCOPED_TRACE(c.Missing);
        TTempDir dir;
        if (c.Present)
            dir.Write(c.Present, DataFileText("1", "1"));
        // Construction must throw. Reaching the next line records a failure.
        try {
            TPaletteForm form(DirOf(dir));
            ADD_FAILURE() << "no error";
        } catch (const TDataFileError& e) {
            const std::string what = e.what();
            EXPECT_NE(e.FileName().find(c.Missing), std::string::npos) << e.FileName();
            EXPECT_NE(what.find(c.Missing), std::string::npos) << what;
            // The message must also name the current working directory, since the file names are
            // looked up relative to it.
            EXPECT_NE(what.find("working directory: " + QDir::currentPath().toStdString()), std::string::npos) << what;
        }
    }
}

TEST(ChartWindow, ResizeKeepsMarksAndModeAndRetiles)
{
    TPaletteWindow window;
    TPaletteForm& form = window.Form();
    ASSERT_TRUE(window.Show());
    // The second radio button selects charts 1 and 7.
    window.ClickButton(window.Radio(2));
    ASSERT_EQ(window.Shown(), (std::vector<int>{1, 7}));

    // The control panel keeps its 69-pixel height, so the chart panel takes 600 - 69 = 531. Two
    // charts split 801 into slots of 400 each, leaving column 800.
    form.resize(801, 600);
    ASSERT_TRUE(WaitForSize(form, QSize(801, 600)));
    EXPECT_EQ(RectOf(window.Panel(1)), QRect(0, 0, 801, 531)); // only the chart panel grows
    EXPECT_EQ(RectOf(window.Panel(2)), QRect(0, 531, 801, 69));
    EXPECT_EQ(window.Checked(), (std::set<int>{1, 7}));
    EXPECT_EQ(window.SelectedRadio(), 2);
    EXPECT_EQ(window.Shown(), (std::vector<int>{1, 7}));
    EXPECT_EQ(RectOf(window.Chart(1)), QRect(0, 0, 400, 531));
    EXPECT_EQ(RectOf(window.Chart(7)), QRect(400, 0, 400, 531));

    // The fourth radio button selects 6, 9 and 10. At 599 x 301 the chart area is 599 x 232, split
    // into rows of 116, with 599 / 2 = 299 for the bottom pair.
    window.ClickButton(window.Radio(4));
    form.resize(599, 301);
    ASSERT_TRUE(WaitForSize(form, QSize(599, 301)));
    EXPECT_EQ(window.SelectedRadio(), 4);
    EXPECT_EQ(window.Shown(), (std::vector<int>{6, 9, 10}));
    EXPECT_EQ(RectOf(window.Chart(6)), QRect(0, 0, 599, 116)); // chart area 599 x 232
    EXPECT_EQ(RectOf(window.Chart(9)), QRect(0, 116, 299, 116));
    EXPECT_EQ(RectOf(window.Chart(10)), QRect(299, 116, 299, 116));
}

TEST(ChartWindow, FormCreateChecksTheFirstSixCharts)
{
    TPaletteWindow window;
    TPaletteForm& form = window.Form();
    // Leaves only chart 9 checked before the call, to show that FormCreate adds checks without
    // clearing others.
    for (int n = 1; n <= 10; ++n)
        form.CheckBox(n)->setChecked(n == 9);
    form.FormCreate();
    EXPECT_EQ(window.Checked(), (std::set<int>{1, 2, 3, 4, 5, 6, 9}));
    // Seven checked charts have no arrangement, so none are shown.
    EXPECT_TRUE(window.Shown().empty()); // seven charts
}

// Pixels of a box's area in an image of the window that are not white.
int InkIn(const QImage& image, const QRect& area)
{
    // Counts every pixel in the area whose colour is not white.
    return CountPixels(image, area, [](QColor c) { return c != QColor(Qt::white); });
}

TEST(ChartWindow, ChartsDrawOnlyOnceTheirHandlersAreAttached)
{
    TPaletteWindow window;
    TPaletteForm& form = window.Form();
    ASSERT_TRUE(window.Show());
    TModelWorkspace& ws = form.Workspace();
    ws.StartMonth = 1;
    ws.StartYear = 2024;
    ws.MonthCount = 24;
    // Gives every series of both runs 24 months, plus the history months for fields that carry
    // history, all set to 2.0, so a chart has data to draw.
    for (auto* run : {&ws.ScenarioRun, &ws.UserRun})
        for (const auto& field : RunSeriesFields)
            (run->*field.Member).Resize(field.WithHistory ? 24 + HistoryMonths : 24, 2.0);

    // Shrinking by 2 on each side keeps the bevel's frame pixels out of the ink count.
    const QRect box3 = window.Chart(3)->geometry().adjusted(2, 2, -2, -2); // inside Panel1's bevel
    EXPECT_EQ(InkIn(window.Panel(1)->grab().toImage(), box3), 0);

    // The handlers are attached only here; before this, chart 3 must show no ink at all.
    form.AttachPaintHandlers();
    form.RepaintCharts();
    EXPECT_GT(InkIn(window.Panel(1)->grab().toImage(), box3), 100);
}

// Counts the paint events a widget gets.
class TPaintCounter final : public QObject {
public:
    explicit TPaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Adds one per Paint event. Returning false lets every event still reach the widget.
        Count += event->type() == QEvent::Paint;
        return false;
    }
};

// Every result series of both runs rises through its own range (field k of the
// name table from k + 1 to 2 (k + 1)), so that a chart of one quantity looks
// different from a chart of any other.
void FillDistinctSeries(TModelWorkspace& ws, std::uint32_t months)
{
    ws.StartMonth = 1;
    ws.StartYear = 2024;
    ws.MonthCount = static_cast<std::int32_t>(months);
    for (auto* run : {&ws.ScenarioRun, &ws.UserRun}) {
        // Each run starts its own base (1 for the scenario, 50 for the user run), and the base
        // goes up by one per field.
        double base = run == &ws.ScenarioRun ? 1.0 : 50.0;
        for (const auto& field : RunSeriesFields) {
            TSeries& series = run->*field.Member;
            series.Resize(field.WithHistory ? months + HistoryMonths : months, 0.0);
            for (std::uint32_t i = 0; i < series.Length(); ++i)
                series[i] = base * (1.0 + static_cast<double>(i) / series.Length());
            base += 1.0;
        }
    }
}

// The one-series chart of a series drawn straight through the chart drawing,
// on white, as a paint box of the given size in a window of the given size shows it.
QImage DrawnSeries(const char* title, const TSeries& series, const TModelWorkspace& ws, QSize box, QSize window)
{
    QImage image(box, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    {
        TQPainterCanvas canvas(painter);
        DrawChart(QString::fromUtf8(title),
                  TChartBox{canvas, box.width(), box.height(), window.width(), window.height()},
                  TChartSettings{ws.StartMonth, ws.StartYear, true}, SeriesValues(series), clBlack);
    }
    painter.end();
    return image;
}

TEST(ChartWindow, PaintBox3DrawsTheHivInfectedWhateverTheSender)
{
    TPaletteWindow window;
    TPaletteForm& form = window.Form();
    ASSERT_TRUE(window.Show());
    TModelWorkspace& ws = form.Workspace();
    FillDistinctSeries(ws, 24);
    TPaintBox* box3 = window.Chart(3);
    ASSERT_TRUE(box3->isVisible());
    const QImage expected =
        DrawnSeries("Кол-во ВИЧ-инфицированных (млн.)", ws.ScenarioRun.HivInfected, ws, box3->size(), form.size());
    // The comparison tells quantities apart: chart 5's quantity looks different.
    ASSERT_GT(DifferingPixels(expected, DrawnSeries("Кол-во ВИЧ-инфицированных (млн.)", ws.ScenarioRun.HivTreatmentCost,
                                                    ws, box3->size(), form.size())),
              1000);

    form.AttachPaintHandlers();
    const std::vector<std::pair<const char*, QObject*>> senders = {
        {"PaintBox3", box3},   {"PaintBox5", window.Chart(5)}, {"PaintBox10 (hidden)", window.Chart(10)},
        {"the window", &form}, {"no sender", nullptr},         {"Panel1", window.Panel(1)},
    };
    for (const auto& [name, sender] : senders) {
        SCOPED_TRACE(name);
        // PaintBox3's own paint, with the handler told of another sender.
        box3->SetPaintHandler([&form, s = sender](QObject*) { form.PaintBox3Paint(s); });
        // Grabbing the box's area from the panel makes the box paint, which runs the replaced
        // handler.
        EXPECT_EQ(DifferingPixels(window.Panel(1)->grab(box3->geometry()).toImage(), expected), 0);
    }
    // Puts back the normal handlers before the next check.
    form.AttachPaintHandlers();

    // Called outside any paint, with another box as sender, it has PaintBox3
    // repainted, not the sender.
    TPaintCounter painted3(*box3), painted5(*window.Chart(5));
    // Flushes pending paints so the counts below start from a settled state.
    QCoreApplication::processEvents();
    const int before3 = painted3.Count, before5 = painted5.Count;
    // Called outside a paint event with box 5 as sender, it must get box 3 repainted and leave box
    // 5 unpainted.
    form.PaintBox3Paint(window.Chart(5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted3.Count > before3; }));
    EXPECT_EQ(painted5.Count, before5);
}

TEST(ChartWindow, ShowStayOnTopShowsAndKeepsOnTop)
{
    TPaletteWindow window;
    TPaletteForm& form = window.Form();
    form.ShowStayOnTop();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // A second call must keep the window visible and leave the chart checks as they were.
    form.ShowStayOnTop();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(window.Checked(), (std::set<int>{1, 2, 3, 4, 5, 6}));
}

TEST(ChartWindow, DestructionReleasesItsControls)
{
    auto window = std::make_unique<TPaletteWindow>();
    QPointer<QWidget> box = window->Chart(4);
    QPointer<QWidget> check = window->Box(9);
    window.reset();
    // A QPointer becomes null once its object is destroyed, so a null pointer shows the window's
    // destruction released that control.
    EXPECT_TRUE(box.isNull());
    EXPECT_TRUE(check.isNull());
}

} // namespace
