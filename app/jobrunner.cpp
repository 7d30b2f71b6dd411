#include "app/jobrunner.h"

#include <QAbstractButton>
#include <QProgressBar>
#include <QProgressDialog>
#include <QThread>
#include <QWidget>
#include <exception>

#include "platform/seams.h"
#include "platform/windowstacking.h"

namespace {

// The dialog's bar counts in thousandths of the work.
constexpr int DialogSteps = 1000;

} // namespace

// One job: what the worker and this thread share, kept alive by the worker
// while it runs, whatever happens to the runner.
struct TJobRunner::TJob {
    std::atomic<bool> Cancel{false};
    std::function<void(const TParallelControl&)> Run;
    std::function<void(bool cancelled, const QString& failure)> Deliver;
    QString Failure; // written by the worker, read once it has finished
};

TJobRunner::TJobRunner(QWidget& owner) : QObject(&owner), owner_(owner) { setObjectName(QStringLiteral("JobRunner")); }

TJobRunner::~TJobRunner()
{
    if (job_)
        job_->Cancel = true;
    if (thread_)
        thread_->wait();
}

void TJobRunner::ShowProgressIn(QProgressBar& bar, QAbstractButton& cancel)
{
    bar_ = &bar;
    cancelButton_ = &cancel;
    cancel.setEnabled(Running());
    connect(&cancel, &QAbstractButton::clicked, this, &TJobRunner::Cancel);
}

QString TJobRunner::BusyMessage()
{
    return QStringLiteral("The window is still busy with an analysis or its report. Wait for it to end, or cancel "
                          "it, and try again.");
}

QProgressDialog* TJobRunner::ProgressDialog() const { return dialog_; }

void TJobRunner::Cancel()
{
    if (job_)
        job_->Cancel = true;
}

bool TJobRunner::Launch(const QString& label, std::function<void(const TParallelControl&)> run,
                        std::function<void(bool cancelled, const QString& failure)> deliver)
{
    if (job_)
        return false;
    auto job = std::make_shared<TJob>();
    job->Run = std::move(run);
    job->Deliver = std::move(deliver);
    job_ = job;
    if (bar_) {
        bar_->setValue(bar_->minimum());
        if (cancelButton_)
            cancelButton_->setEnabled(true);
    } else {
        auto* dialog = new QProgressDialog(label, QStringLiteral("Отмена"), 0, DialogSteps, &owner_);
        dialog->setObjectName(QStringLiteral("AnalysisProgress"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setMinimumDuration(ProgressDelayMs);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setValue(0);
        OpenAboveStayOnTopWindows(*dialog); // shown by itself once the work takes a while
        connect(dialog, &QProgressDialog::canceled, this, &TJobRunner::Cancel);
        dialog_ = dialog;
    }

    const auto work = [job](const TBackgroundSeam::TReport& report) {
        TParallelControl control;
        control.Cancel = &job->Cancel;
        control.Progress = [&report, &job](std::uint64_t done, std::uint64_t total) {
            report(done, total);
            return !job->Cancel.load();
        };
        try {
            job->Run(control);
        } catch (const std::exception& error) {
            job->Failure = QString::fromUtf8(error.what());
        } catch (...) {
            job->Failure = QStringLiteral("The work stopped on an unexpected failure.");
        }
    };
    const QPointer<TJobRunner> self(this);
    QThread* thread = BackgroundWork().Start(
        this, work,
        [self, job](std::uint64_t done, std::uint64_t total) {
            if (self && self->job_ == job)
                self->Progress(done, total);
        },
        [self, job] {
            if (self && self->job_ == job)
                self->Finish();
        });
    // A seam that runs the work at once has ended it already (and the owner
    // may have gone with its end).
    if (self && job_ == job)
        thread_ = thread;
    return true;
}

void TJobRunner::Progress(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return;
    const double part = static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    if (bar_)
        bar_->setValue(bar_->minimum() + static_cast<int>(part * (bar_->maximum() - bar_->minimum())));
    if (dialog_)
        dialog_->setValue(static_cast<int>(part * DialogSteps));
}

void TJobRunner::Finish()
{
    const std::shared_ptr<TJob> job = std::move(job_);
    job_.reset();
    thread_.clear();
    const bool cancelled = job->Cancel.load();
    const QString failure = cancelled ? QString() : job->Failure;
    if (bar_)
        bar_->setValue(cancelled || !failure.isEmpty() ? bar_->minimum() : bar_->maximum());
    if (cancelButton_)
        cancelButton_->setEnabled(false);
    delete dialog_.data();
    // done may close the owner, and the runner with it: nothing of this runs after it.
    const QPointer<TJobRunner> self(this);
    job->Deliver(cancelled, failure);
    if (self)
        emit Ended();
}
