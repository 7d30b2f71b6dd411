#pragma once
// The start-up sequence: the main window, the About box and the chart window,
// created in that order, then the event loop until the main window closes.
#include <QString>
#include <memory>

class QApplication;
class QCoreApplication;
class QLocale;
class QTranslator;
class TAboutBox;
class TMainForm;
class TPaletteForm;

// The three windows that live for the whole run.
struct TVelmoraWindows {
    std::unique_ptr<TMainForm> MainForm;
    std::unique_ptr<TAboutBox> AboutBox;
    std::unique_ptr<TPaletteForm> PaletteForm;

    TVelmoraWindows();
    TVelmoraWindows(TVelmoraWindows&&) noexcept;
    ~TVelmoraWindows(); // the main window (and its scenario windows) goes first
};

// Creates MainForm, AboutBox and PaletteForm in this order, the chart window
// reading its data files from dataDir (the working directory when empty).
// None of them is shown. When a data file is missing or unreadable, the reason
// (naming the file and the working directory) is shown through Messages() and
// written to standard error, and the result is empty.
std::unique_ptr<TVelmoraWindows> CreateVelmoraWindows(const QString& dataDir = QString());

// Installs Qt's own translation for locale (its standard buttons, file dialogs
// and context menus) from Qt's translations folder. Returns the translator,
// owned by app, or nullptr when Qt has no translation for that language
// installed (the texts then stay English).
QTranslator* InstallQtTranslation(QCoreApplication& app, const QLocale& locale);

// Shows the chart window and then the main window, as at start-up.
void ShowVelmoraWindows(TVelmoraWindows& windows);

// The whole program: creates and shows the windows and runs the event loop
// until the main window closes. Returns the exit status: 0, or 1 when start-up
// failed. On a platform without a screen (offscreen, minimal), where no one
// could close a message box, messages go to standard error only.
int RunVelmora(QApplication& app, const QString& dataDir = QString());
