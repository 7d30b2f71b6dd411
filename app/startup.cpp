/*
 * Builds the program's three long-lived windows, shows them and runs Qt's event loop. Start-up
 * failures are reported on standard error and through the message seam. RunVelmora installs Qt's
 * translation first. On a platform without a screen it swaps in a console message seam and records
 * it in consoleMessages, so ReportStartupFailure prints each text once. CreateVelmoraWindows
 * builds the main form, About box and palette form, hands the latter two to the main form and lets
 * only the main form end the program on close.
 */
#include "app/startup.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <exception>
#include <optional>

#include "app/about.h"
#include "app/mainform.h"
#include "charts/palette.h"
#include "model/errors.h"
#include "platform/caption.h"
#include "platform/seams.h"

namespace {

void PrintToStderr(const QString& caption, const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
    std::fflush(stderr);
}

// Where nobody can see or close a message box, its text goes to standard error.
class TConsoleMessages final : public TMessageSeam {
public:
    void ShowMessage(QWidget*, const QString& caption, const QString& text, TKind) override
    {
        PrintToStderr(caption, text);
    }
};

// The console seam while RunVelmora runs without a screen, else nullptr.
TMessageSeam* consoleMessages = nullptr;

bool HasScreen()
{
    const QString platform = QGuiApplication::platformName();
    // The offscreen and minimal platforms show nothing, so a modal box there would wait with no
    // one to close it.
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void ReportStartupFailure(const QString& reason)
{
    const QString folder = QDir::toNativeSeparators(QDir::currentPath());
    QString text = reason;
    // The folder is added only when the reason doesn't already name it, so relative data-file
    // names can be traced.
    if (!text.contains(folder))
        text += QStringLiteral("\nWorking directory: %1").arg(folder);
    text += QStringLiteral("\nVelmora cannot start.");
    // With the console seam in place ShowMessage already writes to standard error; printing here
    // as well would show the text twice.
    if (&Messages() != consoleMessages)
        PrintToStderr(ProgramCaption(), text);
    Messages().ShowMessage(nullptr, ProgramCaption(), text, TMessageSeam::TKind::Error);
}

} // namespace

TVelmoraWindows::TVelmoraWindows() = default;
TVelmoraWindows::TVelmoraWindows(TVelmoraWindows&&) noexcept = default;

TVelmoraWindows::~TVelmoraWindows()
{
    // This explicit order destroys the main form before the About box and palette form whose raw
    // pointers it was given. Default member destruction would run the other way round.
    MainForm.reset();
    AboutBox.reset();
    PaletteForm.reset();
}

std::unique_ptr<TVelmoraWindows> CreateVelmoraWindows(const QString& dataDir)
{
    auto windows = std::make_unique<TVelmoraWindows>();
    try {
        windows->MainForm = std::make_unique<TMainForm>();
        windows->AboutBox = std::make_unique<TAboutBox>();
        windows->PaletteForm = std::make_unique<TPaletteForm>(dataDir);
    } catch (const TDataFileError& error) {
        ReportStartupFailure(QString::fromStdString(error.what()));
        return nullptr;
    } catch (const std::exception& error) {
        ReportStartupFailure(QString::fromStdString(error.what()));
        return nullptr;
    }
    windows->MainForm->SetAboutBox(windows->AboutBox.get());
    windows->MainForm->SetPaletteForm(windows->PaletteForm.get());
    // Closing the main window ends the program, whatever else is open.
    windows->PaletteForm->setAttribute(Qt::WA_QuitOnClose, false);
    windows->AboutBox->setAttribute(Qt::WA_QuitOnClose, false);
    return windows;
}

void ShowVelmoraWindows(TVelmoraWindows& windows)
{
    windows.PaletteForm->show();
    windows.MainForm->show();
    windows.MainForm->activateWindow();
}

QTranslator* InstallQtTranslation(QCoreApplication& app, const QLocale& locale)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&app);
    // "qt" gathers the catalogues of every Qt module; "qtbase" alone holds the
    // widgets' texts, for an installation that has only that one.
    for (const char* catalogue : {"qt", "qtbase"}) {
        // The first catalogue that both loads and installs wins, so qtbase is tried only when qt
        // fails.
        if (translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator))
            return translator;
    }
    // No catalogue loaded, so the translator is freed here rather than kept as an idle child of
    // app.
    delete translator;
    return nullptr;
}

int RunVelmora(QApplication& app, const QString& dataDir)
{
    InstallQtTranslation(app, QLocale());
    TConsoleMessages console;
    std::optional<TSeamReplacement<TMessageSeam>> toConsole;
    if (!HasScreen()) {
        consoleMessages = &console;
        // The replacement stays in toConsole until RunVelmora returns. It covers both start-up
        // failures and messages shown while app.exec() runs.
        toConsole.emplace(console);
    }
    int status = 1;
    if (auto windows = CreateVelmoraWindows(dataDir)) {
        ShowVelmoraWindows(*windows);
        status = app.exec();
    }
    // Cleared before console is destroyed, so the global never points at a dead object.
    consoleMessages = nullptr;
    return status;
}
