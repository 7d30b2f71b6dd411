// The Analysis menu's sensitivity command of the main window.
#include <QDialog>
#include <QPointer>
#include <memory>
#include <stdexcept>

#include "app/background.h"
#include "app/exportcommands.h"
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
    TSensitivityDialog dialog(document->Workspace().UserParams,
                              uncertaintyRanges_ ? uncertaintyRanges_() : std::vector<TParamRange>{}, this);
    const QPointer<TMDIChild> source(document);
    Modals().RunModal(dialog);
    if (dialog.result() != QDialog::Accepted || !source) // the dialog ran an event loop
        return;
    // The runs read a copy, so the windows may go on changing the workspace meanwhile.
    auto workspace = std::make_unique<TModelWorkspace>(document->Workspace());
    TSensitivitySettings settings = dialog.Settings();
    TSensitivityResult result;
    try {
        const bool done =
            RunInBackground(this, QStringLiteral("Расчет чувствительности..."), [&](const TParallelControl& control) {
                settings.Parallel = control;
                result = RunSensitivity(*workspace, workspace->UserParams, settings);
            });
        if (!done || result.Cancelled)
            return;
    } catch (const std::invalid_argument& error) {
        Tell(this, QString::fromStdString(error.what()), TMessageSeam::TKind::Warning);
        return;
    }
    auto* window = new TTornadoWindow(std::move(result), source, this);
    window->resize(window->sizeHint());
    window->show();
}
