/*
 * Runs the sensitivity command. With an active scenario window it shows the dialog and starts the
 * analysis as a job of that window. When the job ends well, the result goes into the window's
 * state and a tornado window is opened for it. Without a window, or when the window's job runner
 * is busy, the user is only told so.
 */
#include "app/sensitivitycommand.h"

#include <QDialog>
#include <QPointer>
#include <memory>

#include "app/jobrunner.h"
#include "app/mainform.h"
#include "app/mdichild.h"
#include "app/savefile.h"
#include "app/sensitivitydialog.h"
#include "app/tornadowindow.h"
#include "platform/windowstacking.h"

void AnalysisSensitivity1Execute(TMainForm& form)
{
    // A QPointer, because the window can close during the modal dialog or before the job ends;
    // each later use checks it.
    const QPointer<TMDIChild> document = form.ActiveDocument();
    if (!document) {
        Tell(&form,
             QStringLiteral("Open a scenario window first: the sensitivity analysis starts from its user-defined "
                            "parameters."),
             TMessageSeam::TKind::Information);
        return;
    }
    // The ranges of the window's uncertainty analysis (its scenario file's, or its calibration's), when it has any.
    TSensitivityDialog dialog(document->Workspace().UserParams, document->UncertaintyRanges(), &form);
    dialog.setWindowTitle(dialog.windowTitle() + QStringLiteral(": ") + document->windowTitle());
    Modals().RunModal(dialog);
    if (dialog.result() != QDialog::Accepted || !document) // the dialog ran an event loop
        return;
    const QPointer<TMainForm> parent(&form);
    // Copied now, because the dialog is a local that is gone by the time the job ends.
    const std::string rangeNote = dialog.RangeNote();
    const bool started =
        document->Jobs().Start(QStringLiteral("Расчет чувствительности..."),
                               TAnalysisInput<TSensitivitySettings>{document->Workspace(), dialog.Settings()},
                               UserSetJob<TSensitivitySettings>(&RunSensitivity),
                               [parent, document, rangeNote](TJobEnd<TSensitivityResult> end) {
                                   // A run cancelled by the user or inside the analysis shows
                                   // nothing and leaves the state as it was.
                                   if (!parent || !document || end.Cancelled || (end.Result && end.Result->Cancelled))
                                       return;
                                   if (!end.Failure.isEmpty()) {
                                       Tell(parent, end.Failure, TMessageSeam::TKind::Warning);
                                       return;
                                   }
                                   // The state gets a copy before the result is moved into the
                                   // window; the reverse order would store a moved-from result.
                                   document->State().Tornado = std::make_shared<const TSensitivityResult>(*end.Result);
                                   document->State().TornadoRangeNote = rangeNote;
                                   auto* window = new TTornadoWindow(std::move(*end.Result), document, parent);
                                   window->resize(window->sizeHint());
                                   OpenAboveStayOnTopWindows(*window);
                                   window->show();
                               });
    if (!started)
        Tell(&form, TJobRunner::BusyMessage(), TMessageSeam::TKind::Information);
}
