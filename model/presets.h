#pragma once
// The four fixed parameter sets, the model constants and the tab descriptions.
#include "model/workspace.h"

enum class TPreset { Baseline, Optimistic, Pessimistic, UserDefined };

// The parameter column of one set.
const TScenarioParams& PresetParams(TPreset preset);
// The ten constants every preset operation writes.
const TModelConstants& ModelConstants();
// The description shown for the tab of that set.
const char* PresetDescription(TPreset preset);
// Lower-case key used by the batch runner: "baseline", "optimistic", "pessimistic", "user".
const char* PresetKey(TPreset preset);

// The workspace half of the preset operations: Constants, then all seventeen
// fields of ScenarioParams (Baseline, Optimistic, Pessimistic) or of UserParams
// (UserDefined). The other parameter set is not touched.
void ApplyPreset(TModelWorkspace& workspace, TPreset preset);
