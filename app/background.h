#pragma once
// Long work off the user-interface thread: the work runs on a worker thread
// while this thread goes on handling events, with a progress dialog and its
// Cancel button once the work has taken longer than a moment.
#include <QString>
#include <functional>

#include "analysis/parallel.h"

class QWidget;

// Calls work on a worker thread with a control whose Progress reports to the
// dialog and whose Cancel is set by its Cancel button, and returns once work
// has returned. An exception thrown by work comes out here, on this thread.
// Returns false when the user cancelled.
bool RunInBackground(QWidget* parent, const QString& label, const std::function<void(const TParallelControl&)>& work);
