/*
 * Applies a preset to the window's workspace and copies the parameter set it wrote into the
 * window's boxes, one box per parameter row.
 */
#include "app/presetboxes.h"

#include <QComboBox>
#include <QLineEdit>

#include "app/mdichild.h"
#include "app/paramentry.h"

void ApplyPresetBoxes(TMDIChild& window, TPreset preset)
{
    TModelWorkspace& workspace = window.Workspace();
    ApplyPreset(workspace, preset);
    const bool user = preset == TPreset::UserDefined;
    // UserDefined writes UserParams and fills the user boxes; any other preset writes
    // ScenarioParams and fills the preset boxes.
    const TScenarioParams& params = user ? workspace.UserParams : workspace.ScenarioParams;
    for (const auto& row : ParameterRows) {
        const QString text = FormatNumber(params.*row.Field);
        if (user)
            SetBoxText(*window.ComboBox(row.UserBox), text);
        else
            SetBoxText(*window.PresetBox(row.UserBox), text);
    }
}
