#pragma once
// Long work of the program (the analyses and the report), one way for all of
// it: the job gets its own copy of what it reads, runs through the
// background-work seam away from the user-interface thread with progress and
// Cancel, and its end (the result, the failure or the cancellation) comes back
// on the user-interface thread to the runner's owner, never after the owner
// has gone.
//
// The progress is the runner's: by default a progress dialog that shows only
// once the work has taken longer than ProgressDelayMs, with its Cancel button;
// a dialog with a progress bar and a Cancel button of its own hands them to the
// runner instead.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "analysis/parallel.h"
#include "model/workspace.h"

class QAbstractButton;
class QProgressBar;
class QProgressDialog;
class QThread;
class QWidget;

// How a job ended. Exactly one holds: Result is set, Failure is not empty (what
// the work threw), or Cancelled (Cancel was pressed; what the work made then is
// dropped, so nothing changes).
template <class TResult>
struct TJobEnd {
    std::optional<TResult> Result;
    QString Failure;
    bool Cancelled = false;
};

class TJobRunner final : public QObject {
    Q_OBJECT
public:
    // The progress dialog appears only for work that lasts longer than this.
    static constexpr int ProgressDelayMs = 400;

    // A child of owner: it goes with it, cancelling a job still going and
    // waiting for its thread, so that nothing reaches an owner that has gone.
    explicit TJobRunner(QWidget& owner);
    ~TJobRunner() override;

    // The owner's bar and Cancel button show the progress instead of the dialog.
    // The bar keeps its range; Cancel is enabled while a job runs.
    void ShowProgressIn(QProgressBar& bar, QAbstractButton& cancel);

    bool Running() const { return job_ != nullptr; }
    // What to tell a user whose command finds the runner busy.
    static QString BusyMessage();
    // Asks the job to stop; its end then comes as Cancelled.
    void Cancel();
    // The progress dialog of the job going, while there is one.
    QProgressDialog* ProgressDialog() const;

    // Runs work(input, control) away from this thread: control carries the
    // job's Cancel flag and a Progress that reaches the progress shown. Then
    // done(TJobEnd<result of work>) runs on this thread, unless the runner has
    // gone. input is the job's own copy of everything it reads: the windows may
    // change theirs meanwhile. Returns false (and runs nothing) while another
    // job of this runner is going. With a seam that runs work at once, done has
    // run when this returns.
    template <class TInput, class TWork, class TDone>
    bool Start(const QString& label, TInput input, TWork work, TDone done);

signals:
    // After done has run, on this thread.
    void Ended();

private:
    struct TJob;
    bool Launch(const QString& label, std::function<void(const TParallelControl&)> run,
                std::function<void(bool cancelled, const QString& failure)> deliver);
    void Progress(std::uint64_t done, std::uint64_t total);
    void Finish();

    QWidget& owner_;
    QPointer<QProgressBar> bar_;
    QPointer<QAbstractButton> cancelButton_;
    QPointer<QProgressDialog> dialog_;
    std::shared_ptr<TJob> job_;
    QPointer<QThread> thread_;
};

template <class TInput, class TWork, class TDone>
bool TJobRunner::Start(const QString& label, TInput input, TWork work, TDone done)
{
    using TResult = std::invoke_result_t<TWork&, const TInput&, const TParallelControl&>;
    auto owned = std::make_shared<const TInput>(std::move(input));
    auto result = std::make_shared<std::optional<TResult>>();
    return Launch(
        label,
        [owned, result, work = std::move(work)](const TParallelControl& control) mutable {
            result->emplace(work(*owned, control));
        },
        [result, done = std::move(done)](bool cancelled, const QString& failure) mutable {
            TJobEnd<TResult> end;
            end.Cancelled = cancelled;
            end.Failure = failure;
            if (!cancelled && failure.isEmpty())
                end.Result = std::move(*result);
            done(std::move(end));
        });
}

// What an analysis of a scenario window's user-defined set reads: its own copy
// of the workspace and the analysis's settings.
template <class TSettings>
struct TAnalysisInput {
    TModelWorkspace Workspace;
    TSettings Settings;
};

// The work of such an analysis for TJobRunner::Start: analysis(workspace, its
// user-defined parameters, settings), the settings' Parallel being the job's
// control.
template <class TSettings, class TAnalysis>
auto UserSetJob(TAnalysis analysis)
{
    return [analysis](const TAnalysisInput<TSettings>& input, const TParallelControl& control) {
        TSettings settings = input.Settings;
        settings.Parallel = control;
        return analysis(input.Workspace, input.Workspace.UserParams, settings);
    };
}
