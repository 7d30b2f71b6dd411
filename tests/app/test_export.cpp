// Export from the File menu: the results of the last runs as CSV and the chart
// panel as PNG or PDF, through the file-dialog seam, written atomically.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/export.h"
#include "app/jobrunner.h"
#include "model/csvdialect.h"
#include "app/savefile.h"
#include "charts/report.h"
#include "charts/chartdraw.h"
#include "charts/paintbox.h"
#include "charts/palette.h"
#include "model/resultsio.h"
#include "support/find_child.h"
#include "support/held_background.h"
#include "support/velmora_app_fixture.h"

namespace {

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// The CSV read back: the present-value block, the header and the rows by column name.
struct TReadCsv {
    std::map<std::string, std::string> PresentValues;
    std::vector<std::string> Header;
    std::vector<std::vector<std::string>> Rows;

    explicit TReadCsv(const std::string& text)
    {
        std::vector<std::string> lines = Split(text, '\n');
        EXPECT_EQ(lines.back(), "") << "the file ends with a line end";
        lines.pop_back();
        std::size_t i = 0;
        for (; i < lines.size() && !lines[i].empty(); ++i) {
            const auto cells = Split(lines[i], ',');
            EXPECT_EQ(cells.size(), 2u) << lines[i];
            PresentValues[cells[0]] = cells.size() > 1 ? cells[1] : "";
        }
        ++i; // the empty line after the block
        if (i < lines.size())
            Header = Split(lines[i++], ',');
        for (; i < lines.size(); ++i) {
            Rows.push_back(Split(lines[i], ','));
            EXPECT_EQ(Rows.back().size(), Header.size()) << "row " << Rows.size();
        }
    }
    std::size_t Column(const std::string& name) const
    {
        for (std::size_t c = 0; c < Header.size(); ++c)
            if (Header[c] == name)
                return c;
        ADD_FAILURE() << "no column " << name;
        return 0;
    }
    double Value(std::size_t row, const std::string& name) const
    {
        return std::strtod(Rows.at(row).at(Column(name)).c_str(), nullptr);
    }
};

std::vector<std::string> ExpectedHeader(const std::vector<std::string>& prefixes)
{
    std::vector<std::string> header{"Month"};
    for (const std::string& prefix : prefixes)
        for (const TSeriesField& field : RunSeriesFields)
            header.push_back(prefix + field.Name);
    return header;
}

// The text of a PDF file as pdftotext reads it, runs of white space as one space.
QString PdfText(const QString& file)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(60000));
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

int PageCount(const QByteArray& pdf)
{
    return static_cast<int>(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
}

} // namespace

// Answers the report dialog as a user would: types the words of the title page
// into its boxes, or leaves them, and presses OK (or Cancel). What the boxes
// held when it opened is kept. Installed while it exists.
class TReportDialogAnswers final : public TModalSeam {
public:
    std::map<std::string, QString> Typed; // object name of a box -> text
    bool Accept = true;
    bool OpenAfter = false;                              // "open the report once written" ticked
    std::vector<std::map<std::string, QString>> Offered; // each run: the boxes as the dialog opened

    void RunModal(QDialog& dialog) override
    {
        std::map<std::string, QString>& offered = Offered.emplace_back();
        for (const QLineEdit* edit : dialog.findChildren<QLineEdit*>())
            offered[edit->objectName().toStdString()] = edit->text();
        for (const auto& [name, text] : Typed)
            if (auto* edit = dialog.findChild<QLineEdit*>(QString::fromStdString(name)))
                edit->setText(text);
        if (auto* open = dialog.findChild<QCheckBox*>(QStringLiteral("OpenReportCB")))
            open->setChecked(OpenAfter);
        Accept ? dialog.accept() : dialog.reject();
    }

private:
    TSeamReplacement<TModalSeam> installed_{*this};
};

class ExportTest : public TVelmoraAppTest {
protected:
    TPaletteForm& Palette() const { return *windows->PaletteForm; }
    TModelWorkspace& Workspace() const { return Palette().Workspace(); }
    void Trigger(const char* action) const { Main().findChild<QAction*>(action)->trigger(); }
    // A scenario window on the Optimistic tab: the preset run alone.
    TMDIChild* PresetRun()
    {
        TMDIChild* document = New();
        Child<QTabBar>(*document, "TabControl1")->setCurrentIndex(TMDIChild::OptimisticTab);
        return document;
    }
    QString ExportResultsTo(const char* name)
    {
        dialogs.Answer(File(name));
        Trigger("FileExportResults1");
        return File(name);
    }
    QByteArray FileBytes(const char* name) const
    {
        QFile file(File(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    THeldBackground background; // the report's job runs when the test says
};

TEST_F(ExportTest, FileMenuHoldsTheExportAndReportCommandsAfterSaveAs)
{
    const QStringList items = [&] {
        QStringList names;
        for (const QAction* action : Main().findChild<QMenu*>("File1")->actions())
            names << action->objectName();
        return names;
    }();
    // After Save As and the scenario-file commands: the two exports, the report,
    // the three observation commands, the separator.
    EXPECT_GT(items.indexOf("FileExportResultsItem"), items.indexOf("FileSaveAsItem"));
    EXPECT_EQ(items.indexOf("FileExportChartsItem"), items.indexOf("FileExportResultsItem") + 1);
    EXPECT_EQ(items.indexOf("FileReportItem"), items.indexOf("FileExportResultsItem") + 2);
    EXPECT_EQ(items.indexOf("FileImportObservationsItem"), items.indexOf("FileExportResultsItem") + 3);
    EXPECT_EQ(items.indexOf("FileSaveObservationTemplateItem"), items.indexOf("FileExportResultsItem") + 4);
    EXPECT_EQ(items.indexOf("FilePasteObservationsItem"), items.indexOf("FileExportResultsItem") + 5);
    EXPECT_EQ(items.indexOf("N1"), items.indexOf("FileExportResultsItem") + 6);

    const struct {
        const char* Item;
        const char* Action;
        const char* Caption;
        const char* ToolTip;
        const char* StatusTip;
    } cases[] = {
        {"FileExportResultsItem", "FileExportResults1", "&Экспорт результатов...", "Export",
         "Export the results of the last runs to a CSV file"},
        {"FileExportChartsItem", "FileExportCharts1", "Экспорт &диаграмм...", "Export charts",
         "Save the visible charts as PNG or PDF"},
        {"FileReportItem", "FileReport1", "О&тчёт (PDF)...", "Report",
         "Write a PDF report of the current scenario window"},
    };
    Main().show();
    for (const auto& c : cases) {
        for (const char* name : {c.Item, c.Action}) {
            const QAction* action = Main().findChild<QAction*>(name);
            ASSERT_NE(action, nullptr) << name;
            EXPECT_EQ(action->text(), QString::fromUtf8(c.Caption)) << name;
            EXPECT_EQ(action->toolTip(), c.ToolTip) << name;
            EXPECT_EQ(action->statusTip(), c.StatusTip) << name;
            EXPECT_TRUE(action->isEnabled()) << name;
        }
        EXPECT_TRUE(Main().findChild<QAction*>(c.Item)->isVisible()) << "shown from the start";
    }
}

TEST_F(ExportTest, WithoutARunTheResultsExportSaysSoAndWritesNothing)
{
    Trigger("FileExportResults1");
    New(); // a scenario window runs nothing until a tab or the chart button is used
    Trigger("FileExportResults1");
    ASSERT_EQ(messages.Shown.size(), 2u);
    for (const auto& shown : messages.Shown) {
        EXPECT_TRUE(shown.Text.contains("no results to export")) << shown.Text.toStdString();
        EXPECT_EQ(shown.Kind, TMessageSeam::TKind::Information);
    }
    EXPECT_TRUE(dialogs.Asked.empty());
    EXPECT_EQ(RunMonths(Workspace().ScenarioRun), 0) << "600 ones at start-up are no run";
    EXPECT_EQ(RunMonths(Workspace().UserRun), 0);
}

TEST_F(ExportTest, PresetRunAloneGivesPresetColumnsOnly)
{
    PresetRun();
    ASSERT_TRUE(messages.Shown.empty());
    const QString file = ExportResultsTo("results.csv");
    ASSERT_TRUE(messages.Shown.empty()) << messages.Shown.front().Text.toStdString();

    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0].Kind, TScriptedDialogs::TKind::Save);
    // The plain CSV first, as the dialog opens; the Russian spreadsheet's dialect beside it.
    EXPECT_EQ(dialogs.Asked[0].Request.Filter, QString::fromUtf16(u"CSV files (*.csv);;CSV (Excel, русский) (*.csv)"));
    EXPECT_EQ(dialogs.Asked[0].Request.DefaultSuffix, "csv");

    const TReadCsv csv(Bytes("results.csv"));
    EXPECT_EQ(csv.Header, ExpectedHeader({"Preset."}));
    // Today is 15 November 2002: the period runs from October 2002 to December 2012.
    ASSERT_EQ(csv.Rows.size(), 123u);
    EXPECT_EQ(csv.Rows.front()[0], "2002-10");
    EXPECT_EQ(csv.Rows[3][0], "2003-01");
    EXPECT_EQ(csv.Rows.back()[0], "2012-12");
    EXPECT_EQ(csv.Rows[0][csv.Column("Preset.GdpLevel")], "9.049");
    EXPECT_EQ(csv.Rows[0][csv.Column("Preset.FixedCapital")], "16.021");
    EXPECT_EQ(csv.Value(0, "Preset.EffectiveLabour"), 1.0);
    for (std::size_t row : {std::size_t(0), std::size_t(60), std::size_t(122)})
        EXPECT_DOUBLE_EQ(csv.Value(row, "Preset.PublicInvestmentRate"), 0.081) << row;
    ASSERT_EQ(csv.PresentValues.size(), 1u);
    EXPECT_EQ(std::strtod(csv.PresentValues.at("Preset.GdpPresentValue").c_str(), nullptr),
              Workspace().ScenarioRun.GdpPresentValue);
}

TEST_F(ExportTest, UserRunFollowsThePresetRunWithPointSeparatorsInACommaLocale)
{
    TMDIChild* document = New();
    Workspace().UserParams.PublicInvestmentShare = 12.5;
    document->Button1Click(); // the preset run and the user-defined run
    ASSERT_TRUE(messages.Shown.empty());
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ExportResultsTo("both.csv");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(messages.Shown.empty());

    const TReadCsv csv(Bytes("both.csv")); // every row splits into exactly the header's cells
    EXPECT_EQ(csv.Header, ExpectedHeader({"Preset.", "User."}));
    ASSERT_EQ(csv.Rows.size(), 123u);
    EXPECT_EQ(csv.Value(0, "Preset.GdpLevel"), 9.049);
    EXPECT_EQ(csv.Value(0, "User.GdpLevel"), 9.049);
    EXPECT_EQ(csv.Value(0, "User.FixedCapital"), 16.021);
    for (std::size_t row : {std::size_t(0), std::size_t(122)}) {
        EXPECT_DOUBLE_EQ(csv.Value(row, "Preset.PublicInvestmentRate"), 0.081);
        EXPECT_DOUBLE_EQ(csv.Value(row, "User.PublicInvestmentRate"), 0.125);
    }
    EXPECT_EQ(csv.PresentValues.size(), 2u);
    EXPECT_EQ(std::strtod(csv.PresentValues.at("User.GdpPresentValue").c_str(), nullptr),
              Workspace().UserRun.GdpPresentValue);
    EXPECT_NE(csv.PresentValues.at("User.GdpPresentValue"), csv.PresentValues.at("Preset.GdpPresentValue"));
    // UTF-8 with Latin names only, so plain ASCII.
    for (char c : Bytes("both.csv"))
        EXPECT_GE(static_cast<signed char>(c), 0);
}

TEST_F(ExportTest, AUserRunThatFailedIsNotExported)
{
    TMDIChild* document = New();
    document->Button1Click();                    // both runs complete
    Workspace().UserParams.LabourForceShare = 0; // 0/0 in month 0 of the user-defined run
    document->Button1Click();
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains("month 0"));
    messages.Shown.clear();

    ExportResultsTo("after-failure.csv");
    ASSERT_TRUE(messages.Shown.empty());
    const TReadCsv csv(Bytes("after-failure.csv"));
    EXPECT_EQ(csv.Header, ExpectedHeader({"Preset."})) << "the partial user-defined run must not pass for results";
    EXPECT_EQ(csv.PresentValues.size(), 1u);
}

TEST_F(ExportTest, UserRunOfAnEarlierLongerPeriodKeepsItsRows)
{
    TMDIChild* document = New();
    document->Button1Click(); // both runs over 123 months
    Child<QComboBox>(*document, "ComboBox2")->setEditText("2005");
    document->ComboBox2Exit();
    ASSERT_EQ(Workspace().MonthCount, 39); // October 2002 to December 2005
    Child<QTabBar>(*document, "TabControl1")->setCurrentIndex(TMDIChild::PessimisticTab); // the preset run alone
    ASSERT_TRUE(messages.Shown.empty());
    ExportResultsTo("mixed.csv");

    const TReadCsv csv(Bytes("mixed.csv"));
    ASSERT_EQ(csv.Rows.size(), 123u);
    EXPECT_EQ(csv.Rows[38][csv.Column("Preset.GdpLevel")].empty(), false);
    EXPECT_EQ(csv.Rows[39][csv.Column("Preset.GdpLevel")], "") << "the preset run ends in December 2005";
    EXPECT_EQ(csv.Value(122, "User.PublicInvestmentRate"), Workspace().UserRun.PublicInvestmentRate[122]);
}

TEST_F(ExportTest, CancelledDialogWritesNothing)
{
    PresetRun();
    Trigger("FileExportResults1");
    Trigger("FileExportCharts1");
    EXPECT_EQ(dialogs.Asked.size(), 2u);
    EXPECT_TRUE(messages.Shown.empty());
    EXPECT_TRUE(std::filesystem::is_empty(files.Path()));
}

TEST_F(ExportTest, ChartsAsPngAtThePanelsSize)
{
    TMDIChild* document = New();
    document->Button1Click(); // charts attached and drawn, the chart window shown
    ASSERT_TRUE(messages.Shown.empty());
    Palette().resize(700, 520);     // the panel grows, the selection panel keeps its height
    dialogs.Answer(File("charts")); // the default suffix makes it charts.png
    Trigger("FileExportCharts1");
    ASSERT_TRUE(messages.Shown.empty()) << messages.Shown.front().Text.toStdString();
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0].Request.Filter, "PNG image (*.png);;PDF document (*.pdf)");

    QImage image;
    ASSERT_TRUE(image.loadFromData(FileBytes("charts.png"), "PNG"));
    const QSize panel = Palette().ChartPanel()->size();
    EXPECT_EQ(panel, QSize(700, 520 - (438 - 369)));
    EXPECT_EQ(image.size(), panel);
    // The charts are in it: the title band of chart 1, drawn at the top of its box.
    const QRect box = Palette().PaintBox(1)->geometry();
    EXPECT_EQ(QColor(image.pixel(box.left() + 3, box.top() + 2)), clBackground);
}

TEST_F(ExportTest, ChartsAsPdfOfOnePageThePanelsPhysicalSize)
{
    New()->Button1Click();
    dialogs.Answer(File("charts.PDF"));
    Trigger("FileExportCharts1");
    ASSERT_TRUE(messages.Shown.empty()) << messages.Shown.front().Text.toStdString();
    const QByteArray pdf = FileBytes("charts.PDF");
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_EQ(PageCount(pdf), 1);
    // The page is the panel at 96 pixels per inch, in points of 1/72 inch.
    const QRegularExpressionMatch box =
        QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]")).match(QString::fromLatin1(pdf));
    ASSERT_TRUE(box.hasMatch());
    const QSize panel = Palette().ChartPanel()->size();
    EXPECT_NEAR(box.captured(1).toDouble(), panel.width() * 72.0 / 96, 1.0);
    EXPECT_NEAR(box.captured(2).toDouble(), panel.height() * 72.0 / 96, 1.0);
}

TEST_F(ExportTest, OtherChartExtensionIsRefusedWithAMessage)
{
    New()->Button1Click();
    dialogs.Answer(File("charts.jpg"));
    Trigger("FileExportCharts1");
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains(QDir::toNativeSeparators(File("charts.jpg"))));
    EXPECT_TRUE(messages.Shown[0].Text.contains(".png"));
    EXPECT_TRUE(std::filesystem::is_empty(files.Path()));
}

// A name with room for the file but not for the temporary file beside it (the
// name plus a suffix exceeds the file system's 255 bytes), and a folder that
// does not exist: each export fails, says so naming the file, and leaves what
// was there.
TEST_F(ExportTest, FailedWriteKeepsTheOldFileAndNamesIt)
{
    New()->Button1Click();
    const std::string longStem(248, 'r');
    const struct {
        const char* Action;
        std::string Name;
        bool OldFile;
    } cases[] = {
        {"FileExportResults1", longStem + ".csv", true},    {"FileExportCharts1", longStem + ".png", true},
        {"FileExportCharts1", longStem + ".pdf", true},     {"FileExportResults1", "missing/results.csv", false},
        {"FileExportCharts1", "missing/charts.png", false},
    };
    for (const auto& c : cases) {
        messages.Shown.clear();
        const QString file = File(c.Name.c_str());
        if (c.OldFile)
            files.Write(c.Name, "old content\n");
        dialogs.Answer(file);
        Trigger(c.Action);
        ASSERT_EQ(messages.Shown.size(), 1u) << c.Name;
        EXPECT_EQ(messages.Shown[0].Kind, TMessageSeam::TKind::Error);
        EXPECT_TRUE(messages.Shown[0].Text.contains(QDir::toNativeSeparators(file))) << c.Name;
        if (c.OldFile)
            EXPECT_EQ(Bytes(c.Name.c_str()), "old content\n") << c.Name;
        else
            EXPECT_FALSE(QFile::exists(file)) << c.Name;
    }
    // Nothing else was left behind (no temporary files).
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(files.Path()))
        ++entries;
    EXPECT_EQ(entries, 3);
}

// Every CSV save dialog offers the Russian Excel dialect: the same cells, read
// back with its own rules, as the plain file.
TEST_F(ExportTest, ResultsInTheRussianExcelDialectReadBackToThePlainCells)
{
    PresetRun();
    ExportResultsTo("plain.csv");
    dialogs.Answer(File("russian.csv"), CsvExcelRussianFilter);
    Trigger("FileExportResults1");
    ASSERT_TRUE(messages.Shown.empty()) << messages.Shown.front().Text.toStdString();
    const std::string plain = Bytes("plain.csv");
    const std::string russian = Bytes("russian.csv");
    EXPECT_EQ(plain.find('\r'), std::string::npos);
    EXPECT_EQ(russian.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_NE(russian.find(";9,049;"), std::string::npos); // the first month's GDP level
    EXPECT_NE(russian.find("\r\n"), std::string::npos);
    EXPECT_EQ(russian.find(",9.049"), std::string::npos);
    const auto cells = ReadCsv(russian, TCsvDialect::ExcelRussian);
    EXPECT_EQ(cells, ReadCsv(plain, TCsvDialect::Plain));
    EXPECT_GT(cells.size(), 100u);
}

TEST_F(ExportTest, ExportReplacesAnOldFileWhole)
{
    PresetRun();
    files.Write("results.csv", std::string(100000, '#'));
    ExportResultsTo("results.csv");
    ASSERT_TRUE(messages.Shown.empty());
    const std::string bytes = Bytes("results.csv");
    EXPECT_EQ(bytes.rfind("Preset.GdpPresentValue,", 0), 0u);
    EXPECT_EQ(bytes.find('#'), std::string::npos);
}

// The report of the current scenario window: the preset applied last beside the
// user-defined values as typed, the date of the date seam, the data files the
// chart window loaded; written where the dialog says, an older file kept when
// the report cannot be made.
TEST_F(ExportTest, ReportOfTheCurrentScenarioWindow)
{
    QStandardPaths::setTestModeEnabled(true); // the remembered words in a test folder of settings
    QSettings(QStringLiteral("Velmora"), QStringLiteral("Velmora")).remove(QStringLiteral("Report"));
    TReportDialogAnswers answers;
    answers.Typed = {{"ReportTitleEdit", QString::fromUtf16(u"Доклад о прогнозе")},
                     {"ReportOrganisationEdit", QString::fromUtf16(u"Отдел планирования")},
                     {"ReportAuthorEdit", QString::fromUtf16(u"И. И. Иванов")}};
    TMDIChild* document = New();
    Child<QTabBar>(*document, "TabControl1")->setCurrentIndex(TMDIChild::PessimisticTab);
    Child<QTabBar>(*document, "TabControl1")->setCurrentIndex(TMDIChild::UserTab);
    Workspace().UserParams.TaxRate = 33.75;

    dialogs.Answer(File("report.pdf"));
    Trigger("FileReport1");
    ASSERT_TRUE(messages.Shown.empty()) << messages.Shown.front().Text.toStdString();
    const QByteArray pdf = FileBytes("report.pdf");
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    // The title page says what the dialog was told.
    const QString text = PdfText(File("report.pdf"));
    for (const auto& [name, typed] : answers.Typed)
        EXPECT_TRUE(text.contains(typed)) << name;
    ASSERT_EQ(answers.Offered.size(), 1u);
    EXPECT_EQ(answers.Offered[0]["ReportTitleEdit"], DefaultReportTitle()); // nothing remembered yet
    EXPECT_EQ(answers.Offered[0]["ReportAuthorEdit"], QString());

    const TReportContent input = ScenarioWindowReport(*document, Palette());
    EXPECT_EQ(PageCount(pdf), MakeReportPdf(input).Pages);
    EXPECT_EQ(input.ScenarioName, document->windowTitle()); // no scenario file: the caption
    EXPECT_EQ(input.Date, QDate(2002, 11, 15));
    EXPECT_EQ(input.Preset, TPreset::Pessimistic);
    ASSERT_EQ(input.Runs.size(), 2u);
    EXPECT_EQ(input.Runs[0].Params, PresetParams(TPreset::Pessimistic));
    EXPECT_EQ(input.Runs[1].Params.TaxRate, 33.75);
    EXPECT_TRUE(input.Runs[0].Ok() && input.Runs[1].Ok());
    ASSERT_EQ(input.DataFiles.size(), 2);
    EXPECT_EQ(QFileInfo(input.DataFiles[0]).canonicalFilePath(),
              QFileInfo(QString::fromStdString((dataDir.Path() / "HIV_NonDrugUsers.txt").string()))
                  .canonicalFilePath());
    const auto hasLine = [&input](const char* line) {
        return std::find(input.ReproduceLines.begin(), input.ReproduceLines.end(), line) != input.ReproduceLines.end();
    };
    EXPECT_TRUE(hasLine("--scenario pessimistic \\"));
    EXPECT_TRUE(hasLine("--vs-set TaxRate=33.75 \\"));
    EXPECT_EQ(input.ReproduceLines.back(), "--summary -");

    // The next report offers the words typed last; Cancel asks for no file and writes none.
    answers.Typed.clear();
    answers.Accept = false;
    const std::size_t asked = dialogs.Asked.size();
    Trigger("FileReport1");
    ASSERT_EQ(answers.Offered.size(), 2u);
    EXPECT_EQ(answers.Offered[1]["ReportTitleEdit"], QString::fromUtf16(u"Доклад о прогнозе"));
    EXPECT_EQ(answers.Offered[1]["ReportOrganisationEdit"], QString::fromUtf16(u"Отдел планирования"));
    EXPECT_EQ(answers.Offered[1]["ReportAuthorEdit"], QString::fromUtf16(u"И. И. Иванов"));
    EXPECT_EQ(dialogs.Asked.size(), asked);
    EXPECT_EQ(FileBytes("report.pdf"), pdf);
    answers.Accept = true;

    // A period no run takes: the reason names the file, the older report stays.
    Workspace().MonthCount = 1;
    dialogs.Answer(File("report.pdf"));
    Trigger("FileReport1");
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains(QDir::toNativeSeparators(File("report.pdf"))));
    EXPECT_EQ(FileBytes("report.pdf"), pdf);
}

// The desktop's viewer, recording the files it is asked to open.
class TRecordingDesktop final : public TDesktopSeam {
public:
    bool OpenFile(const QString& fileName) override
    {
        Opened.push_back(fileName);
        return Opens;
    }
    std::vector<QString> Opened;
    bool Opens = true;

private:
    TSeamReplacement<TDesktopSeam> installed_{*this};
};

// Once an export or the report is written the status bar says where; the
// report is opened with the desktop's viewer when the dialog was told so, and
// a desktop without one is told without losing the file.
TEST_F(ExportTest, WrittenFilesAreToldAndTheReportOpenedWhenAsked)
{
    QStandardPaths::setTestModeEnabled(true);
    TRecordingDesktop desktop;
    PresetRun()->Button1Click();
    const QString results = ExportResultsTo("results.csv");
    ASSERT_TRUE(QFileInfo::exists(results));
    EXPECT_EQ(Main().statusBar()->currentMessage(), WrittenMessage(results));
    EXPECT_TRUE(Main().statusBar()->currentMessage().contains(QDir::toNativeSeparators(results)));

    TReportDialogAnswers answers;
    dialogs.Answer(File("plain.pdf"));
    Trigger("FileReport1");
    EXPECT_EQ(Main().statusBar()->currentMessage(), WrittenMessage(File("plain.pdf")));
    EXPECT_TRUE(desktop.Opened.empty()); // not asked to

    answers.OpenAfter = true;
    dialogs.Answer(File("opened.pdf"));
    Trigger("FileReport1");
    EXPECT_EQ(desktop.Opened, std::vector<QString>{File("opened.pdf")});
    EXPECT_TRUE(messages.Shown.empty());

    desktop.Opens = false;
    dialogs.Answer(File("unopened.pdf"));
    Trigger("FileReport1");
    EXPECT_TRUE(QFileInfo::exists(File("unopened.pdf")));
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains(QDir::toNativeSeparators(File("unopened.pdf"))));
}

// The report is made as a job of its window: its progress dialog's Cancel
// leaves no file and says nothing.
TEST_F(ExportTest, CancelledReportWritesNothing)
{
    QStandardPaths::setTestModeEnabled(true); // the remembered words in a test folder of settings
    TReportDialogAnswers answers;             // OK on the title page's words as they are
    TMDIChild* document = New();
    background.AtOnce = false;
    dialogs.Answer(File("report.pdf"));
    Trigger("FileReport1");
    ASSERT_EQ(background.Pending(), 1u);
    QProgressDialog* progress = document->Jobs().ProgressDialog();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->labelText(), QString::fromUtf8("Составление отчёта..."));
    progress->show();
    QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    background.RunPending();
    EXPECT_FALSE(QFileInfo::exists(File("report.pdf")));
    EXPECT_TRUE(messages.Shown.empty());
    EXPECT_FALSE(document->Jobs().Running());
}

TEST_F(ExportTest, ReportWithoutAScenarioWindowSaysSo)
{
    Trigger("FileReport1");
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains("no scenario window"));
}

// Every save dialog of the program refuses the data files it has read, with a
// message naming the file, and leaves them as they were.
TEST_F(ExportTest, SaveDialogsRefuseTheDataFilesTheProgramRead)
{
    New()->Button1Click();
    TReportDialogAnswers answers; // the report's dialog comes before its file dialog
    const std::string before = dataDir.Read("HIV_DrugUsers.txt");
    const QString dataFile = QString::fromStdString((dataDir.Path() / "HIV_DrugUsers.txt").string());
    for (const char* action :
         {"FileExportResults1", "FileExportCharts1", "FileReport1", "FileSaveScenario1", "FileSaveAs1"}) {
        messages.Shown.clear();
        dialogs.Answer(dataFile);
        Trigger(action);
        ASSERT_EQ(messages.Shown.size(), 1u) << action;
        EXPECT_EQ(messages.Shown[0].Kind, TMessageSeam::TKind::Warning) << action;
        EXPECT_TRUE(messages.Shown[0].Text.contains(QDir::toNativeSeparators(dataFile) +
                                                    QStringLiteral("\" is a data file the program reads")))
            << action << ": " << messages.Shown[0].Text.toStdString();
        EXPECT_EQ(dataDir.Read("HIV_DrugUsers.txt"), before) << action;
    }
}
