// Observed data in the real windows: "Файл" -> "Импорт наблюдений..." shows
// the preview of the file with its layout, its column boxes and the flags,
// "Импорт" puts the observations into the scenario window, a refused file
// shows where and imports nothing, a changed column box reads the file again;
// "Сохранить шаблон наблюдений..." writes the workbook that reads back to its
// example rows; the calibration dialog fits the imported observations.
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include "app/calibrationdialog.h"
#include "app/observationdialog.h"
#include "platform/observationfile.h"
#include "scenario/observationworkbook.h"
#include "support/held_background.h"
#include "support/velmora_app_fixture.h"

namespace {

// Drives the observation import through the main window's menu actions. A file name is queued on
// the dialog seam, the action is triggered, and the import dialog the main window keeps is fetched
// and shown. Each test then reads the dialog's preview table, the layout label and the column
// mapping boxes, presses Import and checks the observation set of the scenario window. Further
// tests cover a table pasted from the clipboard, writing the template workbook and reading it
// back, and a calibration run in the background on the imported observations, held until the test
// releases it. Children are found by object name; a missing one fails the test with its name.
class ObservationImportTest : public TVelmoraAppTest {
protected:
    // Queues fileName as the answer to the file dialog before triggering the import action.
    // Returns nullptr, after a failed expectation, when the main window holds no import dialog.
    TObservationImportDialog* Import(const QString& fileName)
    {
        dialogs.Answer(fileName);
        Main().findChild<QAction*>("FileImportObservationsItem")->trigger();
        auto* dialog = qobject_cast<TObservationImportDialog*>(Main().ObservationDialog());
        EXPECT_NE(dialog, nullptr);
        if (dialog)
            dialog->show();
        return dialog;
    }
    // Looks a child up by object name and type. A missing child fails the test with its name, but
    // the null pointer is still returned.
    template <class T>
    static T* Child(const QWidget& dialog, const QString& name)
    {
        T* child = dialog.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name.toStdString();
        return child;
    }
};

TEST_F(ObservationImportTest, ThePreviewShowsTheFileAndImportPutsItIntoTheWindow)
{
    TMDIChild* document = New();
    ASSERT_NE(document, nullptr);
    // The window's forecast starts in November 2002: 2001 is before it, 2003 inside.
    const std::string path = files.Write("obs.csv", "period;group;indicator;value\n2001;idu;registered;5\n"
                                                    "2003;idu;deaths;7\n2003;non-idu;deaths;4\n2003;total;deaths;9\n");
    TObservationImportDialog* dialog = Import(QString::fromStdString(path));
    ASSERT_NE(dialog, nullptr);
    auto* table = Child<QTableWidget>(*dialog, QStringLiteral("PreviewTable"));
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("2001"));
    // Column 6 holds the row's flags: empty for a row with nothing to note, otherwise the reason
    // in words.
    EXPECT_TRUE(table->item(0, 6)->text().contains(QStringLiteral("before the forecast start")));
    EXPECT_TRUE(table->item(1, 6)->text().isEmpty());
    EXPECT_TRUE(table->item(3, 6)->text().contains(QStringLiteral("below the sum of the groups")));
    EXPECT_TRUE(Child<QLabel>(*dialog, QStringLiteral("LayoutLabel"))->text().contains(QStringLiteral("строке 1")));
    auto* box = Child<QComboBox>(*dialog, QStringLiteral("MappingBox4"));
    // The fourth column box holds the Value role, read from the header.
    EXPECT_EQ(box->currentData().toInt(), static_cast<int>(TColumnRole::Value));
    EXPECT_TRUE(document->Observations().Observations.empty());

    QTest::mouseClick(Child<QPushButton>(*dialog, QStringLiteral("ImportButton")), Qt::LeftButton);
    // All four rows are imported, the flagged ones too, and the set keeps only the file's name,
    // without its directory.
    ASSERT_EQ(document->Observations().Observations.size(), 4u);
    EXPECT_EQ(document->Observations().FileName, "obs.csv");
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ObservationImportTest, ARefusedFileShowsWhereAndImportsNothingUntilTheColumnsAreMapped)
{
    TMDIChild* document = New();
    // The header names are not ones the reader knows, so the file is refused at row 1 and Import
    // stays disabled.
    const std::string path = files.Write("de.csv", "jahr;gruppe;kennzahl;wert\n2003;idu;deaths;7\n");
    TObservationImportDialog* dialog = Import(QString::fromStdString(path));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->Message().contains(QStringLiteral("row 1")));
    auto* import = Child<QPushButton>(*dialog, QStringLiteral("ImportButton"));
    EXPECT_FALSE(import->isEnabled());
    // The user says what each column holds.
    const TColumnRole roles[] = {TColumnRole::Period, TColumnRole::Group, TColumnRole::Indicator, TColumnRole::Value};
    // Setting each box through findData of its role fires the dialog's re-read of the file. Once
    // all four columns are mapped, Import becomes enabled.
    for (int c = 0; c < 4; ++c) {
        auto* box = Child<QComboBox>(*dialog, QStringLiteral("MappingBox%1").arg(c + 1));
        box->setCurrentIndex(box->findData(static_cast<int>(roles[c])));
    }
    EXPECT_TRUE(import->isEnabled()) << dialog->Message().toStdString();
    QTest::mouseClick(import, Qt::LeftButton);
    EXPECT_EQ(document->Observations().Observations.size(), 1u);
}

// A table copied from a spreadsheet (tab-separated, Russian names, a comma
// decimal, a wide layout) goes through the same preview from
// "Вставить наблюдения из буфера обмена..." (its mnemonic В); a clipboard without a table is refused with
// what to copy, and one whose header names no column shows its boxes to map.
TEST_F(ObservationImportTest, ATablePastedFromASpreadsheetGoesThroughThePreview)
{
    TMDIChild* document = New();
    ASSERT_NE(document, nullptr);
    // Wide layout: each group and indicator row has one value per year column, so 2 rows by 2
    // years give 4 observations. "7,5" becomes 7.5, "1 200" becomes 1200, and "<10" and "н/д" are
    // kept as text in the preview.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("группа\tпоказатель\t2003\t2004\r\n"
                                                            "прочие\tсмерти\t7,5\t<10\r\n"
                                                            "всего\tзарегистрированные\t1 200\tн/д\r\n"));
    QAction* paste = Main().findChild<QAction*>("FilePasteObservationsItem");
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(paste->text(), QString::fromUtf8("&Вставить наблюдения из буфера обмена..."));
    paste->trigger();
    auto* dialog = qobject_cast<TObservationImportDialog*>(Main().ObservationDialog());
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    EXPECT_TRUE(
        Child<QLabel>(*dialog, QStringLiteral("LayoutLabel"))->text().contains(QStringLiteral("буфера обмена")));
    auto* table = Child<QTableWidget>(*dialog, QStringLiteral("PreviewTable"));
    ASSERT_EQ(table->rowCount(), 4) << dialog->Message().toStdString();
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("2003"));
    EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("7.5"));
    EXPECT_EQ(table->item(1, 4)->text(), QStringLiteral("<10"));
    EXPECT_EQ(table->item(2, 4)->text(), QStringLiteral("1200"));
    EXPECT_EQ(table->item(3, 4)->text(), QString::fromUtf8("н/д"));
    QTest::mouseClick(Child<QPushButton>(*dialog, QStringLiteral("ImportButton")), Qt::LeftButton);
    const TObservationSet& set = document->Observations();
    ASSERT_EQ(set.Observations.size(), 4u);
    EXPECT_EQ(set.FileName, PastedObservationsName);
    // A pasted table has no path. Its set is named with PastedObservationsName and carries a
    // 64-character SHA-256 of the pasted text.
    EXPECT_TRUE(set.Path.empty());
    EXPECT_EQ(set.Sha256.size(), 64u);
    EXPECT_EQ(set.Observations[0].Group, TObservedGroup::NonIdu);
    EXPECT_EQ(set.Observations[0].Indicator, TObservedIndicator::Deaths);
    EXPECT_EQ(set.Observations[0].Value, 7.5);
    // The second observation comes from "<10" and is read as an upper bound, not as a value.
    EXPECT_EQ(set.Observations[1].Kind, TObservedKind::UpperBound);

    // Clipboard text of only white space is refused with a single message and opens no preview.
    QGuiApplication::clipboard()->setText(QStringLiteral("  \n"));
    Main().findChild<QAction*>("FilePasteObservationsItem")->trigger();
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains(QString::fromUtf8("нет текста")));

    // A tab-separated table whose header the reader does not know gets a dialog that reports row
    // 1, keeps Import disabled and shows the mapping boxes.
    QGuiApplication::clipboard()->setText(QStringLiteral("jahr\tgruppe\tkennzahl\twert\n2003\tidu\tdeaths\t7\n"));
    Main().findChild<QAction*>("FilePasteObservationsItem")->trigger();
    dialog = qobject_cast<TObservationImportDialog*>(Main().ObservationDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->Message().contains(QStringLiteral("row 1"))) << dialog->Message().toStdString();
    EXPECT_FALSE(Child<QPushButton>(*dialog, QStringLiteral("ImportButton"))->isEnabled());
    EXPECT_NE(dialog->findChild<QComboBox*>(QStringLiteral("MappingBox4")), nullptr);
}

TEST_F(ObservationImportTest, TheTemplateIsSavedAndReadsBackToItsExampleRows)
{
    // The save dialog is answered with a path, so the template is written there without any
    // message box.
    dialogs.Answer(File("template.xlsx"));
    Main().findChild<QAction*>("FileSaveObservationTemplateItem")->trigger();
    EXPECT_TRUE(messages.Shown.empty());
    TObservationSet set;
    ReadObservationFile(File("template.xlsx"), set);
    ASSERT_EQ(set.Observations.size(), TemplateObservations().size());
    // Each row read back must equal the matching row of TemplateObservations, in the same order.
    for (std::size_t i = 0; i < set.Observations.size(); ++i)
        EXPECT_TRUE(set.Observations[i].SameAs(TemplateObservations()[i]));
}

TEST_F(ObservationImportTest, TheCalibrationFitsTheImportedObservations)
{
    TMDIChild* document = New();
    TObservationImportDialog* dialog = Import(QStringLiteral(VELMORA_SOURCE_DIR "/data/observations-example.xlsx"));
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(Child<QPushButton>(*dialog, QStringLiteral("ImportButton")), Qt::LeftButton);
    // The example workbook holds 24 observations, and the settings, the fit and the table all
    // carry the same count.
    ASSERT_EQ(document->Observations().Observations.size(), 24u);

    Main().findChild<QAction*>("AnalysisCalibrationItem")->trigger();
    auto* calibration = qobject_cast<TCalibrationDialog*>(Main().CalibrationDialog());
    ASSERT_NE(calibration, nullptr);
    calibration->show();
    auto* source = Child<QComboBox>(*calibration, QStringLiteral("SourceBox"));
    EXPECT_EQ(source->currentIndex(), 1); // the imported observations, when there are any
    QString message;
    // ReadSettings returns no value and fills message when the dialog's inputs can't be used.
    const std::optional<TCalibrationSettings> settings = calibration->ReadSettings(message);
    ASSERT_TRUE(settings) << message.toStdString();
    EXPECT_EQ(settings->Observations.size(), 24u);
    // The window's forecast starts in November 2002: the years 1999 to 2001
    // lie in the 36-month hindcast before it, 2001 only partly.
    EXPECT_EQ(settings->ForecastStart, CalendarMonth(2002, 10)); // the month before today

    // With AtOnce false the held background queues the fit instead of running it, so the test can
    // check that exactly one task is pending and then run it itself.
    THeldBackground background;
    QSignalSpy ended(calibration, &TCalibrationDialog::FitEnded);
    background.AtOnce = false;
    QTest::mouseClick(Child<QPushButton>(*calibration, QStringLiteral("StartButton")), Qt::LeftButton);
    ASSERT_EQ(background.Pending(), 1u);
    background.RunPending();
    // The FitEnded spy shows that the fit ended exactly once after the queued task ran.
    ASSERT_EQ(ended.count(), 1);
    // On failure the first message box text, if there is one, is printed with the assertion.
    ASSERT_TRUE(calibration->Result()) << (messages.Shown.empty() ? "" : messages.Shown[0].Text.toStdString());
    EXPECT_EQ(calibration->Result()->ObservationFits.size(), 24u);
    auto* table = Child<QTableWidget>(*calibration, QStringLiteral("ObservationTable"));
    EXPECT_EQ(table->rowCount(), 24);
    EXPECT_TRUE(table->isVisible());

    // The history instead: no observation table.
    source->setCurrentIndex(0);
    const std::optional<TCalibrationSettings> history = calibration->ReadSettings(message);
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->Observations.empty());
}

} // namespace
