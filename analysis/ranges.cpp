/*
 * Validates, looks up and samples the ranges of scenario parameters. FindParamField and
 * CheckParamRange both work against the ScenarioParamFields table: a range's Field is an index
 * into it, so every check starts by bounding that index. RangeQuantile turns a number u in [0, 1)
 * into a value of the range through the inverse of its distribution function. RangesAroundParams
 * builds one uniform range per table entry around the values of a given parameter set.
 */
#include "analysis/ranges.h"

#include <algorithm>
#include <cmath>
#include <sstream>

std::optional<std::size_t> FindParamField(std::string_view name)
{
    // A linear search that returns the first entry whose name matches.
    for (std::size_t i = 0; i < ScenarioParamFields.size(); ++i)
        if (name == ScenarioParamFields[i].Name)
            return i;
    return std::nullopt;
}

namespace {

std::string Number(double x)
{
    std::ostringstream text;
    // With 17 significant digits every double prints back to the same value.
    text.precision(17);
    text << x;
    return text.str();
}

} // namespace

std::string CheckParamRange(const TParamRange& range)
{
    // This comes first, because Name() indexes the table with Field.
    if (range.Field >= ScenarioParamFields.size())
        return "There is no scenario parameter number " + std::to_string(range.Field) + ".";
    const std::string name = range.Name();
    const bool triangular = range.Kind == TDistributionKind::Triangular;
    if (!std::isfinite(range.Low) || !std::isfinite(range.High) || (triangular && !std::isfinite(range.Mode)))
        return "The range of " + name + " must be given by finite numbers.";
    if (range.Low > range.High)
        return "The range of " + name + " has its low end " + Number(range.Low) + " above its high end " +
               Number(range.High) + ".";
    if (triangular && (range.Mode < range.Low || range.Mode > range.High))
        return "The most likely value " + Number(range.Mode) + " of " + name + " lies outside its range " +
               Number(range.Low) + " to " + Number(range.High) + ".";
    return {};
}

std::string CheckParamRanges(std::span<const TParamRange> ranges)
{
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        // Each range is checked on its own before it is compared with the earlier ones, so a bad
        // range is reported ahead of a duplicate.
        if (std::string message = CheckParamRange(ranges[i]); !message.empty())
            return message;
        for (std::size_t j = 0; j < i; ++j)
            if (ranges[j].Field == ranges[i].Field)
                return std::string("The range of ") + ranges[i].Name() + " is given twice.";
    }
    return {};
}

double RangeQuantile(const TParamRange& range, double u)
{
    const double low = range.Low;
    const double high = range.High;
    const double width = high - low;
    // Negated so that a NaN width also takes this branch, as a zero width does.
    if (!(width > 0))
        return low;
    double x = 0;
    if (range.Kind == TDistributionKind::Uniform) {
        x = low + u * width;
    } else {
        // The distribution function reaches (Mode - Low) / width at the mode;
        // below it the density rises linearly from Low, above it falls to High.
        const double rising = range.Mode - low;
        const double falling = high - range.Mode;
        // With Low 0, Mode 2 and High 4, u 0.25 gives u * width 1, which is below rising 2, so x
        // is sqrt(1 * 4 * 2 / 4), about 1.414.
        if (u * width < rising)
            x = low + std::sqrt(u * width * rising);
        else
            x = high - std::sqrt((1 - u) * width * falling);
    }
    // Keeps rounding in the uniform or square-root arithmetic from reaching past either end.
    return std::clamp(x, low, high);
}

std::vector<TParamRange> RangesAroundParams(const TScenarioParams& params, double percent)
{
    std::vector<TParamRange> ranges;
    ranges.reserve(ScenarioParamFields.size());
    for (std::size_t i = 0; i < ScenarioParamFields.size(); ++i) {
        const double value = params.*ScenarioParamFields[i].Member;
        // The absolute value keeps low below high: value -10 at 20 percent gives a delta of 2 and
        // a range of -12 to -8, while a value of 0 gives a range of zero width.
        const double delta = std::abs(value) * percent / 100;
        ranges.push_back(UniformRange(i, value - delta, value + delta));
    }
    return ranges;
}
