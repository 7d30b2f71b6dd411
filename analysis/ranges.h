#pragma once
// The range a scenario parameter may take in an analysis of many runs: a
// uniform or a triangular distribution over [Low, High].
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/workspace.h"

enum class TDistributionKind { Uniform, Triangular };

struct TParamRange {
    std::size_t Field = 0; // index of the parameter in ScenarioParamFields
    TDistributionKind Kind = TDistributionKind::Uniform;
    double Low = 0;
    double Mode = 0; // the peak of a triangular distribution; unused by a uniform one
    double High = 0;

    const char* Name() const { return ScenarioParamFields[Field].Name; }
    double TScenarioParams::*Member() const { return ScenarioParamFields[Field].Member; }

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

// The index in ScenarioParamFields of the parameter called name, if there is one.
std::optional<std::size_t> FindParamField(std::string_view name);

// Empty when the range is usable, otherwise a sentence naming the parameter:
// an end that is not a finite number, the low end above the high end, a mode
// outside [Low, High], a field index out of the table.
std::string CheckParamRange(const TParamRange& range);
// The same for a list of ranges, which also may not give one parameter twice.
std::string CheckParamRanges(std::span<const TParamRange> ranges);

// The value whose cumulative probability is u, 0 <= u < 1 (the inverse of the
// distribution function), never outside [Low, High]. A range of zero width
// gives Low for every u.
double RangeQuantile(const TParamRange& range, double u);

// Every parameter uniform over its value in params +- percent % of that value
// (for a negative value too, low below high); percent must be finite and >= 0.
std::vector<TParamRange> RangesAroundParams(const TScenarioParams& params, double percent);
