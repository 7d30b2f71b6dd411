/*
 * Runs a work function on a std::thread while the calling thread spins a local QEventLoop, so
 * events keep being handled during the work. The worker writes progress into atomics through
 * Progress; a timer on this thread copies them into a progress dialog, whose Cancel sets the flag
 * both Progress and the work's Cancel pointer read. All shared state lives on this function's
 * stack, so the worker is joined before anything returns or rethrows.
 */
#include "app/background.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <exception>
#include <thread>

namespace {

// The dialog appears only for work that lasts longer than this.
constexpr int ProgressDelayMs = 400;
// Period of the timer that copies the counters into the dialog, about 33 refreshes a second.
constexpr int ProgressRefreshMs = 30;

} // namespace

bool RunInBackground(QWidget* parent, const QString& label, const std::function<void(const TParallelControl&)>& work)
{
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    std::exception_ptr failure;

    TParallelControl control;
    control.Cancel = &cancel;
    // Called on the worker thread, so it touches only atomics; returning false asks the work to
    // stop once Cancel was pressed.
    control.Progress = [&](std::uint64_t itemsDone, std::uint64_t items) {
        done.store(itemsDone, std::memory_order_relaxed);
        total.store(items, std::memory_order_relaxed);
        return !cancel.load(std::memory_order_relaxed);
    };

    QEventLoop loop;
    std::thread worker([&] {
        try {
            work(control);
        } catch (...) {
            failure = std::current_exception();
        }
        finished.store(true);
        // Queued so quit runs on the loop's own thread; finished is stored first so the check
        // before exec can skip the loop when the work ended early.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    QProgressDialog progress(label, QStringLiteral("Отмена"), 0, 1000, parent);
    progress.setObjectName(QStringLiteral("AnalysisProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(ProgressDelayMs);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    QObject::connect(&progress, &QProgressDialog::canceled, [&] { cancel.store(true); });
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        const std::uint64_t items = total.load(std::memory_order_relaxed);
        if (items > 0)
            progress.setValue(static_cast<int>(1000 * done.load(std::memory_order_relaxed) / items));
    });
    refresh.start(ProgressRefreshMs);
    if (!finished.load())
        loop.exec();
    // Joined before rethrowing or returning because the worker's lambda refers to this function's
    // locals.
    worker.join();
    refresh.stop();
    if (failure)
        std::rethrow_exception(failure);
    // Read from the flag alone, so a Cancel pressed after the last item still makes the result
    // false.
    return !cancel.load();
}
