#pragma once
// The seams between the program and the platform: the modal message box, the
// file dialogs, the printer, today's date and the running of a modal dialog.
// Each is a small interface with the real Qt implementation behind
// SeamOf<TInterface>(); tests put doubles in place with TSeamReplacement, so no
// test ever blocks on a dialog or depends on the calendar or a printer.
#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/seam.h"

class QDialog;
class QObject;
class QThread;
class QPrinter;
class QWidget;

class TMessageSeam {
public:
    enum class TKind { Warning, Error, Information };
    virtual ~TMessageSeam() = default;
    // A modal box with one OK button; returns when it is closed.
    virtual void ShowMessage(QWidget* parent, const QString& caption, const QString& text, TKind kind) = 0;
    // A modal question with Yes and No; true for Yes. A seam that cannot ask
    // anyone answers No, so nothing changes.
    virtual bool Ask(QWidget* parent, const QString& caption, const QString& question)
    {
        (void)parent, (void)caption, (void)question;
        return false;
    }
};

class TFileDialogSeam {
public:
    struct TRequest {
        QString Title;         // empty: the system's default title
        QString Filter;        // Qt filter text, e.g. "Velmora files (*.hiv)"
        QString DefaultSuffix; // added to a name typed without extension
        QString InitialFolder; // empty: the dialog's default folder
        QString FileName;      // proposed file name
        // When set, receives the filter the user chose (one of Filter's, as written there).
        QString* ChosenFilter = nullptr;
    };
    virtual ~TFileDialogSeam() = default;
    // The chosen full file name, or an empty string when the user cancelled.
    virtual QString OpenFileName(QWidget* parent, const TRequest& request) = 0;
    virtual QString SaveFileName(QWidget* parent, const TRequest& request) = 0;
};

// Where the chart window's printout goes. The real seam uses the system's
// current (default) printer with no dialog.
class TPrinterSeam {
public:
    virtual ~TPrinterSeam() = default;
    // A printer ready for a new document, or nullptr with the reason in whyNot
    // (a sentence for the user) when there is none.
    virtual std::unique_ptr<QPrinter> OpenPrinter(QString& whyNot) = 0;
};

class TDateSeam {
public:
    virtual ~TDateSeam() = default;
    virtual QDate Today() const = 0;
};

// Runs a modal dialog until it is closed (the real seam: QDialog::exec).
class TModalSeam {
public:
    virtual ~TModalSeam() = default;
    virtual void RunModal(QDialog& dialog) = 0;
};

// The desktop's own programs: a written file opened with the viewer the
// desktop has for its kind (the real seam: QDesktopServices).
class TDesktopSeam {
public:
    virtual ~TDesktopSeam() = default;
    // Whether a program was started for the file.
    virtual bool OpenFile(const QString& fileName) = 0;
};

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

// Defined, with the real implementations, in seams.cpp.
extern template TSeam<TMessageSeam>& SeamOf<TMessageSeam>();
extern template TSeam<TFileDialogSeam>& SeamOf<TFileDialogSeam>();
extern template TSeam<TPrinterSeam>& SeamOf<TPrinterSeam>();
extern template TSeam<TDateSeam>& SeamOf<TDateSeam>();
extern template TSeam<TModalSeam>& SeamOf<TModalSeam>();
extern template TSeam<TBackgroundSeam>& SeamOf<TBackgroundSeam>();
extern template TSeam<TDesktopSeam>& SeamOf<TDesktopSeam>();

// The seams in use.
inline TMessageSeam& Messages() { return SeamOf<TMessageSeam>().Current(); }
inline TFileDialogSeam& FileDialogs() { return SeamOf<TFileDialogSeam>().Current(); }
inline TPrinterSeam& Printers() { return SeamOf<TPrinterSeam>().Current(); }
inline TDateSeam& Dates() { return SeamOf<TDateSeam>().Current(); }
inline TModalSeam& Modals() { return SeamOf<TModalSeam>().Current(); }
inline TBackgroundSeam& BackgroundWork() { return SeamOf<TBackgroundSeam>().Current(); }
inline TDesktopSeam& Desktop() { return SeamOf<TDesktopSeam>().Current(); }

// The files the program has read and never writes over: the data files.
void SetFilesRead(const QStringList& files);
// A save dialog's answer (empty when cancelled). A file the program has read
// is refused with a message, and the answer is empty then too.
QString AskSaveFileName(QWidget* parent, const TFileDialogSeam::TRequest& request);
