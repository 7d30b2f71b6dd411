// The Analysis menu's sensitivity command of the main window.
#include <QDialog>
#include <QPointer>
#include <stdexcept>

#include "app/exportcommands.h"
#include "app/jobrunner.h"
#include "app/mainform.h"
#include "app/mdichild.h"
#include "app/sensitivitydialog.h"
#include "app/tornadowindow.h"
#include "model/workspace.h"

void TMainForm::AnalysisSensitivity1Execute()
{
    TMDIChild* document = CurrentDocument();
    if (!document) {
        Tell(this,
             QStringLiteral("Open a scenario window first: the sensitivity analysis starts from its user-defined "
                            "parameters."),
             TMessageSeam::TKind::Information);
        return;
    }
    // The ranges of the window's uncertainty analysis (or of its calibration), when it has any.
    std::vector<TParamRange> ranges = document->UncertaintyRanges();
    // When the window holds no ranges, the main form's uncertaintyRanges_ callback supplies them,
    // if it is set. An empty result leaves the dialog offering only ± %.
    if (ranges.empty() && uncertaintyRanges_)
        ranges = uncertaintyRanges_();
    TSensitivityDialog dialog(document->Workspace().UserParams, ranges, this);
    // RunModal spins an event loop in which the scenario window can close; the QPointer then turns
    // null instead of dangling, and the check below returns.
    const QPointer<TMDIChild> source(document);
    Modals().RunModal(dialog);
    if (dialog.result() != QDialog::Accepted || !source) // the dialog ran an event loop
        return;
    const QPointer<TMainForm> self(this);
    source->Jobs().Start(QStringLiteral("Расчет чувствительности..."),
                         TAnalysisInput<TSensitivitySettings>{source->Workspace(), dialog.Settings()},
                         UserSetJob<TSensitivitySettings>(&RunSensitivity),
                         [self, source](TJobEnd<TSensitivityResult> end) {
                             // The job ends later, when either window may be gone, hence the
                             // QPointer checks. A cancel from the runner or from the analysis
                             // itself shows nothing.
                             if (!self || !source || end.Cancelled || (end.Result && end.Result->Cancelled))
                                 return;
                             if (!end.Failure.isEmpty()) {
                                 Tell(self, end.Failure, TMessageSeam::TKind::Warning);
                                 return;
                             }
                             // The result is moved into the tornado window, which keeps source so
                             // a bar's end can later be put back into that scenario.
                             auto* window = new TTornadoWindow(std::move(*end.Result), source, self);
                             window->resize(window->sizeHint());
                             window->show();
                         });
}
