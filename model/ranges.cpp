/*
 * Works with the ranges of a multi-run analysis, each identified by its field, its target and its
 * knot. It builds ranges on a parameter's constant or on one knot of its path, and names them for
 * files and for people. It checks them alone, as a list, against a parameter set and against their
 * domains. It draws values from them through the inverse distribution function and writes a drawn
 * value into a parameter set. The ± percent filler builds ranges from a set's current values and
 * clips them to domains. StillFilled then drops what the analysis did not keep, and
 * PercentFillMessage reports the rest.
 */
#include "model/ranges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "model/numtext.h"

namespace {

// Year and month, zero-padded: the month CalendarMonth(2030, 12) gives "2030-12".
std::string MonthName(std::int32_t calendarMonth)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", static_cast<int>(CalendarYearOf(calendarMonth)),
                  static_cast<int>(CalendarMonthOf(calendarMonth)));
    return text;
}

// Infinity passes this test and NaN fails it; RangeFault rules both out earlier with its
// finiteness check.
bool WholeMonths(double months) { return std::floor(months) == months; }

} // namespace

TParamRange KnotValueRange(std::size_t field, const TScenarioParams& params, std::uint32_t knot, double low,
                           double high)
{
    // KnotAt stays 0 when the parameter has no path or the path has no such knot, so the label
    // falls back to the knot's number.
    TParamRange range = UniformRange(field, low, high);
    range.Target = TRangeTarget::KnotValue;
    range.Knot = knot;
    const TParamPath* path = params.Paths.Find(ScenarioParameters[field].Member);
    if (path && knot < path->Knots.size())
        range.KnotAt = path->Knots[knot].Month;
    return range;
}

TParamRange KnotMonthRange(std::size_t field, const TScenarioParams& params, std::uint32_t knot, double before,
                           double after)
{
    // The months before and after become Low and High of a uniform range, so Mode equals before.
    TParamRange range = KnotValueRange(field, params, knot, before, after);
    range.Target = TRangeTarget::KnotMonth;
    return range;
}

std::string RangeName(const TParamRange& range)
{
    if (range.Field >= ScenarioParameters.size())
        return "?";
    const std::string name = range.Name();
    if (range.Target == TRangeTarget::Constant)
        return name;
    // Knot counts from 0 but is shown from 1: Knot 1 with target KnotMonth gives
    // "ArvCoverage@2:month".
    return name + '@' + std::to_string(range.Knot + 1) + (range.Target == TRangeTarget::KnotMonth ? ":month" : "");
}

std::string RangeLabel(const TParamRange& range)
{
    if (range.Field >= ScenarioParameters.size() || range.Target == TRangeTarget::Constant)
        return RangeName(range);
    // With KnotAt at 2030-12, a knot's value reads "ArvCoverage at 2030-12". Without a known month
    // the same range reads "ArvCoverage at knot 2".
    const std::string name = range.Name();
    // A range read before its path is known names its knot by number.
    const std::string knot = range.KnotAt >= MinPathMonth ? MonthName(range.KnotAt) : "";
    if (range.Target == TRangeTarget::KnotValue)
        return knot.empty() ? name + " at knot " + std::to_string(range.Knot + 1) : name + " at " + knot;
    return knot.empty() ? name + ": month of knot " + std::to_string(range.Knot + 1)
                        : name + ": month of the " + knot + " knot";
}

TRangeFault RangeFault(const TParamRange& range)
{
    if (range.Field >= ScenarioParameters.size())
        return TRangeFault::NoSuchField;
    // The checks run in the enum's order, finiteness first, so that a NaN cannot slip through the
    // comparisons after it. Mode is looked at only for a triangular range, because a uniform one
    // keeps Mode at Low.
    const bool triangular = range.Kind == TDistributionKind::Triangular;
    if (!std::isfinite(range.Low) || !std::isfinite(range.High) || (triangular && !std::isfinite(range.Mode)))
        return TRangeFault::NotFinite;
    if (range.Low > range.High)
        return TRangeFault::LowAboveHigh;
    if (triangular && (range.Mode < range.Low || range.Mode > range.High))
        return TRangeFault::ModeOutside;
    if (range.Target == TRangeTarget::KnotMonth && (!WholeMonths(range.Low) || !WholeMonths(range.High)))
        return TRangeFault::PartMonths;
    return TRangeFault::None;
}

std::string CheckParamRange(const TParamRange& range)
{
    const TRangeFault fault = RangeFault(range);
    if (fault == TRangeFault::None)
        return {};
    // This fault is worded apart from the others: RangeLabel would give only "?", so the message
    // names the number instead.
    if (fault == TRangeFault::NoSuchField)
        return "There is no scenario parameter number " + std::to_string(range.Field) + ".";
    const std::string name = RangeLabel(range);
    switch (fault) {
    case TRangeFault::NotFinite:
        return "The range of " + name + " must be given by finite numbers.";
    case TRangeFault::LowAboveHigh:
        return "The range of " + name + " has its low end " + FormatRoundTrip(range.Low) + " above its high end " +
               FormatRoundTrip(range.High) + ".";
    case TRangeFault::PartMonths:
        return "The range of " + name + " must be given in whole months, not " + FormatRoundTrip(range.Low) + " to " +
               FormatRoundTrip(range.High) + ".";
    // ModeOutside is the only fault left to reach here.
    default:
        return "The most likely value " + FormatRoundTrip(range.Mode) + " of " + name + " lies outside its range " +
               FormatRoundTrip(range.Low) + " to " + FormatRoundTrip(range.High) + ".";
    }
}

std::string CheckParamRanges(std::span<const TParamRange> ranges)
{
    // Each range is checked alone first, then against every earlier one. A duplicate is the same
    // field, target and knot, whatever its ends or kind. So a knot's value and the same knot's
    // month may both be given. The first fault in list order is the one reported.
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (std::string message = CheckParamRange(ranges[i]); !message.empty())
            return message;
        for (std::size_t j = 0; j < i; ++j)
            if (ranges[j].Field == ranges[i].Field && ranges[j].Target == ranges[i].Target &&
                ranges[j].Knot == ranges[i].Knot)
                return "The range of " + RangeLabel(ranges[i]) + " is given twice.";
    }
    return {};
}

std::string CheckRangesFitParams(std::span<const TParamRange> ranges, const TScenarioParams& params)
{
    // Ranges with a bad field are skipped here. A constant's range needs no path. A knot's range
    // needs a path with more than Knot knots: a one-knot path and Knot 1 give "has 1 knot, so it
    // has no knot 2".
    for (const TParamRange& range : ranges) {
        if (range.Field >= ScenarioParameters.size())
            continue; // CheckParamRanges names it
        const std::string name = range.Name();
        const TParamPath* path = params.Paths.Find(range.Member());
        if (range.Target == TRangeTarget::Constant) {
            if (path)
                return name +
                       " follows a path over the forecast, so a range on its constant would change nothing; "
                       "give ranges on its knots instead (" +
                       name + "@K for knot K's value, its month by " + name + "@K:month).";
            continue;
        }
        if (!path)
            return name + " has no path, so it has no knot " + std::to_string(range.Knot + 1) + " to vary.";
        if (range.Knot >= path->Knots.size())
            return "The path of " + name + " has " + std::to_string(path->Knots.size()) + " knot" +
                   (path->Knots.size() == 1 ? "" : "s") + ", so it has no knot " + std::to_string(range.Knot + 1) + ".";
    }
    return {};
}

double PutRangeValue(TScenarioParams& params, const TParamRange& range, double value)
{
    if (range.Target == TRangeTarget::Constant) {
        // A constant is written straight into the member, and the value comes back unchanged.
        params.*range.Member() = value;
        return value;
    }
    const TParamPath* found = params.Paths.Find(range.Member());
    // Without a matching path or knot the set is left as it was, and value is still returned.
    if (!found || range.Knot >= found->Knots.size())
        return value;
    // Find gives a const pointer, so the path is copied, edited and stored back whole through Set.
    TParamPath path = *found;
    std::vector<TPathKnot>& knots = path.Knots;
    const std::size_t k = range.Knot;
    double used = value;
    if (range.Target == TRangeTarget::KnotValue) {
        knots[k].Value = value;
    } else {
        // Within the months strictly between the knots beside it.
        const std::int64_t lowest = k > 0 ? std::int64_t{knots[k - 1].Month} + 1 : MinPathMonth;
        const std::int64_t highest = k + 1 < knots.size() ? std::int64_t{knots[k + 1].Month} - 1 : MaxPathMonth;
        const std::int32_t from = knots[k].Month;
        // std::round takes halves away from zero, so -2.5 moves by -3. With neighbours at 100 and
        // 110, a knot at 105 and value 7.4, moved is 112 and is clamped to 109, so used is 4.
        const double moved = static_cast<double>(from) + std::round(value);
        knots[k].Month = static_cast<std::int32_t>(
            std::clamp(moved, static_cast<double>(std::max<std::int64_t>(lowest, MinPathMonth)),
                       static_cast<double>(std::min<std::int64_t>(highest, MaxPathMonth))));
        used = static_cast<double>(std::int64_t{knots[k].Month} - from);
    }
    params.Paths.Set(range.Member(), std::move(path));
    return used;
}

std::vector<TParamRange> InRecordOrder(std::vector<TParamRange> ranges)
{
    std::stable_sort(ranges.begin(), ranges.end(), [](const TParamRange& a, const TParamRange& b) {
        const auto key = [](const TParamRange& r) {
            // The second element puts a field's constant before its knots. The target comes after
            // the knot, so each knot's value (KnotValue) comes before its month (KnotMonth).
            // stable_sort keeps equal keys in the order given.
            return std::tuple(r.Field, r.Target != TRangeTarget::Constant, r.Knot, r.Target);
        };
        return key(a) < key(b);
    });
    return ranges;
}

double RangeQuantile(const TParamRange& range, double u)
{
    // A zero-width month range skips this branch and returns Low below.
    if (range.Target == TRangeTarget::KnotMonth && range.High > range.Low) {
        // Whole months, each of Low ... High alike likely (or by the triangle
        // over [Low, High + 1)): the month count the quantile falls into.
        TParamRange widened = range;
        widened.Target = TRangeTarget::Constant;
        widened.High = range.High + 1;
        // Example: Low -2, High 1, uniform, widened to -2 up to 2. For u = 0.6 this gives 0.4,
        // which floors to 0. std::min stops a result of exactly High + 1 from rounding to a month
        // past High.
        return std::min(std::floor(RangeQuantile(widened, u)), range.High);
    }
    const double low = range.Low;
    const double high = range.High;
    const double width = high - low;
    // Written as !(width > 0), the test also returns Low when the width is NaN.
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
        // The test is u < (Mode - Low) / width. Example: Low 0, Mode 1, High 4 and u = 0.125 give
        // 0.5 < 1, so x = sqrt(0.5), about 0.707, whose distribution function is 0.5 / 4 = 0.125.
        if (u * width < rising)
            x = low + std::sqrt(u * width * rising);
        else
            x = high - std::sqrt((1 - u) * width * falling);
    }
    // The clamp catches rounding in sqrt that would land just past an end.
    return std::clamp(x, low, high);
}

std::string CheckRangeDomain(const TParamRange& range)
{
    // A knot's month moves by months, which no domain bounds.
    if (range.Field >= ScenarioParameters.size() || range.Target == TRangeTarget::KnotMonth)
        return {};
    const TParamDomain& domain = range.Parameter().Domain;
    // Only the two ends are tested against the domain.
    if (domain.Contains(range.Low) && domain.Contains(range.High))
        return {};
    return "The range " + FormatRoundTrip(range.Low) + " to " + FormatRoundTrip(range.High) + " of " +
           RangeLabel(range) + " lies outside the values it can take: " + DomainText(domain) + ".";
}

std::vector<TParamRange> RangesAroundParams(const TScenarioParams& params, double percent)
{
    std::vector<TParamRange> ranges;
    ranges.reserve(ScenarioParameters.size());
    for (std::size_t i = 0; i < ScenarioParameters.size(); ++i) {
        const double value = params.*ScenarioParameters[i].Member;
        // The absolute value keeps low below high for a negative value: -4 at 25 % gives -5 to -3.
        // A value of 0 gives a range of zero width.
        const double delta = std::abs(value) * percent / 100;
        ranges.push_back(UniformRange(i, value - delta, value + delta));
    }
    return ranges;
}

TPercentFill FillAroundParams(const TScenarioParams& params, double percent)
{
    TPercentFill fill;
    const auto add = [&fill](const TParamRange& plain) {
        const TParamDomain& domain = plain.Parameter().Domain;
        const double high = ClampToDomain(domain, plain.High);
        // A value outside the domain itself gives both ends at the near end.
        TParamRange clipped = plain;
        // Mode is set with Low so the range stays a plain uniform one.
        clipped.Low = clipped.Mode = std::min(ClampToDomain(domain, plain.Low), high);
        clipped.High = high;
        // Only ranges that the clipping changed are listed as clipped.
        if (!(clipped == plain))
            fill.Clipped.push_back(clipped);
        fill.Ranges.push_back(clipped);
    };
    for (const TParamRange& plain : RangesAroundParams(params, percent)) {
        const TParamPath* path = params.Paths.Find(plain.Member());
        // A parameter counts as unmoved when it has no path and its constant is 0, or when any of
        // its knots has value 0. It is reported only for a positive percent.
        bool unmoved = !path && params.*plain.Member() == 0;
        if (!path)
            add(plain);
        else
            for (std::uint32_t k = 0; k < path->Knots.size(); ++k) {
                const double value = path->Knots[k].Value;
                const double delta = std::abs(value) * percent / 100;
                unmoved = unmoved || value == 0;
                // For a parameter on a path the range around its constant is dropped, and each
                // knot gets its own range.
                add(KnotValueRange(plain.Field, params, k, value - delta, value + delta));
            }
        if (unmoved && percent > 0)
            fill.Unmoved.push_back(plain.Field);
    }
    return fill;
}

TPercentFill StillFilled(TPercentFill fill, std::span<const TParamRange> ranges)
{
    // A parameter's ranges: its constant's, or those of its knots.
    const auto in = [](std::span<const TParamRange> list, std::size_t field) {
        std::vector<TParamRange> found;
        for (const TParamRange& range : list)
            if (range.Field == field)
                found.push_back(range);
        return InRecordOrder(std::move(found));
    };
    std::vector<std::size_t> changed;
    // A field is dropped when its ranges differ in any way, including when the analysis left it
    // out. A field absent from both lists matches.
    for (std::size_t field = 0; field < ScenarioParameters.size(); ++field)
        if (in(fill.Ranges, field) != in(ranges, field))
            changed.push_back(field);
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
    // The parameters are named from the table, in fill order. The parameters left unmoved come
    // first, then the clipped ranges, on a second line.
    for (const std::size_t field : fill.Unmoved)
        unmoved += (unmoved.empty() ? "" : ", ") + std::string(ScenarioParameters[field].Name);
    std::string clipped;
    for (const TParamRange& range : fill.Clipped)
        clipped += (clipped.empty() ? "" : ", ") + RangeLabel(range) + " " + FormatRoundTrip(range.Low) + " … " +
                   FormatRoundTrip(range.High) + " (" + DomainText(range.Parameter().Domain) + ")";
    std::string message;
    if (!unmoved.empty())
        message = "± % does not move parameters whose value is 0: " + unmoved + "; give them a range";
    if (!clipped.empty())
        message += (message.empty() ? "" : "\n") + std::string("Clipped to what the parameter can take: ") + clipped;
    return message;
}
