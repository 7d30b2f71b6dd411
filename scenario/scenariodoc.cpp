/*
 * Reads and writes scenario files, which are JSON documents with a format name and a version.
 * ReadScenarioDoc screens the raw bytes for size, emptiness, UTF-16 and zero bytes. It then parses
 * them with a TStructureGuard callback that refuses repeated keys and deep nesting, and hands the
 * tree to ReadDocument. Its checks throw TRefusal with a dotted key path and a problem.
 * ReadScenarioDoc turns refusals and the parser's exceptions into a TScenarioDocError. Stored
 * observation rows go through ParseObservationGrids again. WriteScenarioDoc emits the same keys in
 * a fixed order, as version 1 when nothing needs a later version.
 */
#include "scenario/scenariodoc.h"
#include "model/parameters.h"

#include "model/files.h"
#include "scenario/observationimport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace {

using TJson = nlohmann::json;
using TOrderedJson = nlohmann::ordered_json;

// A refusal, thrown by the checks below and turned into the reading's error.
struct TRefusal {
    // The key path (empty for the file as a whole) and the problem, as ScenarioDocMessage words
    // them.
    TScenarioDocError Error;
};

// A check at any depth ends the whole reading at once by throwing; ReadScenarioDoc catches it.
[[noreturn]] void Refuse(std::string key, std::string problem) { throw TRefusal{{std::move(key), std::move(problem)}}; }

// Join("", "period") is "period" and Join("period", "end") is "period.end".
std::string Join(const std::string& path, const std::string& key) { return path.empty() ? key : path + '.' + key; }

// The parse callback: refuses a key that repeats in its object and nesting
// deeper than MaxScenarioDocDepth while the text is read, before anything of the
// tree is built from it.
class TStructureGuard {
public:
    // Called by the parser for each event. It always returns true, so every value is kept; the
    // guard only ever refuses, by throwing.
    bool operator()(int, TJson::parse_event_t event, TJson& parsed)
    {
        switch (event) {
        case TJson::parse_event_t::object_start:
        case TJson::parse_event_t::array_start:
            // Depth is tested before the new level is pushed, so at most MaxScenarioDocDepth
            // objects and arrays can be open at once.
            if (static_cast<int>(levels_.size()) >= MaxScenarioDocDepth)
                Refuse(Path(),
                       "nests objects and arrays deeper than " + std::to_string(MaxScenarioDocDepth) + " levels");
            // Each level has its own key set, so the same key in two different objects passes;
            // only a repeat within one object is refused.
            levels_.push_back({event == TJson::parse_event_t::object_start, {}, {}});
            break;
        case TJson::parse_event_t::key: {
            TLevel& level = levels_.back();
            const std::string& key = parsed.get_ref<const std::string&>();
            level.Current = key;
            // insert reports false for a key already read in this object.
            if (!level.Keys.insert(key).second)
                Refuse(Path(), "occurs twice in its object");
            break;
        }
        case TJson::parse_event_t::object_end:
        case TJson::parse_event_t::array_end:
            // Popping keeps levels_ in step with the open containers, which Path and the depth
            // test rely on.
            levels_.pop_back();
            break;
        case TJson::parse_event_t::value:
            break;
        }
        return true;
    }

    // The key being read, as a dotted path, for the message of a syntax error.
    std::string Path() const
    {
        std::string path;
        // Array levels add nothing, so an index never shows: key "b" in an object inside a list
        // under "a" reads "a.b".
        for (const TLevel& level : levels_)
            if (level.IsObject && !level.Current.empty())
                path = Join(path, level.Current);
        return path;
    }

private:
    struct TLevel {
        bool IsObject;
        std::set<std::string> Keys;
        std::string Current;
    };
    std::vector<TLevel> levels_;
};

// Names a JSON type for refusals; signed and unsigned integers both read "a whole number".
const char* TypeName(const TJson& value)
{
    switch (value.type()) {
    case TJson::value_t::null:
        return "null";
    case TJson::value_t::boolean:
        return "true or false";
    case TJson::value_t::string:
        return "a string";
    case TJson::value_t::object:
        return "an object";
    case TJson::value_t::array:
        return "an array";
    case TJson::value_t::number_integer:
    case TJson::value_t::number_unsigned:
        return "a whole number";
    case TJson::value_t::number_float:
        return "a number";
    default:
        return "binary data";
    }
}

// Returns its argument, so a type check can wrap Member as in Object(Member(...), ...).
const TJson& Object(const TJson& value, const std::string& path)
{
    if (!value.is_object())
        Refuse(path, std::string("expected an object, not ") + TypeName(value));
    return value;
}

// Every key of object must be one of allowed.
template <class TNames>
void OnlyKeys(const TJson& object, const std::string& path, const TNames& allowed)
{
    // Reports the first unknown key in the object's iteration order, which for this json type is
    // sorted by key.
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (std::string_view name : allowed)
            known = known || key == name;
        if (!known)
            Refuse(Join(path, key), "is not a key of a scenario file here");
    }
}

const TJson& Member(const TJson& object, const std::string& path, const char* key)
{
    // A missing key is refused under its own path, e.g. "period.end" is missing.
    const auto found = object.find(key);
    if (found == object.end())
        Refuse(Join(path, key), "is missing");
    return *found;
}

double Number(const TJson& value, const std::string& path)
{
    // Integer and float JSON numbers are both taken, as doubles.
    if (!value.is_number())
        Refuse(path, std::string("expected a number, not ") + TypeName(value));
    const double number = value.get<double>();
    // The parameter boxes take any finite number, with no range.
    if (!std::isfinite(number))
        Refuse(path, "is not a finite number");
    return number;
}

std::int64_t WholeNumber(const TJson& value, const std::string& path, std::int64_t low, std::int64_t high)
{
    // Integer JSON only: 3.0 parses as a float and is refused even though its value is whole. Both
    // bounds are inclusive.
    if (!value.is_number_integer())
        Refuse(path, std::string("expected a whole number, not ") + TypeName(value));
    // Values past the signed range arrive unsigned; high is never above it.
    const bool inRange = value.is_number_unsigned()
                             ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high) &&
                                   static_cast<std::int64_t>(value.get<std::uint64_t>()) >= low
                             : value.get<std::int64_t>() >= low && value.get<std::int64_t>() <= high;
    if (!inRange)
        Refuse(path, "must be from " + std::to_string(low) + " to " + std::to_string(high) + ", not " + value.dump());
    // The range test has passed, so the value fits int64.
    return value.get<std::int64_t>();
}

std::string String(const TJson& value, const std::string& path)
{
    if (!value.is_string())
        Refuse(path, std::string("expected a string, not ") + TypeName(value));
    return value.get<std::string>();
}

// Period months are objects {"month": M, "year": Y}, unlike the "YYYY-MM" text of a knot.
void ReadMonth(const TJson& object, const std::string& path, std::int32_t& month, std::int32_t& year)
{
    Object(object, path);
    OnlyKeys(object, path, std::array{"month", "year"});
    month = static_cast<std::int32_t>(WholeNumber(Member(object, path, "month"), Join(path, "month"), 1, 12));
    year = static_cast<std::int32_t>(
        WholeNumber(Member(object, path, "year"), Join(path, "year"), MinPeriodYear, MaxPeriodYear));
}

// "YYYY-MM": four digits of a year from 1 to 9999, a dash, two digits of a month.
std::int32_t ReadKnotMonth(const TJson& value, const std::string& path)
{
    const std::string text = String(value, path);
    const auto digits = [&text](std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count; ++i)
            if (text[i] < '0' || text[i] > '9')
                return false;
        return true;
    };
    // Length and digit tests come before stoi, so stoi sees only digits. "2019-7" has length 6 and
    // is refused.
    if (text.size() != 7 || text[4] != '-' || !digits(0, 4) || !digits(5, 2))
        Refuse(path, "must be a month written YYYY-MM, not \"" + text + '"');
    const std::int32_t year = std::stoi(text.substr(0, 4));
    const std::int32_t month = std::stoi(text.substr(5, 2));
    // Four digits cap the year at 9999; the lower bound and month 1 to 12 are tested here, so
    // "2019-13" is refused.
    if (year < MinPeriodYear || month < 1 || month > 12)
        Refuse(path, "is not a month of the years 1 to 9999: \"" + text + '"');
    return CalendarMonth(year, month);
}

// {"path": {"knots": [{"month": "YYYY-MM", "value": V, "shape": "linear"}, ...]}}
TParamPath ReadPath(const TJson& value, const std::string& path)
{
    // "path" must be the only key of a path entry, and "knots" the only key inside it.
    OnlyKeys(value, path, std::array{"path"});
    const std::string pathKey = Join(path, "path");
    const TJson& body = Object(Member(value, path, "path"), pathKey);
    OnlyKeys(body, pathKey, std::array{"knots"});
    const std::string knotsKey = Join(pathKey, "knots");
    const TJson& knots = Member(body, pathKey, "knots");
    if (!knots.is_array())
        Refuse(knotsKey, std::string("expected an array, not ") + TypeName(knots));
    if (knots.empty())
        Refuse(knotsKey, "holds no knots");
    TParamPath result;
    for (std::size_t i = 0; i < knots.size(); ++i) {
        // Knots are counted from 1, as the program and the batch runner count them.
        const std::string knotKey = Join(knotsKey, std::to_string(i + 1));
        const TJson& knot = Object(knots[i], knotKey);
        OnlyKeys(knot, knotKey, std::array{"month", "value", "shape"});
        TPathKnot read;
        read.Month = ReadKnotMonth(Member(knot, knotKey, "month"), Join(knotKey, "month"));
        read.Value = Number(Member(knot, knotKey, "value"), Join(knotKey, "value"));
        // shape may be left out; the knot then keeps the shape TPathKnot starts with.
        if (knot.contains("shape")) {
            const std::string shape = String(knot["shape"], Join(knotKey, "shape"));
            const std::optional<TPathShape> known = PathShapeFromName(shape);
            if (!known)
                Refuse(Join(knotKey, "shape"), "must be \"linear\", \"step\" or \"scurve\", not \"" + shape + '"');
            read.Shape = *known;
        }
        // Months must strictly rise. Knots at 2020-01 and 2020-01 are refused as a repeat; 2020-03
        // then 2020-01 is refused as out of order.
        if (!result.Knots.empty() && read.Month <= result.Knots.back().Month)
            Refuse(Join(knotKey, "month"), read.Month == result.Knots.back().Month
                                               ? "repeats the month of the knot before it"
                                               : "comes before the month of the knot before it");
        result.Knots.push_back(read);
    }
    return result;
}

TParamRange ReadRange(std::size_t field, const TJson& value, const std::string& path)
{
    Object(value, path);
    // distribution is read first because it decides the allowed keys: "mode" is an unknown key in
    // a uniform range.
    const std::string distribution = String(Member(value, path, "distribution"), Join(path, "distribution"));
    if (distribution != "uniform" && distribution != "triangular")
        Refuse(Join(path, "distribution"), "must be \"uniform\" or \"triangular\"");
    const bool triangular = distribution == "triangular";
    if (triangular)
        OnlyKeys(value, path, std::array{"distribution", "low", "high", "mode"});
    else
        OnlyKeys(value, path, std::array{"distribution", "low", "high"});
    const double low = Number(Member(value, path, "low"), Join(path, "low"));
    const double high = Number(Member(value, path, "high"), Join(path, "high"));
    // The bounds are tested as a uniform range first, so a triangular range with low above high is
    // refused on "high" before its mode is read.
    TParamRange range = UniformRange(field, low, high);
    if (RangeFault(range) == TRangeFault::LowAboveHigh)
        Refuse(Join(path, "high"), "must not be below \"low\"");
    if (triangular) {
        range = TriangularRange(field, low, Number(Member(value, path, "mode"), Join(path, "mode")), high);
        if (RangeFault(range) == TRangeFault::ModeOutside)
            Refuse(Join(path, "mode"), "must lie from \"low\" to \"high\"");
    }
    return range;
}

// The numbers of the "healthEconomics" object: its key, the key inside it
// (nullptr for a number of its own) and the field.
struct THealthEconomicsKey {
    const char* Key;
    const char* Inner;
    // The double each key fills. The reader and the writer both walk this table, so they handle
    // the same keys in the same order.
    double THealthEconomicsSettings::*Member;
};
// Nine numbers; wtpGrid's "steps" is a whole number and is handled apart from the table.
constexpr THealthEconomicsKey HealthEconomicsKeys[] = {
    {"costDiscountRate", nullptr, &THealthEconomicsSettings::CostDiscountRate},
    {"healthDiscountRate", nullptr, &THealthEconomicsSettings::HealthDiscountRate},
    {"lifeExpectancy", "idu", &THealthEconomicsSettings::LifeExpectancyIdu},
    {"lifeExpectancy", "other", &THealthEconomicsSettings::LifeExpectancyOther},
    {"disabilityWeights", "untreated", &THealthEconomicsSettings::DisabilityUntreated},
    {"disabilityWeights", "treated", &THealthEconomicsSettings::DisabilityTreated},
    {"wtp", nullptr, &THealthEconomicsSettings::Wtp},
    {"wtpGrid", "from", &THealthEconomicsSettings::WtpFrom},
    {"wtpGrid", "to", &THealthEconomicsSettings::WtpTo},
};

THealthEconomicsSettings ReadHealthEconomics(const TJson& value)
{
    const std::string path = "healthEconomics";
    Object(value, path);
    OnlyKeys(value, path,
             std::array{"costDiscountRate", "healthDiscountRate", "lifeExpectancy", "disabilityWeights", "wtp",
                        "wtpGrid"});
    // The three nested objects are checked for presence, type and keys before the loop, whose
    // value[key.Key] lookups depend on their being there.
    OnlyKeys(Object(Member(value, path, "lifeExpectancy"), path + ".lifeExpectancy"), path + ".lifeExpectancy",
             std::array{"idu", "other"});
    OnlyKeys(Object(Member(value, path, "disabilityWeights"), path + ".disabilityWeights"), path + ".disabilityWeights",
             std::array{"untreated", "treated"});
    OnlyKeys(Object(Member(value, path, "wtpGrid"), path + ".wtpGrid"), path + ".wtpGrid",
             std::array{"from", "to", "steps"});
    THealthEconomicsSettings settings;
    for (const THealthEconomicsKey& key : HealthEconomicsKeys) {
        const std::string outer = Join(path, key.Key);
        // An inner key is looked up in the nested object, an outer one in healthEconomics itself.
        settings.*key.Member = key.Inner ? Number(Member(value[key.Key], outer, key.Inner), Join(outer, key.Inner))
                                         : Number(Member(value, path, key.Key), outer);
    }
    settings.WtpSteps = static_cast<int>(
        WholeNumber(Member(value["wtpGrid"], path + ".wtpGrid", "steps"), path + ".wtpGrid.steps", 1, 1000));
    // The settings' own consistency check runs last, and its problem is reported against
    // healthEconomics as a whole.
    if (const std::string problem = CheckHealthEconomicsSettings(settings); !problem.empty())
        Refuse(path, problem);
    return settings;
}

// A lower-case hex SHA-256.
bool IsSha256(const std::string& text)
{
    // Exactly 64 characters, digits and a to f only, so upper-case hex is refused.
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The "observations" list (see the header): each file's rows are read back
// through the importer, with the long layout's columns given, so a saved row
// obeys the same rules as an imported one.
std::vector<TObservationSet> ReadObservationSets(const TJson& value)
{
    if (!value.is_array() || value.empty())
        Refuse("observations", "expected a list of one or more observation files");
    std::vector<TObservationSet> sets;
    for (std::size_t f = 0; f < value.size(); ++f) {
        const std::string path = "observations." + std::to_string(f + 1);
        const TJson& entry = Object(value[f], path);
        OnlyKeys(entry, path, std::array{"file", "path", "sha256", "rows"});
        TObservationSet set;
        set.FileName = String(Member(entry, path, "file"), Join(path, "file"));
        if (set.FileName.empty())
            Refuse(Join(path, "file"), "is empty: expected the name of the file the observations were read from");
        if (entry.contains("path"))
            set.Path = String(entry["path"], Join(path, "path"));
        set.Sha256 = String(Member(entry, path, "sha256"), Join(path, "sha256"));
        if (!IsSha256(set.Sha256))
            Refuse(Join(path, "sha256"), "expected 64 lower-case hexadecimal digits, not \"" + set.Sha256 + '"');
        const std::string rowsKey = Join(path, "rows");
        const TJson& rows = Member(entry, path, "rows");
        if (!rows.is_array() || rows.empty())
            Refuse(rowsKey, "expected a list of one or more observations");
        // The header row is ObservationColumns, so the list's row r (from 1) is the grid's row r +
        // 1.
        TCellGrid grid;
        grid.Rows.emplace_back(ObservationColumns.begin(), ObservationColumns.end());
        // The sheet and row number stored with each row, put back on its observation after
        // parsing, since the grid holds neither.
        std::vector<std::pair<std::string, int>> origins;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::string rowKey = Join(rowsKey, std::to_string(r + 1));
            const TJson& row = Object(rows[r], rowKey);
            OnlyKeys(row, rowKey, std::array{"sheet", "row", "cells"});
            const std::string sheet = row.contains("sheet") ? String(row["sheet"], Join(rowKey, "sheet")) : "";
            const int number =
                static_cast<int>(WholeNumber(Member(row, rowKey, "row"), Join(rowKey, "row"), 1, 100'000'000));
            const TJson& cells = Member(row, rowKey, "cells");
            // Nine texts, one for each column of the header row, in its order.
            if (!cells.is_array() || cells.size() != ObservationColumnCount)
                Refuse(Join(rowKey, "cells"),
                       "expected a list of " + std::to_string(ObservationColumnCount) + " texts, one a column");
            std::vector<std::string> texts;
            for (std::size_t c = 0; c < cells.size(); ++c)
                texts.push_back(String(cells[c], Join(rowKey, "cells." + std::to_string(c + 1))));
            grid.Rows.push_back(std::move(texts));
            origins.emplace_back(sheet, number);
        }
        // The roles are given one per column instead of being recognised from the header, so the
        // long layout is used whatever the header says.
        const TColumnMapping mapping{
            {std::vector<TColumnRole>{TColumnRole::Period, TColumnRole::Start, TColumnRole::End, TColumnRole::Group,
                                      TColumnRole::Indicator, TColumnRole::Value, TColumnRole::Low, TColumnRole::High,
                                      TColumnRole::Source}}};
        TObservationImport import;
        try {
            import = ParseObservationGrids({grid}, set.FileName, mapping);
        } catch (const TObservationImportError& error) {
            // The grid's row r + 1 is the list's row r (the header first).
            const std::string what = error.what();
            // The problem is the text after the first ": " found past the length of the file name,
            // which drops the leading part of the message; with no such ": " the whole message is
            // kept.
            const std::size_t colon = what.find(": ", std::min(what.size(), set.FileName.size()));
            const std::string problem = colon == std::string::npos ? what : what.substr(colon + 2);
            // Example: a fault in grid row 3, column 6 becomes "observations.1.rows.2.cells.6". A
            // fault not in a data row is reported on the rows list.
            if (error.Row() >= 2)
                Refuse(Join(rowsKey, std::to_string(error.Row() - 1)) +
                           (error.Column() > 0 ? ".cells." + std::to_string(error.Column()) : std::string()),
                       problem);
            Refuse(rowsKey, problem);
        }
        // A row with every cell blank gives no observation, so the counts differ and index r would
        // no longer pair observations with origins.
        if (import.Observations.size() != origins.size())
            Refuse(rowsKey, "holds a row with no observation in it (every cell blank)");
        for (std::size_t r = 0; r < origins.size(); ++r) {
            TObservation& o = import.Observations[r];
            o.File = set.FileName;
            o.Sheet = origins[r].first;
            o.Row = origins[r].second;
        }
        set.Observations = std::move(import.Observations);
        sets.push_back(std::move(set));
    }
    return sets;
}

// The "posterior" object (see the header).
TScenarioPosterior ReadPosterior(const TJson& value)
{
    const std::string path = "posterior";
    Object(value, path);
    OnlyKeys(value, path, std::array{"method", "parameters", "draws", "weights", "seed", "dataSha256", "diagnostics"});
    TScenarioPosterior posterior;
    posterior.Method = String(Member(value, path, "method"), "posterior.method");
    // Only these two method names are taken.
    if (posterior.Method != "laplace" && posterior.Method != "imis")
        Refuse("posterior.method", "must be \"laplace\" or \"imis\", not \"" + posterior.Method + '"');
    const TJson& names = Member(value, path, "parameters");
    if (!names.is_array() || names.empty())
        Refuse("posterior.parameters", "expected a list of one or more parameter names");
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string key = "posterior.parameters." + std::to_string(k + 1);
        const std::string name = String(names[k], key);
        // Each name must be a parameter of the model and must appear only once.
        if (FindParameter(name) == nullptr)
            Refuse(key, "\"" + name + "\" is not a parameter of the model");
        for (const std::string& earlier : posterior.Names)
            if (earlier == name)
                Refuse(key, "\"" + name + "\" is named twice");
        posterior.Names.push_back(name);
    }
    const TJson& draws = Member(value, path, "draws");
    if (!draws.is_array() || draws.empty())
        Refuse("posterior.draws", "expected a list of one or more draws");
    for (std::size_t r = 0; r < draws.size(); ++r) {
        const std::string key = "posterior.draws." + std::to_string(r + 1);
        // Each draw holds one number per parameter name; with 3 names, every draw is a list of 3
        // numbers.
        if (!draws[r].is_array() || draws[r].size() != posterior.Names.size())
            Refuse(key, "expected a list of " + std::to_string(posterior.Names.size()) + " numbers, one a parameter");
        std::vector<double> row;
        for (std::size_t k = 0; k < draws[r].size(); ++k)
            row.push_back(Number(draws[r][k], key + '.' + std::to_string(k + 1)));
        posterior.Draws.push_back(std::move(row));
    }
    const TJson& weights = Member(value, path, "weights");
    // One weight per draw, each finite and at least 0.
    if (!weights.is_array() || weights.size() != draws.size())
        Refuse("posterior.weights", "expected a list of " + std::to_string(draws.size()) + " numbers, one a draw");
    for (std::size_t r = 0; r < weights.size(); ++r) {
        const std::string key = "posterior.weights." + std::to_string(r + 1);
        const double weight = Number(weights[r], key);
        if (weight < 0)
            Refuse(key, "is a weight below 0");
        posterior.Weights.push_back(weight);
    }
    // From 0 to the int64 maximum, kept as unsigned.
    posterior.Seed = static_cast<std::uint64_t>(
        WholeNumber(Member(value, path, "seed"), "posterior.seed", 0, std::numeric_limits<std::int64_t>::max()));
    if (value.contains("dataSha256")) {
        posterior.DataSha256 = String(value["dataSha256"], "posterior.dataSha256");
        const bool hex = std::all_of(posterior.DataSha256.begin(), posterior.DataSha256.end(),
                                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
        if (!hex || (posterior.DataSha256.size() != 64 && !posterior.DataSha256.empty()))
            Refuse("posterior.dataSha256", "must be 64 lower-case hexadecimal digits");
    }
    if (value.contains("diagnostics")) {
        const std::string key = "posterior.diagnostics";
        const TJson& diagnostics = Object(value["diagnostics"], key);
        OnlyKeys(diagnostics, key,
                 std::array{"effectiveSampleSize", "maxWeight", "expectedUnique", "logMarginalLikelihood",
                            "modelRuns"});
        // Each diagnostic is optional; a missing one leaves the field as TScenarioPosterior starts
        // it.
        const auto number = [&](const char* name, double& target) {
            if (diagnostics.contains(name))
                target = Number(diagnostics[name], Join(key, name));
        };
        number("effectiveSampleSize", posterior.EffectiveSampleSize);
        number("maxWeight", posterior.MaxWeight);
        number("expectedUnique", posterior.ExpectedUnique);
        if (diagnostics.contains("logMarginalLikelihood"))
            posterior.LogMarginalLikelihood =
                Number(diagnostics["logMarginalLikelihood"], Join(key, "logMarginalLikelihood"));
        if (diagnostics.contains("modelRuns"))
            posterior.ModelRuns =
                static_cast<std::uint64_t>(WholeNumber(diagnostics["modelRuns"], Join(key, "modelRuns"), 0,
                                                       std::numeric_limits<std::int64_t>::max()));
    }
    return posterior;
}

TScenarioDoc ReadDocument(const TJson& root)
{
    Object(root, "");
    // The format and the version first: a newer file is refused as newer, not
    // for the keys this program does not know yet.
    const std::string format = String(Member(root, "", "format"), "format");
    if (format != ScenarioDocFormat)
        Refuse("format", std::string("must be \"") + ScenarioDocFormat + "\", not \"" + format + '"');
    const TJson& versionValue = Member(root, "", "version");
    if (!versionValue.is_number_integer())
        Refuse("version", std::string("expected a whole number, not ") + TypeName(versionValue));
    // The comparison uses the type the number was parsed as, so a version too large for int64 is
    // still refused as newer.
    const bool newer = versionValue.is_number_unsigned()
                           ? versionValue.get<std::uint64_t>() > static_cast<std::uint64_t>(ScenarioDocVersion)
                           : versionValue.get<std::int64_t>() > ScenarioDocVersion;
    if (newer)
        Refuse("version", "is " + versionValue.dump() + ", newer than this program reads (" +
                              std::to_string(ScenarioDocVersion) + ")");
    // After the newer test, this refuses only versions below 1.
    WholeNumber(versionValue, "version", 1, ScenarioDocVersion);
    OnlyKeys(root, "",
             std::array{"format", "version", "name", "note", "parameters", "period", "comparedPreset", "ranges",
                        "posterior", "observations", "healthEconomics"});

    TScenarioDoc doc;
    if (root.contains("name"))
        doc.Name = String(root["name"], "name");
    if (root.contains("note"))
        doc.Note = String(root["note"], "note");

    const TJson& parameters = Object(Member(root, "", "parameters"), "parameters");
    // Unknown names are refused before any value is read; the loop below then requires every entry
    // of ScenarioParameters to be present.
    for (const auto& [key, value] : parameters.items())
        if (FindParameter(key) == nullptr)
            Refuse(Join("parameters", key), "is not a parameter of the model");
    // The version now lies from 1 to ScenarioDocVersion, so int64 holds it.
    const std::int64_t version = versionValue.get<std::int64_t>();
    for (const TParameterInfo& field : ScenarioParameters) {
        const std::string key = Join("parameters", field.Name);
        const TJson& value = Member(parameters, "parameters", field.Name);
        // A plain value must be a finite number and sets the constant; an object is read as a
        // path.
        if (!value.is_object()) {
            doc.Params.*field.Member = Number(value, key);
            continue;
        }
        // A parameter on a path (version 2 on).
        if (version < ScenarioDocPathVersion)
            Refuse(key, "is a path, which a file of version " + std::to_string(version) + " cannot hold (version " +
                            std::to_string(ScenarioDocPathVersion) + " can)");
        // A parameter for which NoPathReason gives a reason is refused with that reason.
        if (const char* reason = NoPathReason(field.Member))
            Refuse(key, std::string("takes no path: ") + reason);
        TParamPath path = ReadPath(value, key);
        // The constant to go back to when the path is taken away.
        doc.Params.*field.Member = path.Knots.front().Value;
        doc.Params.Paths.Set(field.Member, std::move(path));
    }

    const TJson& period = Object(Member(root, "", "period"), "period");
    OnlyKeys(period, "period", std::array{"start", "end"});
    // start may be left out; end is required.
    if (period.contains("start")) {
        std::int32_t month = 0, year = 0;
        ReadMonth(period["start"], "period.start", month, year);
        doc.StartMonth = month;
        doc.StartYear = year;
    }
    ReadMonth(Member(period, "period", "end"), "period.end", doc.EndMonth, doc.EndYear);
    // The period is checked here only when the file gives a start.
    if (doc.HasStart())
        if (auto error = CheckScenarioDocPeriod(doc, *doc.StartMonth, *doc.StartYear))
            throw TRefusal{*error};

    if (root.contains("comparedPreset")) {
        const std::string key = String(root["comparedPreset"], "comparedPreset");
        // ComparedPresetFromKey refuses the user-defined preset, so only the three presets named
        // in the message pass.
        const std::optional<TPreset> preset = ComparedPresetFromKey(key);
        if (!preset)
            Refuse("comparedPreset", std::string("must be \"") + PresetKey(TPreset::Baseline) + "\", \"" +
                                         PresetKey(TPreset::Optimistic) + "\" or \"" + PresetKey(TPreset::Pessimistic) +
                                         "\", not \"" + key + '"');
        doc.ComparedPreset = *preset;
    }

    if (root.contains("ranges")) {
        const TJson& ranges = Object(root["ranges"], "ranges");
        for (const auto& [key, value] : ranges.items()) {
            const TParameterInfo* parameter = FindParameter(key);
            if (parameter == nullptr)
                Refuse(Join("ranges", key), "is not a parameter of the model");
            // The file keys ranges by parameter name; the document stores them by the parameter's
            // index.
            const std::size_t field = ParameterIndex(*parameter);
            doc.Ranges[field] = ReadRange(field, value, Join("ranges", key));
        }
    }
    if (root.contains("posterior")) {
        // Posterior and observations need version ScenarioDocPathVersion or later, as paths do.
        if (version < ScenarioDocPathVersion)
            Refuse("posterior", "cannot be held by a file of version " + std::to_string(version) + " (version " +
                                    std::to_string(ScenarioDocPathVersion) + " can)");
        doc.Posterior = ReadPosterior(root["posterior"]);
    }
    if (root.contains("observations")) {
        if (version < ScenarioDocPathVersion)
            Refuse("observations", "cannot be held by a file of version " + std::to_string(version) + " (version " +
                                       std::to_string(ScenarioDocPathVersion) + " can)");
        doc.Observations = ReadObservationSets(root["observations"]);
    }
    // healthEconomics is taken at any version, and writing it does not raise the version.
    if (root.contains("healthEconomics"))
        doc.HealthEconomics = ReadHealthEconomics(root["healthEconomics"]);
    return doc;
}

// Line and column (both from 1) of a byte offset, for a syntax error's message.
std::string Position(std::string_view bytes, std::size_t offset)
{
    // An offset past the end is cut to the end. Columns count bytes, so a two-byte UTF-8 letter
    // moves the column on by 2.
    offset = std::min(offset, bytes.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (bytes[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The library's explanation without its prefix and without the bytes it last
// read, which may be anything.
std::string Explanation(const std::string& what)
{
    std::string text = what;
    // Drops a leading "[json.exception" prefix up to its first ": ", cuts the text from "; last
    // read" on, then turns each byte outside printable ASCII into '?'.
    if (const std::size_t colon = text.find(": "); text.rfind("[json.exception", 0) == 0 && colon != std::string::npos)
        text = text.substr(colon + 2);
    if (const std::size_t last = text.find("; last read"); last != std::string::npos)
        text.resize(last);
    std::string clean;
    for (unsigned char c : text)
        clean += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    return clean;
}

// "little-endian" or "big-endian" when bytes look like UTF-16 text: a byte
// order mark, or a zero byte beside each of the first ASCII characters.
const char* Utf16Order(std::string_view bytes)
{
    // Input shorter than 2 bytes is never judged UTF-16. Example: "{" followed by a zero byte
    // reads as little-endian.
    if (bytes.size() < 2)
        return nullptr;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (byte(0) == 0xFF && byte(1) == 0xFE)
        return "little-endian";
    if (byte(0) == 0xFE && byte(1) == 0xFF)
        return "big-endian";
    if (byte(0) != 0 && byte(1) == 0)
        return "little-endian";
    if (byte(0) == 0 && byte(1) != 0)
        return "big-endian";
    return nullptr;
}

// The text between the first pair of single quotes of what, else what itself.
std::string QuotedPart(const std::string& what)
{
    // With no quote, or no closing quote, the whole of what is returned.
    const std::size_t open = what.find('\'');
    const std::size_t close = open == std::string::npos ? open : what.find('\'', open + 1);
    return close == std::string::npos ? what : what.substr(open + 1, close - open - 1);
}

// A number as the file holds it, at most 40 characters of it, printable ASCII only.
std::string CutNumber(const std::string& text)
{
    // Example: a 300-digit number shows its first 40 characters, then "... (300 characters)".
    constexpr std::size_t MaxShown = 40;
    std::string shown = Explanation(text.substr(0, MaxShown));
    if (text.size() > MaxShown)
        shown += "... (" + std::to_string(text.size()) + " characters)";
    return shown;
}

} // namespace

std::string WriteScenarioDoc(const TScenarioDoc& doc)
{
    TOrderedJson root;
    root["format"] = ScenarioDocFormat;
    // A file without paths stays one that a program reading version 1 can open.
    root["version"] =
        doc.Params.Paths.Empty() && !doc.Posterior && doc.Observations.empty() ? std::int64_t{1} : ScenarioDocVersion;
    root["name"] = doc.Name;
    root["note"] = doc.Note;
    TOrderedJson parameters = TOrderedJson::object();
    for (const TParameterInfo& field : ScenarioParameters) {
        const TParamPath* path = doc.Params.Paths.Find(field.Member);
        if (!path) {
            parameters[field.Name] = doc.Params.*field.Member;
            continue;
        }
        // Every knot is written with month, value and shape, although the reader takes shape as
        // optional.
        TOrderedJson knots = TOrderedJson::array();
        for (const TPathKnot& knot : path->Knots)
            knots.push_back(
                {{"month", KnotMonthText(knot.Month)}, {"value", knot.Value}, {"shape", PathShapeName(knot.Shape)}});
        parameters[field.Name] = {{"path", {{"knots", knots}}}};
    }
    root["parameters"] = parameters;
    TOrderedJson period = TOrderedJson::object();
    // start is written only when the document has one, mirroring the reader.
    if (doc.HasStart())
        period["start"] = {{"month", *doc.StartMonth}, {"year", *doc.StartYear}};
    period["end"] = {{"month", doc.EndMonth}, {"year", doc.EndYear}};
    root["period"] = period;
    root["comparedPreset"] = PresetKey(doc.ComparedPreset);
    TOrderedJson ranges = TOrderedJson::object();
    // Only the parameters that have a range are written, each under ScenarioParameters[i].Name;
    // this is the reverse of ParameterIndex in ReadDocument.
    for (std::size_t i = 0; i < doc.Ranges.size(); ++i) {
        if (!doc.Ranges[i])
            continue;
        const TParamRange& range = *doc.Ranges[i];
        TOrderedJson entry;
        entry["distribution"] = range.Kind == TDistributionKind::Triangular ? "triangular" : "uniform";
        entry["low"] = range.Low;
        entry["high"] = range.High;
        if (range.Kind == TDistributionKind::Triangular)
            entry["mode"] = range.Mode;
        ranges[ScenarioParameters[i].Name] = entry;
    }
    // An empty ranges object is left out of the file.
    if (!ranges.empty())
        root["ranges"] = ranges;
    if (const TScenarioPosterior* posterior = doc.Posterior ? &*doc.Posterior : nullptr) {
        TOrderedJson entry;
        entry["method"] = posterior->Method;
        entry["parameters"] = posterior->Names;
        TOrderedJson draws = TOrderedJson::array();
        for (const std::vector<double>& row : posterior->Draws)
            draws.push_back(row);
        entry["draws"] = draws;
        entry["weights"] = posterior->Weights;
        entry["seed"] = posterior->Seed;
        if (!posterior->DataSha256.empty())
            entry["dataSha256"] = posterior->DataSha256;
        // The three sizes and modelRuns are always written; logMarginalLikelihood only when it has
        // a value.
        TOrderedJson diagnostics;
        diagnostics["effectiveSampleSize"] = posterior->EffectiveSampleSize;
        diagnostics["maxWeight"] = posterior->MaxWeight;
        diagnostics["expectedUnique"] = posterior->ExpectedUnique;
        if (posterior->LogMarginalLikelihood)
            diagnostics["logMarginalLikelihood"] = *posterior->LogMarginalLikelihood;
        diagnostics["modelRuns"] = posterior->ModelRuns;
        entry["diagnostics"] = diagnostics;
        root["posterior"] = entry;
    }
    if (!doc.Observations.empty()) {
        TOrderedJson sets = TOrderedJson::array();
        for (const TObservationSet& set : doc.Observations) {
            TOrderedJson entry;
            entry["file"] = set.FileName;
            if (!set.Path.empty())
                entry["path"] = set.Path;
            entry["sha256"] = set.Sha256;
            TOrderedJson rows = TOrderedJson::array();
            for (const TObservation& o : set.Observations) {
                TOrderedJson row;
                if (!o.Sheet.empty())
                    row["sheet"] = o.Sheet;
                // The reader refuses a row number below 1, so a row number of 0 or less is written
                // as 1.
                row["row"] = std::max(o.Row, 1);
                // The same nine cells, in the same column order, that ReadObservationSets reads
                // back through the importer.
                const std::array<std::string, ObservationColumnCount> cells = ObservationCells(o);
                row["cells"] = cells;
                rows.push_back(row);
            }
            entry["rows"] = rows;
            sets.push_back(entry);
        }
        root["observations"] = sets;
    }
    if (doc.HealthEconomics) {
        TOrderedJson economics = TOrderedJson::object();
        for (const THealthEconomicsKey& key : HealthEconomicsKeys) {
            if (key.Inner)
                economics[key.Key][key.Inner] = (*doc.HealthEconomics).*key.Member;
            else
                economics[key.Key] = (*doc.HealthEconomics).*key.Member;
        }
        // steps is written apart from the table, after wtpGrid's from and to.
        economics["wtpGrid"]["steps"] = doc.HealthEconomics->WtpSteps;
        root["healthEconomics"] = economics;
    }
    // Doubles are written in a form that reads back as the same double; text
    // that is not UTF-8 (which no window produces) is written with U+FFFD.
    return root.dump(2, ' ', false, TOrderedJson::error_handler_t::replace) + '\n';
}

TScenarioDocReading ReadScenarioDoc(std::string_view bytes)
{
    // Size comes first, so an oversized input is refused without being scanned. UTF-16 is tested
    // before zero bytes because UTF-16 text holds zero bytes and would otherwise get the vaguer
    // message.
    if (bytes.size() > MaxScenarioDocBytes)
        return TScenarioDocError{"", "is " + std::to_string(bytes.size()) +
                                         " bytes long; a scenario file holds at most " +
                                         std::to_string(MaxScenarioDocBytes)};
    if (bytes.empty())
        return TScenarioDocError{"", "is empty"};
    if (const char* order = Utf16Order(bytes))
        return TScenarioDocError{"", std::string("is UTF-16 text (") + order + "); scenario files are UTF-8"};
    if (bytes.find('\0') != std::string_view::npos)
        return TScenarioDocError{"",
                                 "holds binary data (a zero byte at offset " + std::to_string(bytes.find('\0')) + ")"};
    TStructureGuard guard;
    try {
        // allow_exceptions is true, so faults arrive as exceptions; ignore_comments is false, so a
        // comment is a syntax error.
        const TJson root = TJson::parse(bytes.begin(), bytes.end(), std::ref(guard), true, false);
        return ReadDocument(root);
    } catch (const TRefusal& refusal) {
        return refusal.Error;
    } catch (const TJson::parse_error& error) {
        // The parser counts error.byte from 1, so it is lowered by one to a 0-based offset for
        // Position.
        return TScenarioDocError{guard.Path(), "is not valid JSON at " +
                                                   Position(bytes, error.byte > 0 ? error.byte - 1 : 0) + ": " +
                                                   Explanation(error.what())};
    } catch (const TJson::out_of_range& error) {
        // The only range error of the parser: a number past the largest double.
        if (error.id == 406)
            return TScenarioDocError{guard.Path(),
                                     "holds a number too large for the model: " + CutNumber(QuotedPart(error.what()))};
        return TScenarioDocError{guard.Path(), "cannot be read: " + Explanation(error.what())};
    } catch (const TJson::exception& error) {
        return TScenarioDocError{guard.Path(), "cannot be read: " + Explanation(error.what())};
    }
}

TScenarioDocReading LoadScenarioDoc(const std::filesystem::path& path)
{
    if (const std::optional<std::string> problem = NotRegularFileProblem(path))
        return TScenarioDocError{"", *problem};
    // errno is cleared first so a value left by an earlier call is not reported. ENOENT and EIO
    // stand in when the stream failed without setting errno.
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return TScenarioDocError{"", std::string("cannot be opened: ") + std::strerror(errno ? errno : ENOENT)};
    // One byte more than a scenario may hold tells an oversized file without reading it all.
    std::string bytes(MaxScenarioDocBytes + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (file.bad())
        return TScenarioDocError{"", std::string("cannot be read: ") + std::strerror(errno ? errno : EIO)};
    // gcount is the number of bytes actually read; the resize drops the unused zeros.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > MaxScenarioDocBytes)
        return TScenarioDocError{"", "is larger than " + std::to_string(MaxScenarioDocBytes) +
                                         " bytes, more than a scenario file holds"};
    return ReadScenarioDoc(bytes);
}

std::string KnotMonthText(std::int32_t calendarMonth)
{
    const std::int32_t year = CalendarYearOf(calendarMonth);
    const std::int32_t month = CalendarMonthOf(calendarMonth);
    std::string text = std::to_string(year);
    // The year is padded to four digits: year 987, month 3 gives "0987-03".
    text.insert(0, text.size() < 4 ? 4 - text.size() : 0, '0');
    return text + (month < 10 ? "-0" : "-") + std::to_string(month);
}

std::string ScenarioDocMessage(std::string_view fileName, const TScenarioDocError& error)
{
    // Example: Scenario file "a.json", key "period.end": gives a period of ... . With no key it
    // reads: Scenario file "a.json" is empty.
    std::string message = "Scenario file \"" + std::string(fileName) + "\"";
    if (!error.Key.empty())
        message += ", key \"" + error.Key + "\":";
    message += ' ' + error.Problem + '.';
    return message;
}

std::string OutOfDomainWarning(std::string_view fileName, const TScenarioParams& params)
{
    const std::string outside = OutOfDomainList(params);
    if (outside.empty())
        return {};
    return "Scenario file \"" + std::string(fileName) + "\" has values outside what the model can take: " + outside +
           ". The scenario runs with them as they are.";
}

std::int64_t ScenarioDocMonthCount(std::int32_t startMonth, std::int32_t startYear, std::int32_t endMonth,
                                   std::int32_t endYear)
{
    // Both ends count: 2020-07 to 2021-06 gives 1 * 12 + 6 - 7 + 1 = 12 months.
    return (static_cast<std::int64_t>(endYear) - startYear) * 12 + endMonth - startMonth + 1;
}

std::optional<TScenarioDocError> CheckScenarioDocPeriod(const TScenarioDoc& doc, std::int32_t startMonth,
                                                        std::int32_t startYear)
{
    // The document's own start takes the place of the arguments when it has one.
    if (doc.HasStart()) {
        startMonth = *doc.StartMonth;
        startYear = *doc.StartYear;
    }
    const auto outside = [](std::int32_t year) { return year < MinPeriodYear || year > MaxPeriodYear; };
    const std::string years =
        " must be from " + std::to_string(MinPeriodYear) + " to " + std::to_string(MaxPeriodYear) + ", not ";
    if (outside(startYear))
        return TScenarioDocError{"period.start.year", years + std::to_string(startYear)};
    if (outside(doc.EndYear))
        return TScenarioDocError{"period.end.year", years + std::to_string(doc.EndYear)};
    const std::int64_t months = ScenarioDocMonthCount(startMonth, startYear, doc.EndMonth, doc.EndYear);
    // Both bounds are inclusive.
    if (months >= MinMonthCount && months <= MaxMonthCount)
        return std::nullopt;
    return TScenarioDocError{"period.end", "gives a period of " + std::to_string(months) + " months from " +
                                               std::to_string(startYear) + '-' + (startMonth < 10 ? "0" : "") +
                                               std::to_string(startMonth) +
                                               "; the forecast period is from 2 months to 50 years"};
}

std::optional<TPreset> ComparedPresetFromKey(std::string_view key)
{
    const std::optional<TPreset> preset = PresetFromKey(key);
    // An unknown key comes back from PresetFromKey empty and is returned as it is; only
    // UserDefined is turned into nullopt here.
    if (preset == TPreset::UserDefined)
        return std::nullopt;
    return preset;
}
