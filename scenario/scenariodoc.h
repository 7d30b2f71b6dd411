#pragma once
// Whole scenarios as files (".vsc"): a versioned JSON document, UTF-8, holding a
// scenario's name and note, its seventeen parameters by their TScenarioParams
// field names, its forecast period, the preset it is compared with and, when
// there are any, the ranges of its uncertain parameters.
//
//   {"format": "velmora-scenario", "version": 1, "name": "...", "note": "...",
//    "parameters": {"PreventionBudget": 0.0, ... all seventeen ...},
//    "period": {"start": {"month": 11, "year": 2026}, "end": {"month": 12, "year": 2036}},
//    "comparedPreset": "baseline",
//    "ranges": {"ArvCoverage": {"distribution": "triangular", "low": 0.0, "high": 60.0, "mode": 20.0}},
//    "healthEconomics": {"costDiscountRate": 0.03, "healthDiscountRate": 0.03,
//                        "lifeExpectancy": {"idu": 30, "other": 35},
//                        "disabilityWeights": {"untreated": 0.274, "treated": 0.078},
//                        "wtp": 200000, "wtpGrid": {"from": 0, "to": 1000000, "steps": 21}}}
//
// From version 2 on a parameter may instead follow a path over the forecast:
//
//    "ArvCoverage": {"path": {"knots": [{"month": "2026-11", "value": 0, "shape": "linear"},
//                                       {"month": "2030-12", "value": 50}]}}
//
// with calendar months (so the file does not depend on the day it is run),
// knots in order of their months, no month twice, and "shape" (the segment
// starting at the knot: "linear", "step" or "scurve") "linear" when left out.
// Knots are counted from 1 in the keys of messages ("...path.knots.2.month").
// Multiplier and PreventionBudget take no path. A file is written as version
// 1 when no parameter has a path, as version 2 otherwise.
//
// From version 2 on the file may also carry the posterior draws of a
// calibration, which the scenario's next uncertainty analysis takes the fitted
// parameters from:
//
//    "posterior": {"method": "imis", "parameters": ["TransmissionIdu", ...],
//                  "draws": [[61.2, ...], ...], "weights": [0.0012, ...], "seed": 20240601,
//                  "dataSha256": "...", "diagnostics": {"effectiveSampleSize": 812, "maxWeight": 0.004,
//                  "expectedUnique": 640, "logMarginalLikelihood": -565.1, "modelRuns": 14000}}
//
// one row of "draws" per draw with one value per parameter, one weight per
// draw (its importance weight before resampling).
//
// From version 2 on the file may also keep the observations imported into
// the scenario, one entry per source file, so that they come back with it:
//
//    "observations": [{"file": "registry.csv", "path": "/data/registry.csv", "sha256": "...",
//                      "rows": [{"sheet": "2019", "row": 2,
//                                "cells": ["2019", "", "", "idu", "registered", "1234", "", "", "register"]}]}]
//
// "file" the source file's name, "path" where it was read (left out for a
// table pasted from the clipboard, which is no file),
// "sha256" of its bytes as read then; each row where it was read ("sheet" may
// be left out for a CSV file) and its cells in the long layout's columns
// (ObservationColumns: period, start, end, group, indicator, value, low,
// high, source), read back by the importer's own rules. The source file
// itself is not needed to open the scenario.
//
// "period.start", "ranges", "posterior", "observations" and "healthEconomics" (the definitions
// of the cost-effectiveness analysis; when given, with every key) may be left
// out; "name", "note" and
// "comparedPreset" too (empty, empty, "baseline"). Everything else is required.
// Reading is strict: an unknown or repeated key, a missing or mistyped value, a
// number the model cannot take, a period outside 2 ... 600 months or a newer
// version refuses the whole file, with the key that is wrong. Numbers are
// written in their shortest round-trip form, so a written file reads back to
// exactly the same values.
//
// Standard library only (and the header-only JSON library), so that the
// program, the batch runner and the fuzzer share one reader.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/healtheconomics.h"
#include "model/observations.h"
#include "model/parameters.h"
#include "model/presets.h"
#include "model/ranges.h"
#include "model/workspace.h"

inline constexpr const char* ScenarioDocFormat = "velmora-scenario";
// The newest version this program reads and the one it writes.
inline constexpr std::int64_t ScenarioDocVersion = 2;
// The first version whose parameters may follow a path; a file with no path
// is written as version 1.
inline constexpr std::int64_t ScenarioDocPathVersion = 2;
// Larger inputs are refused before they are parsed: a scenario is a few kilobytes.
inline constexpr std::size_t MaxScenarioDocBytes = 1 << 20;
// Objects and arrays nested deeper than this are refused while parsing; a
// scenario file needs three levels.
inline constexpr int MaxScenarioDocDepth = 8;
inline constexpr const char* ScenarioDocExtension = ".vsc";

// The posterior draws of a calibration, as the file carries them.
struct TScenarioPosterior {
    std::string Method;                     // "laplace" or "imis"
    std::vector<std::string> Names;         // the fitted parameters, each a field of TScenarioParams
    std::vector<std::vector<double>> Draws; // one row per draw, one value per name
    std::vector<double> Weights;            // one per draw, 0 or more
    std::uint64_t Seed = 0;
    std::string DataSha256; // of the registered history the fit was made on; may be empty
    double EffectiveSampleSize = 0;
    double MaxWeight = 0;
    double ExpectedUnique = 0;
    std::optional<double> LogMarginalLikelihood; // none when it is not a finite number
    std::uint64_t ModelRuns = 0;

    friend bool operator==(const TScenarioPosterior&, const TScenarioPosterior&) = default;
};

struct TScenarioDoc {
    std::string Name; // UTF-8
    std::string Note; // UTF-8, free text
    TScenarioParams Params;
    // The first forecast month, when the scenario fixes one; otherwise whoever
    // runs the scenario starts the period (the month before today).
    std::optional<std::int32_t> StartMonth; // 1..12; set together with StartYear
    std::optional<std::int32_t> StartYear;
    std::int32_t EndMonth = 12; // 1..12
    std::int32_t EndYear = 2000;
    TPreset ComparedPreset = TPreset::Baseline; // Baseline, Optimistic or Pessimistic
    // By the order of ScenarioParameters (each range's Field its index); empty
    // where a parameter has no range.
    std::array<std::optional<TParamRange>, 17> Ranges{};
    std::optional<TScenarioPosterior> Posterior;
    // The observations imported into the scenario, one set per source file.
    std::vector<TObservationSet> Observations;
    // The definitions of the cost-effectiveness analysis, when the scenario
    // has its own; empty: the defaults (THealthEconomicsSettings{}).
    std::optional<THealthEconomicsSettings> HealthEconomics;

    bool HasStart() const { return StartMonth.has_value() && StartYear.has_value(); }
    friend bool operator==(const TScenarioDoc&, const TScenarioDoc&) = default;
};

// Why a file was refused: the key (a dotted path such as "parameters.TaxRate",
// empty for the file as a whole) and what is wrong with it.
struct TScenarioDocError {
    std::string Key;
    std::string Problem;
};

using TScenarioDocReading = std::variant<TScenarioDoc, TScenarioDocError>;

// The document as UTF-8 JSON text, two-space indented, keys in the order above.
std::string WriteScenarioDoc(const TScenarioDoc& doc);

// Reads a document; nothing of a refused document is returned.
TScenarioDocReading ReadScenarioDoc(std::string_view bytes);

// Reads the file at path (at most MaxScenarioDocBytes of it) and then as
// ReadScenarioDoc; a file that cannot be read gives the system's reason, and
// anything but a regular file (a folder, a named pipe, a device) is refused
// before it is opened.
TScenarioDocReading LoadScenarioDoc(const std::filesystem::path& path);

// "YYYY-MM" of a calendar month (see CalendarMonth), as the file writes it.
std::string KnotMonthText(std::int32_t calendarMonth);

// "Scenario file "NAME": the key "KEY" ...": the message for a refused file.
std::string ScenarioDocMessage(std::string_view fileName, const TScenarioDocError& error);

// The warning for a scenario file whose values lie outside what the model can
// take, naming the file and each value with its domain; empty when all lie
// inside. Such a file is still opened: the user boxes take any number.
std::string OutOfDomainWarning(std::string_view fileName, const TScenarioParams& params);

// Months from the start to the end, both counted (as ComputeMonthCount).
std::int64_t ScenarioDocMonthCount(std::int32_t startMonth, std::int32_t startYear, std::int32_t endMonth,
                                   std::int32_t endYear);
// When the period of doc, started at (startMonth, startYear) unless doc fixes its
// own start, lies outside 2 ... 600 months: the error naming "period.end"; when
// its start or end year lies outside MinPeriodYear ... MaxPeriodYear, the
// error naming that year.
std::optional<TScenarioDocError> CheckScenarioDocPeriod(const TScenarioDoc& doc, std::int32_t startMonth,
                                                        std::int32_t startYear);

// "baseline", "optimistic", "pessimistic" and back; nothing for any other key.
std::optional<TPreset> ComparedPresetFromKey(std::string_view key);
