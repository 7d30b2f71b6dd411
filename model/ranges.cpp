#include "model/ranges.h"

#include <algorithm>
#include <cmath>

#include "model/numtext.h"

TRangeFault RangeFault(const TParamRange& range)
{
    if (range.Field >= ScenarioParameters.size())
        return TRangeFault::NoSuchField;
    const bool triangular = range.Kind == TDistributionKind::Triangular;
    if (!std::isfinite(range.Low) || !std::isfinite(range.High) || (triangular && !std::isfinite(range.Mode)))
        return TRangeFault::NotFinite;
    if (range.Low > range.High)
        return TRangeFault::LowAboveHigh;
    if (triangular && (range.Mode < range.Low || range.Mode > range.High))
        return TRangeFault::ModeOutside;
    return TRangeFault::None;
}

std::string CheckParamRange(const TParamRange& range)
{
    const TRangeFault fault = RangeFault(range);
    if (fault == TRangeFault::None)
        return {};
    if (fault == TRangeFault::NoSuchField)
        return "There is no scenario parameter number " + std::to_string(range.Field) + ".";
    const std::string name = range.Name();
    switch (fault) {
    case TRangeFault::NotFinite:
        return "The range of " + name + " must be given by finite numbers.";
    case TRangeFault::LowAboveHigh:
        return "The range of " + name + " has its low end " + FormatRoundTrip(range.Low) + " above its high end " +
               FormatRoundTrip(range.High) + ".";
    default:
        return "The most likely value " + FormatRoundTrip(range.Mode) + " of " + name + " lies outside its range " +
               FormatRoundTrip(range.Low) + " to " + FormatRoundTrip(range.High) + ".";
    }
}

std::string CheckParamRanges(std::span<const TParamRange> ranges)
{
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (std::string message = CheckParamRange(ranges[i]); !message.empty())
            return message;
        for (std::size_t j = 0; j < i; ++j)
            if (ranges[j].Field == ranges[i].Field)
                return std::string("The range of ") + ranges[i].Name() + " is given twice.";
    }
    return {};
}

std::vector<TParamRange> InRecordOrder(std::vector<TParamRange> ranges)
{
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const TParamRange& a, const TParamRange& b) { return a.Field < b.Field; });
    return ranges;
}

double RangeQuantile(const TParamRange& range, double u)
{
    const double low = range.Low;
    const double high = range.High;
    const double width = high - low;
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
        if (u * width < rising)
            x = low + std::sqrt(u * width * rising);
        else
            x = high - std::sqrt((1 - u) * width * falling);
    }
    return std::clamp(x, low, high);
}

std::vector<TParamRange> RangesAroundParams(const TScenarioParams& params, double percent)
{
    std::vector<TParamRange> ranges;
    ranges.reserve(ScenarioParameters.size());
    for (std::size_t i = 0; i < ScenarioParameters.size(); ++i) {
        const double value = params.*ScenarioParameters[i].Member;
        const double delta = std::abs(value) * percent / 100;
        ranges.push_back(UniformRange(i, value - delta, value + delta));
    }
    return ranges;
}
