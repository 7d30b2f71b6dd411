#pragma once
// What a scenario window keeps besides what its boxes show: the scenario file
// it came from and the analyses made for it. A plain struct, owned by the
// window (TMDIChild::State) and read by the commands that act on the window.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/healtheconomics.h"
#include "model/observations.h"
#include "model/ranges.h"
#include "scenario/scenariodoc.h"

struct TEnsembleBands;
struct TSensitivityResult;
struct TCalibrationResult;
struct TPosteriorResult;
struct TReportCalibration;

struct TScenarioWindowState {
    // The scenario file the window was opened from (its name, note and ranges
    // are written again when the window's scenario is saved); none for a
    // window made with "Новый" or opened from a ".hiv" file.
    std::optional<TScenarioDoc> ScenarioFile;
    // The ranges of the window's uncertainty analysis: the scenario file's, the
    // last analysis's, or a calibration's intervals; the uncertainty and the
    // sensitivity dialogs open with them.
    std::vector<TParamRange> UncertaintyRanges;
    // The newest uncertainty analysis made for the window, as its bands went to the charts.
    std::shared_ptr<const TEnsembleBands> Uncertainty;
    // The newest tornado made for the window, and what the ± % filler of its
    // ranges clipped or left fixed (for the report).
    std::shared_ptr<const TSensitivityResult> Tornado;
    std::string TornadoRangeNote;
    // The posterior draws a calibration sent to the window's uncertainty
    // analysis, which then takes the fitted parameters from them (null: none).
    std::shared_ptr<const TPosteriorResult> UncertaintyPosterior;
    // The newest calibration fitted for the window.
    std::shared_ptr<const TCalibrationResult> Calibration;
    // That calibration with its posterior, for the report's section; null when
    // it sampled none.
    std::shared_ptr<const TReportCalibration> CalibrationPosterior;
    // The definitions of the window's cost-effectiveness analysis, saved in
    // its scenario file (the defaults until a file or the dialog sets them).
    THealthEconomicsSettings HealthEconomics;
    // The observations imported into the window: the calibration can fit
    // them, and the chart window shows them where a chart's quantity matches.
    TObservationSet Observations;
};
