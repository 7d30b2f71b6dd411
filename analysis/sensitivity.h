#pragma once
// One-way sensitivity: each parameter alone moved to the low and then to the
// high end of its range, the others kept at the base values, and how far one
// outcome of the run swings between the two.
//
// Usable off a user-interface thread like the ensemble: RunSensitivity blocks
// its caller, reports progress on that same thread through
// TParallelControl::Progress and stops early on cancellation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/ensemble.h"
#include "analysis/parallel.h"
#include "model/outcomes.h"
#include "model/ranges.h"
#include "model/workspace.h"

// One end of a parameter's bar: its run and the outcome there.
struct TSensitivityEnd {
    double Value = 0;       // the parameter's value
    TScenarioParams Params; // the base set with this value put in
    bool Completed = false;
    double Outcome = 0;                // 0 unless Completed
    TOutcomes Outcomes{};              // every outcome of the run, 0 unless Completed
    double NoEpidemicPresentValue = 0; // with an outcome against no epidemic: the present value with Multiplier 0
    std::string Message;               // the arithmetic failure's sentence when not Completed
};

struct TSensitivityRow {
    std::size_t Field = 0; // index of the parameter in ScenarioParameters
    TParamRange Range;     // its range: a constant's or that of a knot of the parameter's path
    TSensitivityEnd Low;
    TSensitivityEnd High;
    double Swing = 0;     // High.Outcome - Low.Outcome; 0 for a failed row
    std::size_t Rank = 0; // 1 for the largest |Swing|; 0 for a failed row
    bool Failed = false;  // either end's run (or its no-epidemic run) stopped on an arithmetic failure
    std::string Message;  // the first failure's sentence, naming the end

    // What the row moves: its range, for the parameter Field.
    TParamRange Moved() const
    {
        TParamRange range = Range;
        range.Field = Field;
        return range;
    }
};

struct TSensitivityResult {
    TOutcome Outcome = TOutcome::GdpPresentValue;
    bool Cancelled = false;
    TSensitivityEnd Base;              // the base run (Value unused)
    std::vector<TSensitivityRow> Rows; // in the order of the ranges given
    std::uint64_t RunsMade = 0;        // distinct parameter sets run, no-epidemic ones included
};

struct TSensitivitySettings {
    TOutcome Outcome = TOutcome::GdpPresentValue;
    // The parameters that take part: each moved to its range's Low and High
    // (the mode of a triangular range is not used). At most one per parameter.
    std::vector<TParamRange> Ranges;
    TParallelControl Parallel;
    TModelRunFn Model; // empty: RunModel
};

// Gives every row its rank by |Swing|, largest first. Equal swings go to the
// row whose parameter comes first in ScenarioParameters (the record's order),
// then to the row given first. Failed rows get rank 0.
void RankSensitivityRows(std::span<TSensitivityRow> rows);
// Indices into rows in rank order, failed rows last in their own order.
std::vector<std::size_t> SensitivityOrder(std::span<const TSensitivityRow> rows);

// The rows' swings and ranks from their ends' outcomes, failures marked: the
// pure step after the runs. Rows whose ends are both Completed get a swing.
void FinishSensitivityRows(std::span<TSensitivityRow> rows);

// The base run and the low and high runs of every range (and with
// an outcome against no epidemic the same with Multiplier 0), each distinct parameter set run
// once, spread over threads. Throws std::invalid_argument before any run when
// the ranges are not usable (CheckParamRanges) or the period is not usable.
// An exception other than TArithmeticError from a run comes out here.
TSensitivityResult RunSensitivity(const TModelWorkspace& workspace, const TScenarioParams& base,
                                  const TSensitivitySettings& settings);

// The rows as CSV, in rank order with the failed rows last: the header
// "Parameter,Low,High,OutcomeLow,OutcomeHigh,Swing,Rank,Status" and one line
// per row, "\n" line ends, numbers in their shortest round-trip form with '.';
// Status is "ok" or "failed: " and the message (quoted as CSV quotes), and a
// failed row leaves its outcome, swing and rank cells empty.
void WriteSensitivityCsv(std::ostream& out, const TSensitivityResult& result);
