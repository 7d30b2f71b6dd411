#pragma once
// The four fixed parameter sets, the model constants and the tab descriptions.
#include <array>
#include <optional>
#include <string_view>

#include "model/workspace.h"

enum class TPreset { Baseline, Optimistic, Pessimistic, UserDefined };
inline constexpr std::array<TPreset, 4> PresetList = {TPreset::Baseline, TPreset::Optimistic, TPreset::Pessimistic,
                                                      TPreset::UserDefined};

// The parameter column of one set.
const TScenarioParams& PresetParams(TPreset preset);
// The ten constants every preset operation writes.
const TModelConstants& ModelConstants();
// The description shown for the tab of that set.
const char* PresetDescription(TPreset preset);
// Lower-case key used by the batch runner and in files: "baseline", "optimistic", "pessimistic", "user".
const char* PresetKey(TPreset preset);
// The set with that key; nothing for any other text.
std::optional<TPreset> PresetFromKey(std::string_view key);
// The name the user reads (Russian, UTF-8), as the scenario window's tab shows it.
const char* PresetCaption(TPreset preset);
// The English name: "Pessimistic".
const char* PresetTitle(TPreset preset);

// The workspace half of the preset operations: Constants, then all seventeen
// fields of ScenarioParams (Baseline, Optimistic, Pessimistic) or of UserParams
// (UserDefined). The other parameter set is not touched.
void ApplyPreset(TModelWorkspace& workspace, TPreset preset);
