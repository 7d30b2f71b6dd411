/*
 * Opens the path editor of the scenario window in front, or only shows a notice when no scenario
 * window is active.
 */
#include "app/pathcommand.h"

#include "app/mainform.h"
#include "app/mdichild.h"
#include "platform/seams.h"

void AnalysisPolicies1Execute(TMainForm& form)
{
    TMDIChild* document = form.ActiveDocument();
    // With no active document there is nothing to edit.
    if (!document) {
        Messages().ShowMessage(&form, QStringLiteral("Политики во времени"),
                               QStringLiteral("Open a scenario window first: the paths belong to its user-defined "
                                              "scenario."),
                               TMessageSeam::TKind::Information);
        return;
    }
    document->EditPaths();
}
