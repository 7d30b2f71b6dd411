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

namespace {

// The plain range around value, and the same clipped to the domain.
std::pair<TParamRange, TParamRange> AroundValue(std::size_t field, double value, double percent)
{
    const double delta = std::abs(value) * percent / 100;
    const TParamRange plain = UniformRange(field, value - delta, value + delta);
    const TParamDomain& domain = ScenarioParameters[field].Domain;
    const double low = ClampToDomain(domain, plain.Low);
    const double high = ClampToDomain(domain, plain.High);
    // A value outside the domain itself gives both ends at the near end.
    return {plain, UniformRange(field, std::min(low, high), high)};
}

} // namespace

std::vector<TParamRange> RangesAroundParams(const TScenarioParams& params, double percent)
{
    std::vector<TParamRange> ranges;
    ranges.reserve(ScenarioParameters.size());
    for (std::size_t i = 0; i < ScenarioParameters.size(); ++i)
        ranges.push_back(AroundValue(i, params.*ScenarioParameters[i].Member, percent).second);
    return ranges;
}

TPercentFillNotes PercentFillNotes(const TScenarioParams& params, double percent)
{
    TPercentFillNotes notes;
    for (std::size_t i = 0; i < ScenarioParameters.size(); ++i) {
        const double value = params.*ScenarioParameters[i].Member;
        if (value == 0 && percent > 0) {
            notes.Unmoved.push_back(i);
            continue;
        }
        const auto [plain, clipped] = AroundValue(i, value, percent);
        if (!(plain == clipped))
            notes.Clipped.push_back(clipped);
    }
    return notes;
}

std::string PercentFillMessage(const TPercentFillNotes& notes)
{
    std::string unmoved;
    for (const std::size_t field : notes.Unmoved)
        unmoved += (unmoved.empty() ? "" : ", ") + std::string(ScenarioParameters[field].Name);
    std::string clipped;
    for (const TParamRange& range : notes.Clipped)
        clipped += (clipped.empty() ? "" : ", ") + std::string(range.Name()) + " " + FormatRoundTrip(range.Low) +
                   " … " + FormatRoundTrip(range.High) + " (" + DomainText(range.Parameter().Domain) + ")";
    std::string message;
    if (!unmoved.empty())
        message = "± % does not move parameters whose value is 0: " + unmoved + "; give them a range";
    if (!clipped.empty())
        message += (message.empty() ? "" : "\n") + std::string("Clipped to what the parameter can take: ") + clipped;
    return message;
}
