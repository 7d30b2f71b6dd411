#pragma once
// The range a scenario parameter may take in an analysis of many runs and in a
// scenario file: a uniform or a triangular distribution over [Low, High].
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "model/parameters.h"
#include "model/workspace.h"

enum class TDistributionKind { Uniform, Triangular };

struct TParamRange {
    std::size_t Field = 0; // index of the parameter in ScenarioParameters
    TDistributionKind Kind = TDistributionKind::Uniform;
    double Low = 0;
    double Mode = 0; // the peak of a triangular distribution; Low for a uniform one
    double High = 0;

    const TParameterInfo& Parameter() const { return ScenarioParameters[Field]; }
    const char* Name() const { return Parameter().Name; }
    double TScenarioParams::*Member() const { return Parameter().Member; }

    friend bool operator==(const TParamRange&, const TParamRange&) = default;
};

inline TParamRange UniformRange(std::size_t field, double low, double high)
{
    return {field, TDistributionKind::Uniform, low, low, high};
}
inline TParamRange TriangularRange(std::size_t field, double low, double mode, double high)
{
    return {field, TDistributionKind::Triangular, low, mode, high};
}

// What is wrong with a range, the first fault found in this order.
enum class TRangeFault {
    None,
    NoSuchField,  // Field lies beyond the table
    NotFinite,    // an end (or a triangular range's mode) is not a finite number
    LowAboveHigh, // Low > High
    ModeOutside,  // a triangular range's mode lies outside [Low, High]
};
TRangeFault RangeFault(const TParamRange& range);

// Empty when the range is usable, otherwise a sentence naming the parameter
// (numbers as the user typed them: "0.3", not 0.29999999999999999).
std::string CheckParamRange(const TParamRange& range);
// The same for a list of ranges, which also may not give one parameter twice.
std::string CheckParamRanges(std::span<const TParamRange> ranges);

// The ranges in the record's order (the order of ScenarioParameters): an
// analysis samples its columns in this order, however the ranges were listed,
// so that the same ranges give the same runs in the program and the batch runner.
std::vector<TParamRange> InRecordOrder(std::vector<TParamRange> ranges);

// The value whose cumulative probability is u, 0 <= u < 1 (the inverse of the
// distribution function), never outside [Low, High]. A range of zero width
// gives Low for every u.
double RangeQuantile(const TParamRange& range, double u);

// Empty when every value of the range lies in its parameter's domain,
// otherwise the sentence that names the parameter and its domain.
std::string CheckRangeDomain(const TParamRange& range);

// Every parameter uniform over its value in params +- percent % of that value
// (for a negative value too, low below high); percent must be finite and >= 0.
std::vector<TParamRange> RangesAroundParams(const TScenarioParams& params, double percent);

// What a "+- percent" filler fills in: RangesAroundParams with each end clipped
// to the parameter's domain, and what it tells the user: the ranges it clipped
// and the parameters a percentage cannot move because their value is 0 (their
// range has no width: they stay fixed unless the user gives them a range).
struct TPercentFill {
    std::vector<TParamRange> Ranges;  // one per parameter, in the table's order
    std::vector<TParamRange> Clipped; // the ranges the domain cut, as cut
    std::vector<std::size_t> Unmoved; // indices into ScenarioParameters, in the table's order
};
TPercentFill FillAroundParams(const TScenarioParams& params, double percent);
// The fill less every parameter whose range in ranges (the ranges an analysis
// takes in the end) is not the one the fill gave: a range typed or chosen
// instead, or a parameter left out. What is left is what the analysis took
// from the filler, and all its message may tell.
TPercentFill StillFilled(TPercentFill fill, std::span<const TParamRange> ranges);
// What the fill tells, one sentence a line ("\n" between); empty when there is nothing to say:
// "± % does not move parameters whose value is 0: PreventionBudget, ArvCoverage; give them a range"
// "Clipped to what the parameter can take: CareCoverage 90 … 100 (0 … 100)"
std::string PercentFillMessage(const TPercentFill& fill);
