/*
 * Evaluates a parameter's path, which is a list of knots each giving a month, a value and the
 * shape of the segment that starts there. PathValue evaluates a single month and ExpandPath a
 * whole stretch of months. Before the first knot a path holds the first value, and from the last
 * knot on it holds the last. Both evaluators expect a path PathFault accepts, with at least one
 * knot and strictly rising months. TParamPaths keeps one entry per member, sorted by the parameter
 * table's order, and ParamPathsFault checks each entry with NoPathReason and then PathFault.
 */
#include "model/parampath.h"

#include <algorithm>
#include <cmath>

#include "model/parameters.h"

namespace {

struct TShapeName {
    TPathShape Shape;
    const char* Name;
};

constexpr TShapeName ShapeNames[] = {
    {TPathShape::Linear, "linear"},
    {TPathShape::Step, "step"},
    {TPathShape::SCurve, "scurve"},
};

// The share of the way from a's value to b's at x in [0, 1).
double SegmentFactor(TPathShape shape, double x)
{
    // Step holds a's value until b's month begins. SCurve is 3x² - 2x³, which rises slowly at both
    // ends: x = 0.25 gives 0.15625.
    switch (shape) {
    case TPathShape::Linear:
        return x;
    case TPathShape::Step:
        return 0.0;
    case TPathShape::SCurve: {
        const double x2 = x * x;
        const double x3 = x2 * x;
        return 3.0 * x2 - 2.0 * x3;
    }
    }
    // Reached only for a value outside the enum, which is treated as linear.
    return x;
}

// month lies in [a.Month, b.Month).
double SegmentValue(const TPathKnot& a, const TPathKnot& b, std::int32_t month)
{
    // The differences are taken in 64 bits before the division. With knots at months 0 and 12,
    // month 3 gives x = 0.25.
    const double x = static_cast<double>(static_cast<std::int64_t>(month) - a.Month) /
                     static_cast<double>(static_cast<std::int64_t>(b.Month) - a.Month);
    return a.Value + (b.Value - a.Value) * SegmentFactor(a.Shape, x);
}

} // namespace

const char* PathShapeName(TPathShape shape)
{
    for (const TShapeName& row : ShapeNames)
        if (row.Shape == shape)
            return row.Name;
    return "linear";
}

std::optional<TPathShape> PathShapeFromName(const std::string& name)
{
    for (const TShapeName& row : ShapeNames)
        if (name == row.Name)
            return row.Shape;
    return std::nullopt;
}

double PathValue(const TParamPath& path, std::int32_t month)
{
    const std::vector<TPathKnot>& knots = path.Knots;
    // Needs at least one knot.
    if (month < knots.front().Month)
        return knots.front().Value;
    if (month >= knots.back().Month)
        return knots.back().Value;
    // The first knot after month; the one before it starts the segment.
    const auto b = std::upper_bound(knots.begin(), knots.end(), month,
                                    [](std::int32_t m, const TPathKnot& knot) { return m < knot.Month; });
    return SegmentValue(*(b - 1), *b, month);
}

namespace {

// out[i] for the months first .. first + count - 1 of the segment from a to b,
// the shape's factor chosen once for the whole stretch.
template <TPathShape Shape>
void ExpandSegment(const TPathKnot& a, const TPathKnot& b, std::int32_t first, std::int32_t count, double* out)
{
    // Months lie within MinPathMonth .. MaxPathMonth, so the differences fit 32 bits.
    const double span = static_cast<double>(b.Month - a.Month);
    const double from = a.Value;
    const double rise = b.Value - a.Value;
    // offset counts months from a, so out[0] is the month first. x stays below 1 because a stretch
    // always stops before b's month.
    const std::int32_t offset = first - a.Month;
    for (std::int32_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(offset + i) / span;
        out[i] = from + rise * SegmentFactor(Shape, x);
    }
}

} // namespace

// Fills out[0 … count - 1] with the same values PathValue gives month by month, but picks the
// segment's shape once per stretch. end is computed in 64 bits, so firstMonth + count cannot
// overflow.
void ExpandPath(const TParamPath& path, std::int32_t firstMonth, std::int32_t count, double* out)
{
    const std::vector<TPathKnot>& knots = path.Knots;
    const std::int64_t end = static_cast<std::int64_t>(firstMonth) + count;
    std::int64_t month = firstMonth;
    // Up to the first knot.
    for (; month < end && month < knots.front().Month; ++month)
        out[month - firstMonth] = knots.front().Value;
    // Segment by segment: the months from a's up to b's.
    for (std::size_t k = 0; k + 1 < knots.size() && month < end; ++k) {
        const TPathKnot& a = knots[k];
        const TPathKnot& b = knots[k + 1];
        // Segments that end at or before the current month are skipped, because month only moves
        // forward.
        if (month >= b.Month)
            continue;
        // Take knots at months 0 and 12 with firstMonth 5 and count 3: stop is 8, and months 5 to
        // 7 fill out[0] to out[2].
        const std::int64_t stop = std::min<std::int64_t>(b.Month, end);
        const auto first = static_cast<std::int32_t>(month);
        const auto length = static_cast<std::int32_t>(stop - month);
        double* at = out + (month - firstMonth);
        switch (a.Shape) {
        case TPathShape::Linear:
            ExpandSegment<TPathShape::Linear>(a, b, first, length, at);
            break;
        case TPathShape::Step:
            ExpandSegment<TPathShape::Step>(a, b, first, length, at);
            break;
        case TPathShape::SCurve:
            ExpandSegment<TPathShape::SCurve>(a, b, first, length, at);
            break;
        }
        month = stop;
    }
    // From the last knot on.
    for (; month < end; ++month)
        out[month - firstMonth] = knots.back().Value;
}

std::string PathFault(const TParamPath& path)
{
    // The checks run in order and report only the first fault, numbering knots from 1; an empty
    // string means the path passed.
    if (path.Knots.empty())
        return "the path has no knots";
    for (std::size_t i = 0; i < path.Knots.size(); ++i) {
        const TPathKnot& knot = path.Knots[i];
        if (!std::isfinite(knot.Value))
            return "knot " + std::to_string(i + 1) + " has a value that is not a finite number";
        if (knot.Month < MinPathMonth || knot.Month > MaxPathMonth)
            return "knot " + std::to_string(i + 1) + " lies outside the years 1 to 9999";
        // Equal months would make a segment's span zero, the divisor in SegmentValue, so they are
        // rejected together with falling months.
        if (i > 0 && knot.Month <= path.Knots[i - 1].Month)
            return knot.Month == path.Knots[i - 1].Month
                       ? "knots " + std::to_string(i) + " and " + std::to_string(i + 1) + " have the same month"
                       : "knot " + std::to_string(i + 1) + " comes before knot " + std::to_string(i);
    }
    return {};
}

const TParamPath* TParamPaths::Find(double TScenarioParams::*member) const
{
    for (const TParamPathEntry& entry : entries_)
        if (entry.Member == member)
            return &entry.Path;
    return nullptr;
}

void TParamPaths::Set(double TScenarioParams::*member, TParamPath path)
{
    // An existing entry is replaced in place. A new one goes before the first entry whose
    // parameter comes later in the table.
    for (TParamPathEntry& entry : entries_)
        if (entry.Member == member) {
            entry.Path = std::move(path);
            return;
        }
    // In the order of the record's fields, so that two sets of the same paths compare equal.
    const auto order = [](double TScenarioParams::*m) {
        const TParameterInfo* parameter = FindParameter(m);
        return parameter ? ParameterIndex(*parameter) : ScenarioParameters.size();
    };
    // A member that is not in the table orders as ScenarioParameters.size(), after every row.
    const auto at = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const TParamPathEntry& entry) { return order(entry.Member) > order(member); });
    entries_.insert(at, {member, std::move(path)});
}

void TParamPaths::Remove(double TScenarioParams::*member)
{
    // Removing a member that has no path does nothing.
    std::erase_if(entries_, [member](const TParamPathEntry& entry) { return entry.Member == member; });
}

const char* NoPathReason(double TScenarioParams::*member)
{
    const TParameterInfo* parameter = FindParameter(member);
    if (!parameter)
        return "it is not a parameter of the model";
    // nullptr means the parameter may take a path; any other result is a reason it may not.
    if (parameter->TakesPath)
        return nullptr;
    // Why the model reads these once and not month by month.
    if (member == &TScenarioParams::Multiplier)
        return "it scales the registered history only, which lies before the forecast";
    if (member == &TScenarioParams::PreventionBudget)
        return "it is charged in the first forecast month only";
    return "the model reads it once, not month by month";
}

std::string ParamPathsFault(const TScenarioParams& params)
{
    // Returns at the first entry with a fault. A member outside the table shows as "?" with the
    // reason that it is not a parameter.
    for (const TParamPathEntry& entry : params.Paths.Entries()) {
        const TParameterInfo* parameter = FindParameter(entry.Member);
        const char* name = parameter ? parameter->Name : "?";
        if (const char* reason = NoPathReason(entry.Member))
            return std::string(name) + " takes no path: " + reason;
        const std::string fault = PathFault(entry.Path);
        if (!fault.empty())
            return std::string(name) + ": " + fault;
    }
    return {};
}
