/*
 * Supplies the real implementations of the three seams: today's date from the system clock, modal
 * QFileDialog dialogs and work on a QThread. One global pointer is kept per seam. Dates,
 * FileDialogs and BackgroundWork dereference the current pointer. The setters swap that pointer
 * and fall back to the built-in object, so it is never null.
 */
#include "app/seams.h"

#include <QFileDialog>
#include <QPointer>
#include <QThread>

namespace {

class TClockDate final : public TDateSeam {
public:
    QDate Today() const override { return QDate::currentDate(); }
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
    static QString Run(QWidget* parent, const TRequest& request, QFileDialog::AcceptMode mode)
    {
        QFileDialog dialog(parent, request.Title, request.InitialFolder, request.Filter);
        dialog.setAcceptMode(mode);
        // An open dialog accepts only an existing file; a save dialog accepts any name, including
        // a new one.
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (mode == QFileDialog::AcceptSave)
            dialog.setOption(QFileDialog::DontConfirmOverwrite); // an existing file is replaced without a question
        dialog.setDefaultSuffix(request.DefaultSuffix);
        if (!request.FileName.isEmpty())
            dialog.selectFile(request.FileName);
        // Cancelling, or accepting with nothing selected, gives an empty string, which callers
        // take as a cancel.
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        const QStringList files = dialog.selectedFiles();
        return files.isEmpty() ? QString() : files.first();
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
            QMetaObject::invokeMethod(
                context, [progress, done, total] { progress(done, total); }, Qt::QueuedConnection);
        };
        // The worker gets the wrapped report, so work never calls progress on its own thread.
        QThread* thread = QThread::create([work = std::move(work), report = std::move(report)] { work(report); });
        // Queued to context, so finished runs on context's thread and never after context is
        // destroyed.
        QObject::connect(thread, &QThread::finished, context, std::move(finished), Qt::QueuedConnection);
        // The QThread object deletes itself after the thread has finished, through the event loop
        // of the thread that created it.
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
        return thread;
    }
};

// Static default objects; the current pointers start out pointing at them.
TClockDate clockDate;
TDateSeam* currentDates = &clockDate;
TQtFileDialogs qtFileDialogs;
TFileDialogSeam* currentFileDialogs = &qtFileDialogs;
TThreadBackground threadBackground;
TBackgroundSeam* currentBackground = &threadBackground;

} // namespace

TDateSeam& Dates() { return *currentDates; }
void SetDates(TDateSeam* seam) { currentDates = seam ? seam : &clockDate; }

TFileDialogSeam& FileDialogs() { return *currentFileDialogs; }
void SetFileDialogs(TFileDialogSeam* seam) { currentFileDialogs = seam ? seam : &qtFileDialogs; }

TBackgroundSeam& BackgroundWork() { return *currentBackground; }
void SetBackgroundWork(TBackgroundSeam* seam) { currentBackground = seam ? seam : &threadBackground; }
