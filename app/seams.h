#pragma once
// Seams for today's date, the file dialogs and long work, so tests never block
// or depend on the calendar.
#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>

class QObject;
class QThread;
class QWidget;

class TDateSeam {
public:
    virtual ~TDateSeam() = default;
    virtual QDate Today() const = 0;
};
TDateSeam& Dates();
void SetDates(TDateSeam* seam); // nullptr restores the real clock

class TFileDialogSeam {
public:
    struct TRequest {
        QString Title;         // empty: the system's default title
        QString Filter;        // Qt filter text, e.g. "Velmora files (*.hiv)"
        QString DefaultSuffix; // added to a name typed without extension
        QString InitialFolder; // empty: the dialog's default folder
        QString FileName;      // proposed file name
    };
    virtual ~TFileDialogSeam() = default;
    // The chosen full file name, or an empty string when the user cancelled.
    virtual QString OpenFileName(QWidget* parent, const TRequest& request) = 0;
    virtual QString SaveFileName(QWidget* parent, const TRequest& request) = 0;
};
TFileDialogSeam& FileDialogs();
void SetFileDialogs(TFileDialogSeam* seam); // nullptr restores the real dialogs

// Long work made away from the user-interface thread, so that the windows
// stay responsive; tests run it on the spot or hold it to run later.
class TBackgroundSeam {
public:
    using TReport = std::function<void(std::uint64_t done, std::uint64_t total)>;
    virtual ~TBackgroundSeam() = default;
    // Runs work on a thread of its own. Every report work makes reaches
    // progress on context's thread (queued), and finished runs there once work
    // has returned; neither runs after context is gone. Returns the thread, for
    // the owner to wait on before it goes, or nullptr when the work does not run
    // on a thread (a test's). The work is stopped only by whatever flag it watches.
    virtual QThread* Start(QObject* context, std::function<void(const TReport&)> work, TReport progress,
                           std::function<void()> finished) = 0;
};
TBackgroundSeam& BackgroundWork();
void SetBackgroundWork(TBackgroundSeam* seam); // nullptr restores the real threads
