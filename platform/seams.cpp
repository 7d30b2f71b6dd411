/*
 * Real Qt implementations of the platform seams, plus the list of files read that the save dialogs
 * refuse. SeamOf picks the real class for an interface from the return type of an overloaded
 * RealOf declaration, which is never defined and only named in decltype. It keeps one static real
 * instance and one static TSeam pointing at it, and is explicitly instantiated for the seven
 * interfaces that seams.h declares extern. Every implementation that opens a window first passes
 * it through OpenAboveStayOnTopWindows, so it opens above any stay-on-top window. AskSaveFileName
 * asks through FileDialogs(), so a double put in place by TSeamReplacement answers here too.
 */
#include "platform/seams.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QPrinter>
#include <QPrinterInfo>
#include <QThread>
#include <QUrl>

#include "platform/atomicfile.h"
#include "platform/caption.h"
#include "platform/windowstacking.h"

namespace {

class TQtMessages final : public TMessageSeam {
public:
    void ShowMessage(QWidget* parent, const QString& caption, const QString& text, TKind kind) override
    {
        // Error maps to the Critical icon, Information to Information, and every other kind
        // (Warning) to Warning.
        const auto icon = kind == TKind::Error         ? QMessageBox::Critical
                          : kind == TKind::Information ? QMessageBox::Information
                                                       : QMessageBox::Warning;
        QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
        OpenAboveStayOnTopWindows(box);
        box.exec();
    }
    bool Ask(QWidget* parent, const QString& caption, const QString& question) override
    {
        // The result is true only when exec returns Yes; any other way of closing the box reads as
        // No.
        QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::Yes | QMessageBox::No, parent);
        box.setDefaultButton(QMessageBox::Yes);
        // The standard buttons' texts are replaced after the box is built and before it is shown.
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
        OpenAboveStayOnTopWindows(box);
        return box.exec() == QMessageBox::Yes;
    }
};

class TQtFileDialogs final : public TFileDialogSeam {
public:
    QString OpenFileName(QWidget* parent, const TRequest& request) override
    {
        return Run(parent, request, QFileDialog::AcceptOpen);
    }
    QString SaveFileName(QWidget* parent, const TRequest& request) override
    {
        return Run(parent, request, QFileDialog::AcceptSave);
    }

private:
    // Shared by both modes, which differ only in accept mode, file mode and the overwrite option.
    static QString Run(QWidget* parent, const TRequest& request, QFileDialog::AcceptMode mode)
    {
        QFileDialog dialog(parent, request.Title, request.InitialFolder, request.Filter);
        dialog.setAcceptMode(mode);
        // In open mode only an existing file can be accepted; in save mode a new name is allowed.
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (mode == QFileDialog::AcceptSave)
            dialog.setOption(QFileDialog::DontConfirmOverwrite); // an existing file is replaced without a question
        dialog.setDefaultSuffix(request.DefaultSuffix);
        if (!request.FileName.isEmpty())
            dialog.selectFile(request.FileName);
        OpenAboveStayOnTopWindows(dialog);
        // On cancel this returns before ChosenFilter is written, so the caller's string keeps its
        // old value.
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        if (request.ChosenFilter)
            *request.ChosenFilter = dialog.selectedNameFilter();
        const QStringList files = dialog.selectedFiles();
        // An accepted dialog with no selection gives the empty string, the same answer as a
        // cancel.
        return files.isEmpty() ? QString() : files.first();
    }
};

class TSystemPrinter final : public TPrinterSeam {
public:
    std::unique_ptr<QPrinter> OpenPrinter(QString& whyNot) override
    {
        // The system's default printer, with no dialog; a null info means no printer is installed
        // or chosen.
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            whyNot = QStringLiteral("There is no default printer. Install or choose a printer and try again.");
            return nullptr;
        }
        return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    }
};

class TClockDate final : public TDateSeam {
public:
    QDate Today() const override { return QDate::currentDate(); }
};

class TExecModal final : public TModalSeam {
public:
    void RunModal(QDialog& dialog) override
    {
        OpenAboveStayOnTopWindows(dialog);
        dialog.exec();
    }
};

class TThreadBackground final : public TBackgroundSeam {
public:
    QThread* Start(QObject* context, std::function<void(const TReport&)> work, TReport progress,
                   std::function<void()> finished) override
    {
        // The reports are posted to context from the worker; context outlives
        // the thread (its owner waits for it), and posted calls die with it.
        TReport report = [context, progress = std::move(progress)](std::uint64_t done, std::uint64_t total) {
            // Posting with context as receiver runs progress on context's thread. done and total
            // are captured by value, so each report keeps its own numbers even after the worker
            // has moved on.
            QMetaObject::invokeMethod(
                context, [progress, done, total] { progress(done, total); }, Qt::QueuedConnection);
        };
        // The worker thread runs work once, with the posting reporter.
        QThread* thread = QThread::create([work = std::move(work), report = std::move(report)] { work(report); });
        // Queued to context, so finished runs on its thread after work returns; Qt drops the
        // connection if context is destroyed first.
        QObject::connect(thread, &QThread::finished, context, std::move(finished), Qt::QueuedConnection);
        // The QThread object deletes itself after it finishes, so the returned pointer is only
        // good until then.
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        // Started only after both connections exist, so a quick finish cannot be missed.
        thread->start();
        return thread;
    }
};

class TQtDesktop final : public TDesktopSeam {
public:
    // The path becomes a file URL; the result is whether the desktop started a program for it.
    bool OpenFile(const QString& fileName) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)); }
};

// The real implementation behind each seam, by the seam's interface (only
// ever named in decltype).
TQtMessages RealOf(TMessageSeam*);
// Overloads on a pointer to each interface; decltype of a call with a cast null pointer names the
// matching real class.
TQtFileDialogs RealOf(TFileDialogSeam*);
TSystemPrinter RealOf(TPrinterSeam*);
TClockDate RealOf(TDateSeam*);
TExecModal RealOf(TModalSeam*);
TThreadBackground RealOf(TBackgroundSeam*);
TQtDesktop RealOf(TDesktopSeam*);

// The files the program has read, which its save dialogs refuse.
QStringList& FilesRead()
{
    // Function-local static, built on first use and shared by SetFilesRead and AskSaveFileName.
    static QStringList files;
    return files;
}

} // namespace

template <class TInterface>
TSeam<TInterface>& SeamOf()
{
    // One real instance per interface, created on the first call and alive until the program ends;
    // the seam starts out pointing at it.
    static decltype(RealOf(static_cast<TInterface*>(nullptr))) real;
    static TSeam<TInterface> seam(real);
    return seam;
}

// These match the extern template declarations in seams.h. A new seam needs an interface, a RealOf
// overload and a line here.
template TSeam<TMessageSeam>& SeamOf<TMessageSeam>();
template TSeam<TFileDialogSeam>& SeamOf<TFileDialogSeam>();
template TSeam<TPrinterSeam>& SeamOf<TPrinterSeam>();
template TSeam<TDateSeam>& SeamOf<TDateSeam>();
template TSeam<TModalSeam>& SeamOf<TModalSeam>();
template TSeam<TBackgroundSeam>& SeamOf<TBackgroundSeam>();
template TSeam<TDesktopSeam>& SeamOf<TDesktopSeam>();

// Replaces the whole list; earlier entries are not kept.
void SetFilesRead(const QStringList& files) { FilesRead() = files; }

QString AskSaveFileName(QWidget* parent, const TFileDialogSeam::TRequest& request)
{
    const QString chosen = FileDialogs().SaveFileName(parent, request);
    // Each file read is compared with SameFile. An empty answer (a cancel) is never compared, so
    // it passes through as empty.
    for (const QString& read : FilesRead())
        if (!chosen.isEmpty() && SameFile(chosen, read)) {
            Messages().ShowMessage(parent, ProgramCaption(),
                                   QStringLiteral("\"%1\" is a data file the program reads; it is never written "
                                                  "over. Choose another name.")
                                       .arg(QDir::toNativeSeparators(chosen)),
                                   TMessageSeam::TKind::Warning);
            // A refused name is answered like a cancel, and the user has to open the dialog again.
            return {};
        }
    return chosen;
}
