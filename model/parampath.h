#pragma once
// A parameter that changes over the forecast: a path of knots, each a
// calendar month and a value plus the shape of the segment that starts at it.
// Before the first knot the path holds the first value, from the last knot on
// the last value; between two knots it moves from one value to the next along
// the shape of the segment.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/calendarmonth.h"

struct TScenarioParams;

enum class TPathShape : std::uint8_t {
    Linear, // straight from one knot's value to the next
    Step,   // holds the knot's value up to the next knot
    SCurve, // smoothstep: slow start, fast middle, slow end
};

// "linear", "step", "scurve": the names files and the batch runner use.
const char* PathShapeName(TPathShape shape);
std::optional<TPathShape> PathShapeFromName(const std::string& name);

// The calendar months a knot may have: January of year 1 to December 9999.
inline constexpr std::int32_t MinPathMonth = CalendarMonth(1, 1);
inline constexpr std::int32_t MaxPathMonth = CalendarMonth(9999, 12);

struct TPathKnot {
    std::int32_t Month = 0; // a calendar month, see CalendarMonth
    double Value = 0;       // in the parameter's own unit
    TPathShape Shape = TPathShape::Linear;

    friend bool operator==(const TPathKnot&, const TPathKnot&) = default;
};

struct TParamPath {
    std::vector<TPathKnot> Knots; // by month, no month twice, at least one

    friend bool operator==(const TParamPath&, const TParamPath&) = default;
};

// The value at a calendar month. With a = the last knot not after month and b
// the knot after it, x = (month - a.Month) / (b.Month - a.Month), the value is
// a.Value + (b.Value - a.Value) * f(x) with f(x) = x (linear), 0 (step) or
// 3 * x2 - 2 * x3 where x2 = x * x and x3 = x2 * x (scurve), computed in
// exactly this form. The path must be sound (see PathFault).
double PathValue(const TParamPath& path, std::int32_t month);

// out[t] = PathValue(path, firstMonth + t) for t = 0 .. count - 1.
void ExpandPath(const TParamPath& path, std::int32_t firstMonth, std::int32_t count, double* out);

// Why a path is not sound, empty when it is: no knots, knots out of order or
// a month given twice, a value that is not a finite number, a month outside
// MinPathMonth .. MaxPathMonth.
std::string PathFault(const TParamPath& path);

// A path for each parameter that has one; the others hold their constant.
struct TParamPathEntry {
    double TScenarioParams::*Member;
    TParamPath Path;

    friend bool operator==(const TParamPathEntry&, const TParamPathEntry&) = default;
};

class TParamPaths {
public:
    bool Empty() const { return entries_.empty(); }
    // nullptr when the parameter has no path.
    const TParamPath* Find(double TScenarioParams::*member) const;
    // Replaces the parameter's path, or adds it; entries keep the order of the record's fields.
    void Set(double TScenarioParams::*member, TParamPath path);
    void Remove(double TScenarioParams::*member);
    const std::vector<TParamPathEntry>& Entries() const { return entries_; }

    friend bool operator==(const TParamPaths&, const TParamPaths&) = default;

private:
    std::vector<TParamPathEntry> entries_;
};

// Why a parameter takes no path (for a message: "it ..."), nullptr when it takes one.
const char* NoPathReason(double TScenarioParams::*member);

// The first fault of the paths of a parameter set as "Name: why", empty when
// every path is sound and belongs to a parameter that takes one.
std::string ParamPathsFault(const TScenarioParams& params);
