#pragma once
// The decision between scenarios under uncertainty: paired probabilistic runs
// (every scenario on the same sampled parameter sets) and what health
// economists read from them: the points of the cost-effectiveness plane with
// their 95 % ellipse, the acceptability curves and the frontier over a grid of
// willingness to pay, the expected value of perfect information and its share
// per parameter (EVPPI, by single-parameter binning).
//
// Everything but RunPairedEnsemble is a pure function of plain records; the
// paired runs are spread over threads and give the same draws at any thread
// count.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/ensemble.h"
#include "analysis/sampling.h"
#include "model/healtheconomics.h"
#include "model/workspace.h"

// The ranges of plan that every scenario shares: a parameter that the
// scenarios set to different values is what tells them apart and keeps each
// scenario's own value, so its range is dropped; so is the range of a path
// that differs, and the range of a constant that a path replaces.
std::vector<TParamRange> SharedRanges(std::span<const TScenarioParams> scenarios, std::span<const TParamRange> ranges);

struct TPairedSettings {
    TSamplingPlan Sampling; // Ranges are narrowed to SharedRanges
    THealthEconomicsSettings Economics;
    TParallelControl Parallel;
    TModelRunFn Model; // empty: RunModel
};

// The outcomes of every draw and scenario. A draw counts only when every
// scenario's run of it completed.
struct TPairedDraws {
    std::size_t Scenarios = 0;
    std::vector<TParamRange> Ranges;       // the shared ranges that were sampled
    std::uint64_t Draws = 0;               // draws made
    std::vector<double> Values;            // Values[draw * Ranges.size() + r]
    std::vector<THealthOutcomes> Outcomes; // Outcomes[draw * Scenarios + s]
    std::vector<std::uint8_t> Completed;   // per draw
    std::uint64_t Failed = 0;              // draws with a failed run
    std::optional<TRunFailure> FirstFailure;
    bool Cancelled = false;

    const THealthOutcomes& At(std::uint64_t draw, std::size_t scenario) const
    {
        return Outcomes[draw * Scenarios + scenario];
    }
};

// Runs every scenario on each of the plan's parameter sets (draw i sets the
// shared ranges' fields of every scenario to the same values). Throws
// std::invalid_argument before any run when the plan, the period or the
// economics settings are not usable, or no scenario is given.
TPairedDraws RunPairedEnsemble(const TModelWorkspace& workspace, std::span<const TScenarioParams> scenarios,
                               const TPairedSettings& settings);

// The completed draws' costs and DALYs, the decision's whole input.
struct TDecisionSample {
    std::size_t Scenarios = 0;
    std::vector<double> Cost;  // billion roubles, Cost[draw * Scenarios + s]
    std::vector<double> Dalys; // DALYs, same layout
    // Parameters[r][draw]: the sampled value of range r in the draw.
    std::vector<std::vector<double>> Parameters;

    std::size_t Draws() const { return Scenarios == 0 ? 0 : Cost.size() / Scenarios; }
    double Benefit(std::size_t draw, std::size_t s, double wtp) const;
};

// The draws in which every scenario completed, with the shared ranges' names.
TPsaDraws CompletedDraws(const TPairedDraws& draws);
TDecisionSample DecisionSample(const TPsaDraws& draws);

// One draw on the cost-effectiveness plane of a scenario against the reference.
struct TPlanePoint {
    double DalysAverted = 0;
    double IncrementalCost = 0; // billion roubles
};
std::vector<TPlanePoint> PlanePoints(const TDecisionSample& sample, std::size_t scenario, std::size_t reference);

// The points' mean and covariance (divisor n - 1) and the ellipse holding 95 %
// of a normal distribution of that mean and covariance.
struct TPlaneEllipse {
    double MeanX = 0, MeanY = 0;
    double Sxx = 0, Sxy = 0, Syy = 0;
};
TPlaneEllipse FitEllipse(std::span<const TPlanePoint> points);
// count points on the ellipse's outline, the first repeated at the end.
std::vector<TPlanePoint> EllipseOutline(const TPlaneEllipse& ellipse, std::size_t count = 73);

// Per WTP of the grid: the share of draws in which each scenario has the
// highest net benefit (of equal ones, the first), the scenario with the highest
// expected net benefit, and the expected value of perfect information
// (billion roubles, per decision over the period).
struct TDecisionCurves {
    std::vector<double> Wtp;
    std::vector<std::vector<double>> Acceptability; // [scenario][wtp]
    std::vector<std::size_t> Frontier;              // [wtp]
    std::vector<double> Evpi;                       // [wtp]
};
TDecisionCurves DecisionCurves(const TDecisionSample& sample, std::span<const double> wtp);

// E[max over scenarios of the net benefit] - max over scenarios of E[net benefit].
double Evpi(const TDecisionSample& sample, double wtp);

// The partial value of perfect information about one parameter, by binning:
// the draws sorted by the parameter's value (of equal ones, the earlier draw
// first) are cut into blocks of equal size (their count: the square root of the
// draws, rounded, when blocks is 0; a block grows to hold every draw of its last
// value), the net benefits averaged per block, and the
// expected maximum of the block means taken minus the maximum of the overall
// means. Never below 0.
double Evppi(const TDecisionSample& sample, std::span<const double> parameter, double wtp, std::size_t blocks = 0);

// Everything the charts, the report and the batch runner show of a paired
// analysis, for one reference scenario.
struct TDecisionAnalysis {
    std::size_t Reference = 0;
    std::size_t Draws = 0;                       // completed draws
    std::vector<std::vector<TPlanePoint>> Plane; // [scenario]: empty for the reference
    std::vector<TPlaneEllipse> Ellipses;         // [scenario]
    TDecisionCurves Curves;                      // over the settings' WTP grid
    double Wtp = 0;                              // the settings' WTP
    double EvpiAtWtp = 0;                        // billion roubles
    std::vector<std::string> Parameters;         // the sampled parameters' names
    std::vector<double> Evppi;                   // [parameter] at Wtp, billion roubles
};
TDecisionAnalysis AnalyseDecision(const TPsaDraws& draws, std::size_t reference,
                                  const THealthEconomicsSettings& settings);

// The analysis as CSV in long form, one line per value: "Kind,Scenario,Draw,
// WTP (roubles per DALY),Parameter,X,Y" where Kind is "plane" (X: DALYs
// averted, Y: incremental cost in billion roubles, per draw and scenario
// against the reference), "ellipse" (its outline, Draw the point's number),
// "acceptability" (X: the share of draws), "frontier" (the scenario of the
// highest expected net benefit), "evpi" and "evppi" (X: billion roubles).
// names: one per scenario.
std::string DecisionCsv(const TDecisionAnalysis& analysis, const std::vector<std::string>& names);
