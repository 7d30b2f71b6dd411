#pragma once
// The range a scenario parameter may take in an analysis of many runs and in a
// scenario file: a uniform or a triangular distribution over [Low, High].
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/parameters.h"
#include "model/workspace.h"

enum class TDistributionKind { Uniform, Triangular };

// What a range moves: a parameter's constant, or one knot of the parameter's path.
enum class TRangeTarget : std::uint8_t {
    Constant,  // the parameter's value, for a parameter without a path
    KnotValue, // the value of knot Knot, in the parameter's unit
    KnotMonth, // the month of knot Knot: Low and High are whole months before (-) and after (+) it
};

struct TParamRange {
    std::size_t Field = 0; // index of the parameter in ScenarioParameters
    TDistributionKind Kind = TDistributionKind::Uniform;
    double Low = 0;
    double Mode = 0; // the peak of a triangular distribution; Low for a uniform one
    double High = 0;
    TRangeTarget Target = TRangeTarget::Constant;
    std::uint32_t Knot = 0;  // the knot of a knot's range, from 0
    std::int32_t KnotAt = 0; // that knot's calendar month in the set the range was made for (for its name)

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

// A range on knot `knot` (from 0) of the parameter's path in params, which must have one.
TParamRange KnotValueRange(std::size_t field, const TScenarioParams& params, std::uint32_t knot, double low,
                           double high);
TParamRange KnotMonthRange(std::size_t field, const TScenarioParams& params, std::uint32_t knot, double before,
                           double after);

// What the range moves, in the words of files and the batch runner:
// "ArvCoverage", "ArvCoverage@2" (the second knot's value), "ArvCoverage@2:month".
std::string RangeName(const TParamRange& range);
// The same for people: "ArvCoverage", "ArvCoverage at 2030-12",
// "ArvCoverage: month of the 2030-12 knot".
std::string RangeLabel(const TParamRange& range);

// What is wrong with a range, the first fault found in this order.
enum class TRangeFault {
    None,
    NoSuchField,  // Field lies beyond the table
    NotFinite,    // an end (or a triangular range's mode) is not a finite number
    LowAboveHigh, // Low > High
    ModeOutside,  // a triangular range's mode lies outside [Low, High]
    PartMonths,   // a knot month's range has an end that is not a whole number of months
};
TRangeFault RangeFault(const TParamRange& range);

// Empty when the range is usable, otherwise a sentence naming the parameter
// (numbers as the user typed them: "0.3", not 0.29999999999999999).
std::string CheckParamRange(const TParamRange& range);
// The same for a list of ranges, which also may not give one parameter twice.
std::string CheckParamRanges(std::span<const TParamRange> ranges);

// Whether the ranges fit the parameter set they are for: a range on a
// constant needs a parameter without a path (a parameter on a path does not
// read its constant), a knot's range a path with that knot. Empty when they
// do, otherwise a sentence naming the parameter.
std::string CheckRangesFitParams(std::span<const TParamRange> ranges, const TScenarioParams& params);

// params with the range's target set to value: the constant; the knot's
// value; or the knot's month moved by value rounded to whole months, never
// onto or past the months of the knots beside it (nor outside the years a
// path may have), so that the knots keep their order. Returns the value the
// set now holds for the range: value itself, or for a knot's month the months
// the knot actually moved (after rounding and stopping at its neighbours).
double PutRangeValue(TScenarioParams& params, const TParamRange& range, double value);

// The ranges in the record's order (the order of ScenarioParameters): an
// analysis samples its columns in this order, however the ranges were listed,
// so that the same ranges give the same runs in the program and the batch runner;
// a parameter's knots follow its constant, by knot, each knot's value before its month.
std::vector<TParamRange> InRecordOrder(std::vector<TParamRange> ranges);

// The value whose cumulative probability is u, 0 <= u < 1 (the inverse of the
// distribution function), never outside [Low, High]. A range of zero width
// gives Low for every u. A knot month's range gives whole months.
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
// range has no width: they stay fixed unless the user gives them a range). A
// parameter on a path gets a range on each knot's value (+- percent % of it)
// instead of one on its constant, which the path replaces; it is one that a
// percentage cannot move when a knot's value is 0.
struct TPercentFill {
    std::vector<TParamRange> Ranges;  // one per parameter (per knot on a path), in the table's order
    std::vector<TParamRange> Clipped; // the ranges the domain cut, as cut
    std::vector<std::size_t> Unmoved; // indices into ScenarioParameters, in the table's order
};
TPercentFill FillAroundParams(const TScenarioParams& params, double percent);
// The fill less every parameter whose ranges in ranges (the ranges an analysis
// takes in the end) are not the ones the fill gave: a range typed or chosen
// instead, or a parameter left out. What is left is what the analysis took
// from the filler, and all its message may tell.
TPercentFill StillFilled(TPercentFill fill, std::span<const TParamRange> ranges);
// What the fill tells, one sentence a line ("\n" between); empty when there is nothing to say:
// "± % does not move parameters whose value is 0: PreventionBudget, ArvCoverage; give them a range"
// "Clipped to what the parameter can take: CareCoverage 90 … 100 (0 … 100)"
std::string PercentFillMessage(const TPercentFill& fill);
