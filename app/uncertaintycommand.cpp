/*
 * Menu handlers: one opens the uncertainty dialog for the active scenario window, the other
 * removes the ensemble bands from the chart palette.
 */
#include "app/uncertaintycommand.h"

#include "app/mainform.h"
#include "app/mdichild.h"
#include "app/savefile.h"
#include "app/uncertainty.h"
#include "charts/palette.h"

void AnalysisUncertainty1Execute(TMainForm& form)
{
    TMDIChild* document = form.ActiveDocument();
    // Without a palette form the command returns silently, while a missing document gets a message
    // instead.
    if (!form.PaletteForm())
        return;
    if (!document) {
        Tell(&form,
             QStringLiteral("Open or create a scenario window first: the analysis varies its user-defined scenario."),
             TMessageSeam::TKind::Information);
        return;
    }
    auto* dialog = new TUncertaintyDialog(*document, *form.PaletteForm(), &form);
    form.KeepDialog(*dialog);
    Modals().RunModal(*dialog);
}

void AnalysisClearBands1Execute(TMainForm& form)
{
    if (TPaletteForm* palette = form.PaletteForm())
        palette->ClearEnsembleBands();
}
