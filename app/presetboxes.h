#pragma once
// The preset operations of a scenario window: each writes the workspace half
// (Constants and one parameter set) and shows the values in the window's boxes.
#include "model/presets.h"

class TMDIChild;

// Baseline, Optimistic, Pessimistic: Constants and ScenarioParams, and the text
// of every preset box. UserDefined: Constants and UserParams, and the edit text of
// every user box; the recent-entries lists stay as they are.
void ApplyPresetBoxes(TMDIChild& window, TPreset preset);

inline void ApplyBaselinePreset(TMDIChild& window) { ApplyPresetBoxes(window, TPreset::Baseline); }
inline void ApplyOptimisticPreset(TMDIChild& window) { ApplyPresetBoxes(window, TPreset::Optimistic); }
inline void ApplyPessimisticPreset(TMDIChild& window) { ApplyPresetBoxes(window, TPreset::Pessimistic); }
inline void ApplyUserDefaults(TMDIChild& window) { ApplyPresetBoxes(window, TPreset::UserDefined); }
