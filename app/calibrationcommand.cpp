/*
 * Opens the calibration dialog for the active scenario window, or shows an information message and
 * returns when none is active. The new dialog is handed to the form's KeepDialog and then run
 * through the modal seam.
 */
#include "app/calibrationcommand.h"

#include "app/calibrationdialog.h"
#include "app/mainform.h"
#include "app/mdichild.h"
#include "platform/seams.h"

void AnalysisCalibration1Execute(TMainForm& form)
{
    TMDIChild* document = form.ActiveDocument();
    if (!document) {
        Messages().ShowMessage(&form, QStringLiteral("Калибровка"),
                               QStringLiteral("Open a scenario window first: the calibration fits its parameters."),
                               TMessageSeam::TKind::Information);
        return;
    }
    auto* dialog = new TCalibrationDialog(*document, &form);
    form.KeepDialog(*dialog);
    Modals().RunModal(*dialog);
}
