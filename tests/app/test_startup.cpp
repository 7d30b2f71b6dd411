// Start-up: the real program refusing to start without its data files, and the
// whole sequence in-process: windows built, shown, a scenario window, the
// charts, and Exit ending the event loop.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTimer>
#include <filesystem>

#include "app/about.h"
#include "charts/palette.h"
#include "support/velmora_app_fixture.h"

namespace {

// The defaults describe a run that never finished: a crash with exit code -1. They stay in place
// when starting or waiting times out.
struct TRun {
    int ExitCode = -1;
    bool Crashed = true;
    QString Errors;
};

// Runs the real executable offscreen in the given folder.
TRun RunProgram(const std::filesystem::path& folder)
{
    const QString program = qEnvironmentVariable("VELMORA_APP");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Runs on the offscreen platform, so the program needs no display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    // The working folder is where the program looks for its data files, and the messages must name
    // it.
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    process.start(program, {});
    TRun run;
    // Waits up to 10 s to start and 60 s to finish. On a timeout it kills and reaps the process,
    // then returns the defaults.
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.ExitCode = process.exitCode();
    run.Crashed = process.exitStatus() != QProcess::NormalExit;
    run.Errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Lists only the top-level widgets that are shown, so hidden windows that were built do not count.
std::vector<QWidget*> VisibleWindows()
{
    std::vector<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            shown.push_back(widget);
    return shown;
}

} // namespace

TEST(StartupProcess, MissingDataFileStopsWithAMessage)
{
    ASSERT_FALSE(qEnvironmentVariable("VELMORA_APP").isEmpty()) << "VELMORA_APP names the program";
    // With no data files, the message names the non-drug-users file. With only that file written,
    // it names the drug-users file, so the files are checked in this order.
    const struct {
        const char* Present; // the data file written, or nullptr
        const char* Named;   // the file the message must name
    } cases[] = {
        {nullptr, "HIV_NonDrugUsers.txt"},
        {"HIV_NonDrugUsers.txt", "HIV_DrugUsers.txt"},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        if (c.Present)
            dir.Write(c.Present, "1\n2\n3\n");
        const TRun run = RunProgram(dir.Path());
        EXPECT_FALSE(run.Crashed) << c.Named;
        EXPECT_NE(run.ExitCode, 0) << c.Named;
        EXPECT_TRUE(run.Errors.contains(c.Named)) << run.Errors.toStdString();
        EXPECT_TRUE(run.Errors.contains(QString::fromStdString(dir.Path().string()))) << run.Errors.toStdString();
    }
}

TEST(StartupProcess, UnreadableDataFileStopsWithAMessage)
{
    TTempDir dir;
    WriteDataFiles(dir);
    std::filesystem::remove(dir.Path() / "HIV_DrugUsers.txt");
    // A directory with the file's name exists but cannot be read as a file, so the program must
    // still stop with a message.
    std::filesystem::create_directory(dir.Path() / "HIV_DrugUsers.txt"); // exists, cannot be read as a file
    const TRun run = RunProgram(dir.Path());
    EXPECT_FALSE(run.Crashed);
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_TRUE(run.Errors.contains("HIV_DrugUsers.txt")) << run.Errors.toStdString();
}

TEST(Startup, MissingDataFileShowsOneMessageAndNoWindow)
{
    TRecordingMessages messages;
    TTempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    // Built in-process, a missing file yields no windows, one error message, and nothing shown.
    EXPECT_EQ(CreateVelmoraWindows(folder), nullptr);
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Kind, TMessageSeam::TKind::Error);
    EXPECT_TRUE(messages.Shown[0].Text.contains("HIV_NonDrugUsers.txt")) << messages.Shown[0].Text.toStdString();
    EXPECT_TRUE(messages.Shown[0].Text.contains(QDir::toNativeSeparators(QDir::currentPath())) ||
                messages.Shown[0].Text.contains(folder))
        << messages.Shown[0].Text.toStdString();
    EXPECT_TRUE(VisibleWindows().empty());
}

TEST(Startup, RunsAScenarioShowsTheChartsAndExits)
{
    TRecordingMessages messages;
    TScriptedDialogs dialogs;
    TFixedDate today(QDate(2002, 11, 15));
    TTempDir dir;
    WriteDataFiles(dir);
    auto windows = CreateVelmoraWindows(QString::fromStdString(dir.Path().string()));
    ASSERT_TRUE(windows);
    // Creating the windows leaves them hidden until ShowVelmoraWindows is called.
    EXPECT_FALSE(windows->MainForm->isVisible());
    EXPECT_FALSE(windows->PaletteForm->isVisible());
    ShowVelmoraWindows(*windows);
    EXPECT_TRUE(windows->MainForm->isVisible());
    EXPECT_TRUE(windows->PaletteForm->isVisible());
    EXPECT_FALSE(windows->AboutBox->isVisible());
    EXPECT_EQ(windows->MainForm->DocumentCount(), 0);

    bool charted = false;
    // The zero-delay shot runs inside exec's loop. It opens a scenario window, makes its charts,
    // records whether the chart window is shown and stays on top, and then exits.
    QTimer::singleShot(0, windows->MainForm.get(), [&] {
        windows->MainForm->findChild<QAction*>("FileNew1")->trigger();
        TMDIChild* document = windows->MainForm->CurrentDocument();
        ASSERT_NE(document, nullptr);
        document->Button1Click();
        charted =
            windows->PaletteForm->isVisible() && windows->PaletteForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        windows->MainForm->findChild<QAction*>("FileExit1")->trigger();
    });
    // A loop that did not end with the main window would hang the test; end it.
    QTimer failsafe;
    failsafe.setSingleShot(true);
    QObject::connect(&failsafe, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    failsafe.start(30000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(charted);
    EXPECT_FALSE(windows->MainForm->isVisible());
    EXPECT_TRUE(messages.Shown.empty());
    // Destroys the windows while the recording, scripted-dialog and date objects above are still
    // alive.
    windows.reset();
}
