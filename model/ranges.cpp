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

std::string CheckRangeDomain(const TParamRange& range)
{
    if (range.Field >= ScenarioParameters.size())
        return {};
    const TParamDomain& domain = range.Parameter().Domain;
    if (domain.Contains(range.Low) && domain.Contains(range.High))
        return {};
    return "The range " + FormatRoundTrip(range.Low) + " to " + FormatRoundTrip(range.High) + " of " + range.Name() +
           " lies outside the values it can take: " + DomainText(domain) + ".";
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

TPercentFill FillAroundParams(const TScenarioParams& params, double percent)
{
    TPercentFill fill;
    for (const TParamRange& plain : RangesAroundParams(params, percent)) {
        if (params.*plain.Member() == 0 && percent > 0)
            fill.Unmoved.push_back(plain.Field);
        const TParamDomain& domain = plain.Parameter().Domain;
        const double high = ClampToDomain(domain, plain.High);
        // A value outside the domain itself gives both ends at the near end.
        const TParamRange clipped = UniformRange(plain.Field, std::min(ClampToDomain(domain, plain.Low), high), high);
        if (!(clipped == plain))
            fill.Clipped.push_back(clipped);
        fill.Ranges.push_back(clipped);
    }
    return fill;
}

TPercentFill StillFilled(TPercentFill fill, std::span<const TParamRange> ranges)
{
    const auto in = [](std::span<const TParamRange> list, std::size_t field) -> const TParamRange* {
        const auto found =
            std::find_if(list.begin(), list.end(), [field](const TParamRange& range) { return range.Field == field; });
        return found == list.end() ? nullptr : &*found;
    };
    std::vector<std::size_t> changed;
    for (std::size_t field = 0; field < ScenarioParameters.size(); ++field) {
        const TParamRange* filled = in(fill.Ranges, field);
        const TParamRange* now = in(ranges, field);
        if ((filled == nullptr) != (now == nullptr) || (filled && !(*filled == *now)))
            changed.push_back(field);
    }
    for (const std::size_t field : changed) {
        std::erase_if(fill.Ranges, [field](const TParamRange& range) { return range.Field == field; });
        std::erase_if(fill.Clipped, [field](const TParamRange& range) { return range.Field == field; });
        std::erase(fill.Unmoved, field);
    }
    return fill;
}

std::string PercentFillMessage(const TPercentFill& fill)
{
    std::string unmoved;
    for (const std::size_t field : fill.Unmoved)
        unmoved += (unmoved.empty() ? "" : ", ") + std::string(ScenarioParameters[field].Name);
    std::string clipped;
    for (const TParamRange& range : fill.Clipped)
        clipped += (clipped.empty() ? "" : ", ") + std::string(range.Name()) + " " + FormatRoundTrip(range.Low) +
                   " … " + FormatRoundTrip(range.High) + " (" + DomainText(range.Parameter().Domain) + ")";
    std::string message;
    if (!unmoved.empty())
        message = "± % does not move parameters whose value is 0: " + unmoved + "; give them a range";
    if (!clipped.empty())
        message += (message.empty() ? "" : "\n") + std::string("Clipped to what the parameter can take: ") + clipped;
    return message;
}
