// Scenario files: what is written reads back to exactly the same values, and
// every kind of bad file is refused with the key that is wrong.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <future>
#include <unistd.h>
#include <filesystem>
#include <sys/stat.h>
#include <limits>
#include <string>

#include "model/parameters.h"
#include "scenario/scenariodoc.h"
#include "support/tempdir.h"
#include "support/path_refusals.h"

namespace {

// A scenario with values that only survive a round trip at full precision.
TScenarioDoc SampleDoc()
{
    // Builds a document whose every value has to survive writing and reading: the name needs
    // escapes for quotes, a line break and a backslash, the note is Cyrillic UTF-8, and the
    // numbers below have no short decimal form.
    TScenarioDoc doc;
    doc.Name = "ARV to 50 % \xE2\x80\x94 \"quoted\"\n\\"; // UTF-8 dash, quotes, a line break, a backslash
    doc.Note = "Проверка: UTF-8 text";
    // Each parameter in ScenarioParameters gets its own value: 0.1, then 0.1 × 3.7 + 1/3 ≈ 0.7033,
    // then about 2.936, and so on; none has an exact binary form, so a writer that rounds them
    // would fail the comparison.
    double value = 0.1;
    for (const TParameterInfo& field : ScenarioParameters) {
        // Member is a pointer to a member of the parameter set, so this writes the field the table
        // entry describes.
        doc.Params.*field.Member = value;
        value = value * 3.7 + 1.0 / 3.0;
    }
    // These overwrite a few fields with edge values: a negative number, zero, the smallest
    // denormal, 1e300 near the top of the double range, and negative zero, whose sign the tests
    // check with signbit.
    doc.Params.PopulationGrowth = -0.7;
    doc.Params.Multiplier = 0.0;
    doc.Params.PreventionBudget = std::numeric_limits<double>::denorm_min();
    doc.Params.TaxRate = 1e300;
    doc.Params.IduGrowth = -0.0;
    // The period runs from November 2026 to March 2040; with both ends set, the start is written
    // too.
    doc.StartMonth = 11;
    doc.StartYear = 2026;
    doc.EndMonth = 3;
    doc.EndYear = 2040;
    doc.ComparedPreset = TPreset::Pessimistic;
    // Ranges are indexed by parameter position; index 1 is ArvCoverage, as the hand-written file
    // shows, and gets a triangular range with 1/3 among its numbers, while index 16 gets a uniform
    // range from -1.5 to 2.25.
    doc.Ranges[1] = TriangularRange(1, 0.0, 1.0 / 3.0, 60.0);
    doc.Ranges[16] = UniformRange(16, -1.5, 2.25);
    // The cost-effectiveness settings also carry a value with no short decimal, 0.1/3, and a whole
    // number of grid steps.
    THealthEconomicsSettings economics;
    economics.CostDiscountRate = 0.035;
    economics.HealthDiscountRate = 0.1 / 3;
    economics.LifeExpectancyIdu = 27.5;
    economics.DisabilityTreated = 0.05;
    economics.Wtp = 123456.75;
    economics.WtpTo = 2e6;
    economics.WtpSteps = 7;
    doc.HealthEconomics = economics;
    return doc;
}

// ReadScenarioDoc gives either a document or an error; on an error the test records the formatted
// message and goes on with an empty document, so the comparison that follows fails instead of
// std::get throwing.
TScenarioDoc ReadBack(const std::string& text)
{
    const TScenarioDocReading reading = ReadScenarioDoc(text);
    if (const auto* error = std::get_if<TScenarioDocError>(&reading)) {
        ADD_FAILURE() << ScenarioDocMessage("sample.vsc", *error);
        return {};
    }
    // On success the document is taken out of the reading.
    return std::get<TScenarioDoc>(reading);
}

// A valid file with a piece of text replaced, for the refusal table.
std::string Valid()
{
    // A version 1 file with every parameter, a start and end, a compared preset and one range; its
    // parameters are those of PresetParams(TPreset::UserDefined). The tables edit it by exact
    // text, so its spacing and key order are what the edits look for.
    return R"({
  "format": "velmora-scenario",
  "version": 1,
  "name": "n",
  "note": "",
  "parameters": {"PreventionBudget": 0, "ArvCoverage": 0, "CareCoverage": 100, "ArvMonthlyCost": 9,
    "CareMonthlyCost": 7.5, "MinPublicSpending": 10, "TaxRate": 47.2, "PublicInvestmentShare": 8.1,
    "PrivateSavingsShare": 32.3, "LabourForceShare": 49.6, "Multiplier": 4, "PopulationGrowth": -0.7,
    "InterestRate": 1.12, "TransmissionIdu": 4, "TransmissionNonIdu": 0.3, "TransmissionIduToNonIdu": 0.3,
    "IduGrowth": 5},
  "period": {"start": {"month": 11, "year": 2026}, "end": {"month": 12, "year": 2036}},
  "comparedPreset": "optimistic",
  "ranges": {"ArvCoverage": {"distribution": "uniform", "low": 0, "high": 60}}
})";
}

// Replaces only the first occurrence of from; when from is missing the failure is recorded and the
// valid text comes back unchanged, so a mistyped edit cannot go unnoticed.
std::string Replaced(const std::string& from, const std::string& to)
{
    std::string text = Valid();
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A path of one knot, written where a parameter's number would be; a version 1 file must refuse
// it.
std::string TaxPath() { return R"({"path": {"knots": [{"month": "2026-11", "value": 47.2}]}})"; }

// The valid file as version 2 with TaxRate given as pathJson.
std::string PathFile(const std::string& pathJson)
{
    // The path goes in place of TaxRate's number and the version becomes 2; "\"version\": 1" is 12
    // characters, the length given to replace.
    std::string text = Replaced("\"TaxRate\": 47.2", "\"TaxRate\": " + pathJson);
    return text.replace(text.find("\"version\": 1"), 12, "\"version\": 2");
}

// The valid file as version 2 with a posterior given as posteriorJson.
std::string PosteriorFile(const std::string& posteriorJson)
{
    // The posterior key goes just before ranges, in the same version 2 file.
    std::string text = Replaced("\"ranges\": {", "\"posterior\": " + posteriorJson + ",\n  \"ranges\": {");
    return text.replace(text.find("\"version\": 1"), 12, "\"version\": 2");
}

// A posterior of two parameters, two draws of two numbers each and weights 0.25 and 0.75; the
// refusal cases change one piece of it, the first occurrence of replace, to with.
std::string TwoDraws(const std::string& replace = {}, const std::string& with = {})
{
    std::string text = R"({"method": "imis", "parameters": ["TransmissionIdu", "Multiplier"],
        "draws": [[60.5, 4], [61.25, 3.5]], "weights": [0.25, 0.75], "seed": 7})";
    if (!replace.empty())
        text.replace(text.find(replace), replace.size(), with);
    return text;
}

// The valid file as version 2 with an observations list given as observationsJson.
std::string ObservationsFile(const std::string& observationsJson)
{
    // As PosteriorFile, but for the list of observation sources.
    std::string text = Replaced("\"ranges\": {", "\"observations\": " + observationsJson + ",\n  \"ranges\": {");
    return text.replace(text.find("\"version\": 1"), 12, "\"version\": 2");
}

// 64 characters, the length of a SHA-256 digest in hexadecimal; 'b' is a hexadecimal digit, so
// this hash passes the check that "XYZ" fails.
const std::string Sha = std::string(64, 'b');

// One source file with two rows of nine cells. As the hand-written reading shows, cell 1 is the
// period, cells 2 and 3 a start and end, cell 4 the group, cell 5 the indicator and cell 6 the
// value; the second row also names its sheet. Cells count from 1 in refusal keys, so "120" is
// cells.6.
std::string OneFile(const std::string& replace = {}, const std::string& with = {})
{
    std::string text = R"([{"file": "reg.csv", "sha256": ")" + Sha + R"(",
        "rows": [{"row": 2, "cells": ["2019", "", "", "idu", "registered", "120", "", "", ""]},
                 {"sheet": "S", "row": 3, "cells": ["", "2019-01", "2019-06", "total", "deaths", "<5", "", "", ""]}]}])";
    if (!replace.empty())
        text.replace(text.find(replace), replace.size(), with);
    return text;
}

} // namespace

// Observations travel in the file with their source's name, path and
// SHA-256: every kind of figure (a count, an upper bound, a missing one, one
// with a range, a quarter, a span of months, a source with a comma and
// quotes), with the sheet and row each was read from, reads back the same,
// and the file becomes version 2; a hand-written list gives its values.
TEST(ScenarioDoc, ObservationsReadBackWithTheirSource)
{
    // Two observation sets: four observations of every kind from one workbook, with a year, a
    // quarter, a span of ten months and a single month, and one from a CSV without sheets.
    TScenarioDoc doc = SampleDoc();
    // Every observation starts with the workbook's file name; the second set's one is renamed
    // after it is built.
    const auto observation = [](TObservedPeriod period, TObservedGroup group, TObservedIndicator indicator,
                                TObservedKind kind, double value, const char* sheet, int row) {
        TObservation o;
        o.Period = period;
        o.Group = group;
        o.Indicator = indicator;
        o.Kind = kind;
        o.Value = value;
        o.File = "регистр.xlsx";
        o.Sheet = sheet;
        o.Row = row;
        return o;
    };
    TObservationSet set;
    set.FileName = "регистр.xlsx";
    set.Path = "/data/планы/регистр.xlsx";
    set.Sha256 = Sha;
    set.Observations = {
        observation({CalendarMonth(2019, 1), CalendarMonth(2019, 12)}, TObservedGroup::Idu,
                    TObservedIndicator::Registered, TObservedKind::Number, 1234.5, "2019", 2),
        observation({CalendarMonth(2019, 7), CalendarMonth(2019, 9)}, TObservedGroup::NonIdu,
                    TObservedIndicator::Deaths, TObservedKind::UpperBound, 100, "2019", 3),
        observation({CalendarMonth(2020, 2), CalendarMonth(2020, 11)}, TObservedGroup::Total, TObservedIndicator::OnArt,
                    TObservedKind::Missing, 0, "", 4),
        observation({CalendarMonth(2020, 12), CalendarMonth(2020, 12)}, TObservedGroup::Total,
                    TObservedIndicator::Plhiv, TObservedKind::Number, 0.1 + 0.2, "Оценки", 17),
    };
    // The last observation gets a range and a source with a comma and quotes, and its value 0.1 +
    // 0.2 is not 0.3 in binary, so only a full-precision write reads back equal.
    set.Observations[3].Low = 0.25;
    set.Observations[3].High = 1e6;
    set.Observations[3].Source = "UNAIDS, \"estimates\"";
    TObservationSet second;
    second.FileName = "deaths.csv";
    second.Sha256 = std::string(64, '0');
    second.Observations = {observation({CalendarMonth(2021, 1), CalendarMonth(2021, 12)}, TObservedGroup::Total,
                                       TObservedIndicator::Deaths, TObservedKind::Number, 7, "", 2)};
    second.Observations[0].File = "deaths.csv";
    doc.Observations = {set, second};
    // Observations make the file version 2; writing what was read and reading it again must also
    // give the document.
    const std::string text = WriteScenarioDoc(doc);
    EXPECT_NE(text.find("\"version\": 2"), std::string::npos);
    EXPECT_EQ(ReadBack(text), doc);
    EXPECT_EQ(ReadBack(WriteScenarioDoc(ReadBack(text))), doc);

    // A hand-written list: the source's path is left out and reads as empty, each observation
    // takes the set's file name, a bare year fills January to December, a start and end fill their
    // span, and "<5" becomes an upper bound.
    const TScenarioDoc hand = ReadBack(ObservationsFile(OneFile()));
    ASSERT_EQ(hand.Observations.size(), 1u);
    const TObservationSet& read = hand.Observations[0];
    EXPECT_EQ(read.FileName, "reg.csv");
    EXPECT_EQ(read.Path, "");
    ASSERT_EQ(read.Observations.size(), 2u);
    EXPECT_EQ(read.Observations[0].Period, (TObservedPeriod{CalendarMonth(2019, 1), CalendarMonth(2019, 12)}));
    EXPECT_EQ(read.Observations[0].Value, 120);
    EXPECT_EQ(read.Observations[0].File, "reg.csv");
    EXPECT_EQ(read.Observations[0].Row, 2);
    EXPECT_EQ(read.Observations[1].Period, (TObservedPeriod{CalendarMonth(2019, 1), CalendarMonth(2019, 6)}));
    EXPECT_EQ(read.Observations[1].Kind, TObservedKind::UpperBound);
    EXPECT_EQ(read.Observations[1].Sheet, "S");
    EXPECT_EQ(read.Observations[1].Row, 3);
}

// A posterior travels in the file: the draws, their weights, the seed, the
// data's hash and the diagnostics read back exactly, and the file becomes
// version 2; a hand-written one gives its values.
TEST(ScenarioDoc, PosteriorReadsBackToTheSameDraws)
{
    // A posterior with every field filled, the diagnostics included, which the hand-written file
    // below leaves out.
    TScenarioDoc doc = SampleDoc();
    TScenarioPosterior posterior;
    posterior.Method = "laplace";
    posterior.Names = {"TransmissionIdu", "TransmissionNonIdu"};
    // The draws hold a value needing seventeen significant digits, negative zero and 1e-300, each
    // of which must come back bit for bit.
    posterior.Draws = {{60.000000000000007, 0.1}, {-0.0, 1e-300}, {59.5, 0.3}};
    posterior.Weights = {1.0 / 3, 1.0 / 3, 1.0 / 3};
    // The seed 18446744073709551 is odd and larger than 2^53 = 9007199254740992, so a double
    // cannot hold it; it has to travel as a whole number.
    posterior.Seed = 18446744073709551ull;
    // Sixty-four 'a' characters form a hexadecimal hash of the right length.
    posterior.DataSha256 = std::string(64, 'a');
    posterior.EffectiveSampleSize = 3;
    posterior.MaxWeight = 1.0 / 3;
    posterior.ExpectedUnique = 2.5;
    posterior.LogMarginalLikelihood = -565.125;
    posterior.ModelRuns = 9;
    doc.Posterior = posterior;
    const std::string text = WriteScenarioDoc(doc);
    EXPECT_NE(text.find("\"version\": 2"), std::string::npos);
    const TScenarioDoc back = ReadBack(text);
    EXPECT_EQ(back, doc);
    // Negative zero equals zero under ==, so its sign is checked on its own.
    EXPECT_TRUE(std::signbit(back.Posterior->Draws[1][0]));
    // Writing what was read gives back the same text, character for character.
    EXPECT_EQ(WriteScenarioDoc(back), text);

    // The hand-written posterior has no diagnostics, so the log marginal likelihood stays empty.
    const TScenarioDoc hand = ReadBack(PosteriorFile(TwoDraws()));
    ASSERT_TRUE(hand.Posterior);
    EXPECT_EQ(hand.Posterior->Names, (std::vector<std::string>{"TransmissionIdu", "Multiplier"}));
    EXPECT_EQ(hand.Posterior->Draws, (std::vector<std::vector<double>>{{60.5, 4}, {61.25, 3.5}}));
    EXPECT_EQ(hand.Posterior->Weights, (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(hand.Posterior->Seed, 7u);
    EXPECT_FALSE(hand.Posterior->LogMarginalLikelihood);
}

TEST(ScenarioDoc, WrittenFileReadsBackToTheSameValues)
{
    const TScenarioDoc doc = SampleDoc();
    // Every value SampleDoc sets, the extreme numbers included, must read back equal.
    const TScenarioDoc back = ReadBack(WriteScenarioDoc(doc));
    EXPECT_EQ(back, doc);
    // Equal doubles do not tell -0 from 0; the sign must survive too.
    EXPECT_TRUE(std::signbit(back.Params.IduGrowth));
    // Writing what was read gives the same text again.
    EXPECT_EQ(WriteScenarioDoc(back), WriteScenarioDoc(doc));
}

// A start, ranges and cost-effectiveness settings that are absent leave their keys out of the
// file, and reading gives them back as absent; the end of the period stays.
TEST(ScenarioDoc, WithoutStartOrRanges)
{
    TScenarioDoc doc = SampleDoc();
    doc.StartMonth.reset();
    doc.StartYear.reset();
    doc.Ranges = {};
    doc.HealthEconomics.reset();
    const std::string text = WriteScenarioDoc(doc);
    // Absence is checked by the key's text, so none of the three keys may appear anywhere in the
    // file.
    EXPECT_EQ(text.find("\"start\""), std::string::npos);
    EXPECT_EQ(text.find("\"ranges\""), std::string::npos);
    EXPECT_EQ(text.find("\"healthEconomics\""), std::string::npos);
    EXPECT_EQ(ReadBack(text), doc);
}

TEST(ScenarioDoc, HandWrittenFileGivesItsValues)
{
    const TScenarioDoc doc = ReadBack(Valid());
    // The parameters of the hand-written file equal the user-defined preset.
    EXPECT_EQ(doc.Params, PresetParams(TPreset::UserDefined));
    EXPECT_EQ(doc.StartMonth, 11);
    EXPECT_EQ(doc.EndYear, 2036);
    EXPECT_EQ(doc.ComparedPreset, TPreset::Optimistic);
    ASSERT_TRUE(doc.Ranges[1]);
    EXPECT_EQ(*doc.Ranges[1], UniformRange(1, 0, 60));
    // Only ArvCoverage's range is given, so every other index has none.
    for (std::size_t i = 0; i < doc.Ranges.size(); ++i)
        EXPECT_EQ(doc.Ranges[i].has_value(), i == 1) << i;
}

// Without name and note the name reads as empty, and without comparedPreset the baseline is
// compared.
TEST(ScenarioDoc, OptionalKeysTakeTheirDefaults)
{
    std::string text = Replaced("\"name\": \"n\",\n  \"note\": \"\",\n", "");
    // "\"comparedPreset\": \"optimistic\"," is 31 characters: 16 for the quoted key, a colon and a
    // blank, 12 for the quoted value and the comma.
    text.replace(text.find("\"comparedPreset\": \"optimistic\","), 31, "");
    const TScenarioDoc doc = ReadBack(text);
    EXPECT_EQ(doc.Name, "");
    EXPECT_EQ(doc.ComparedPreset, TPreset::Baseline);
}

// One refusal: a description that also names the test, the file text, the key the error must carry
// and a piece of its problem text.
struct TRefusalCase {
    const char* What;
    std::string Text;
    const char* Key;     // the key the message must name ("" for the file as a whole)
    const char* Problem; // a piece of the message
};

class ScenarioDocRefusal : public testing::TestWithParam<TRefusalCase> { };

// Each case must be refused; the key must match exactly while the problem need only contain the
// given piece, and the message for a path must quote the path and, when there is a key, the key.
TEST_P(ScenarioDocRefusal, NamesTheKeyAndGivesNothing)
{
    const TRefusalCase& c = GetParam();
    const TScenarioDocReading reading = ReadScenarioDoc(c.Text);
    const auto* error = std::get_if<TScenarioDocError>(&reading);
    ASSERT_NE(error, nullptr) << c.What << ": accepted";
    EXPECT_EQ(error->Key, c.Key) << c.What << ": " << error->Problem;
    EXPECT_NE(error->Problem.find(c.Problem), std::string::npos) << c.What << ": " << error->Problem;
    const std::string message = ScenarioDocMessage("/tmp/x.vsc", *error);
    EXPECT_NE(message.find("\"/tmp/x.vsc\""), std::string::npos) << message;
    // An empty Key means the whole file was refused, and then no key is looked for in the message.
    if (*c.Key) {
        EXPECT_NE(message.find(std::string("\"") + c.Key + "\""), std::string::npos) << message;
    }
}

// ASCII text as UTF-16, without a byte order mark.
std::string Utf16(const std::string& ascii, bool bigEndian)
{
    std::string text;
    for (const char c : ascii)
        text += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return text;
}

// The empty note becomes depth opening brackets followed by depth closing ones, an array nested
// depth deep; the +8 skips "\"note\": ", whose quoted key, colon and blank are 8 characters.
std::string Nested(int depth)
{
    std::string text = Replaced("\"note\": \"\"", "\"note\": ");
    const std::size_t at = text.find("\"note\": ") + 8;
    return text.insert(at, std::string(depth, '[') + std::string(depth, ']'));
}

// Keys are dotted paths with list items counted from 1, as in
// parameters.TaxRate.path.knots.1.month. A number too large for a double is quoted as written, and
// a long one is cut and followed by its length, 401 characters for a 1 and 400 zeros. In
// "parameters an array" the second offset comes from Valid(), which the inserted '[' shifts by
// one, so it lands on the closing brace and turns it into "}]". The periods start in November
// 2026, so an end in 2077 gives too many months.
INSTANTIATE_TEST_SUITE_P(
    Table, ScenarioDocRefusal,
    testing::Values(
        TRefusalCase{"unknown top key", Replaced("\"note\": \"\"", "\"note\": \"\", \"colour\": 1"), "colour",
                     "not a key"},
        TRefusalCase{"unknown parameter", Replaced("\"IduGrowth\": 5", "\"IduGrowth\": 5, \"Growth\": 1"),
                     "parameters.Growth", "not a parameter"},
        TRefusalCase{"missing parameter", Replaced("\"TaxRate\": 47.2, ", ""), "parameters.TaxRate", "missing"},
        TRefusalCase{"parameter as text", Replaced("\"TaxRate\": 47.2", "\"TaxRate\": \"47.2\""), "parameters.TaxRate",
                     "expected a number, not a string"},
        TRefusalCase{"parameter null", Replaced("\"TaxRate\": 47.2", "\"TaxRate\": null"), "parameters.TaxRate",
                     "expected a number"},
        TRefusalCase{"parameter overflowing", Replaced("\"TaxRate\": 47.2", "\"TaxRate\": 1e400"), "parameters.TaxRate",
                     "a number too large for the model: 1e400"},
        TRefusalCase{"parameter overflowing below", Replaced("\"Multiplier\": 4", "\"Multiplier\": -1e309"),
                     "parameters.Multiplier", "a number too large for the model: -1e309"},
        TRefusalCase{"range end overflowing", Replaced("\"high\": 60", "\"high\": 1" + std::string(400, '0')),
                     "ranges.ArvCoverage.high",
                     "a number too large for the model: 1000000000000000000000000000000000000000... (401 characters)"},
        TRefusalCase{"parameter as NaN literal", Replaced("\"TaxRate\": 47.2", "\"TaxRate\": NaN"),
                     "parameters.TaxRate", "not valid JSON"},
        TRefusalCase{"missing parameters", Replaced("\"parameters\"", "\"parameterz\""), "parameterz", "not a key"},
        TRefusalCase{"parameters an array",
                     Replaced("\"parameters\": {", "\"parameters\": [{")
                         .replace(Valid().find("\"IduGrowth\": 5}") + 15, 1, "}]"),
                     "parameters", "expected an object, not an array"},
        TRefusalCase{"newer version", Replaced("\"version\": 1", "\"version\": 3"), "version", "newer"},
        TRefusalCase{"newer version with new keys", Replaced("\"version\": 1,", "\"version\": 7, \"scenery\": {},"),
                     "version", "newer"},
        TRefusalCase{"huge version", Replaced("\"version\": 1", "\"version\": 18446744073709551615"), "version",
                     "newer"},
        TRefusalCase{"version zero", Replaced("\"version\": 1", "\"version\": 0"), "version", "from 1 to 2"},
        TRefusalCase{"version as a fraction", Replaced("\"version\": 1", "\"version\": 1.0"), "version",
                     "whole number"},
        TRefusalCase{"other format", Replaced("velmora-scenario", "velmora-results"), "format", "must be"},
        TRefusalCase{"no format", Replaced("\"format\": \"velmora-scenario\",", ""), "format", "missing"},
        TRefusalCase{"month 13", Replaced("\"month\": 12", "\"month\": 13"), "period.end.month", "from 1 to 12"},
        TRefusalCase{"month as fraction", Replaced("\"month\": 12", "\"month\": 12.5"), "period.end.month",
                     "whole number"},
        TRefusalCase{"missing end", Replaced(", \"end\": {\"month\": 12, \"year\": 2036}", ""), "period.end",
                     "missing"},
        TRefusalCase{"period too long", Replaced("\"year\": 2036", "\"year\": 2077"), "period.end", "months"},
        TRefusalCase{"period of one month", Replaced("\"month\": 12, \"year\": 2036", "\"month\": 11, \"year\": 2026"),
                     "period.end", "1 months"},
        TRefusalCase{"end before start", Replaced("\"year\": 2036", "\"year\": 2020"), "period.end", "months"},
        TRefusalCase{"unknown preset", Replaced("\"optimistic\"", "\"user\""), "comparedPreset", "must be"},
        TRefusalCase{"range of no parameter", Replaced("\"ArvCoverage\": {\"d", "\"Arv\": {\"d"), "ranges.Arv",
                     "not a parameter"},
        TRefusalCase{"range distribution", Replaced("\"uniform\"", "\"normal\""), "ranges.ArvCoverage.distribution",
                     "must be"},
        TRefusalCase{"range upside down", Replaced("\"low\": 0, \"high\": 60", "\"low\": 61, \"high\": 60"),
                     "ranges.ArvCoverage.high", "below"},
        TRefusalCase{"mode in a uniform range", Replaced("\"high\": 60", "\"high\": 60, \"mode\": 3"),
                     "ranges.ArvCoverage.mode", "not a key"},
        TRefusalCase{"triangular without mode", Replaced("\"uniform\"", "\"triangular\""), "ranges.ArvCoverage.mode",
                     "missing"},
        TRefusalCase{"mode outside the range",
                     Replaced("\"uniform\", \"low\": 0, \"high\": 60", "\"triangular\", \"low\": 0, \"high\": 60, "
                                                                       "\"mode\": 70"),
                     "ranges.ArvCoverage.mode", "must lie"},
        TRefusalCase{"a path in a version 1 file", Replaced("\"TaxRate\": 47.2", "\"TaxRate\": " + TaxPath()),
                     "parameters.TaxRate", "version 1 cannot hold"},
        TRefusalCase{"a key beside the path",
                     PathFile("{\"path\": {\"knots\": [{\"month\": \"2026-11\", \"value\": 1}]}, \"value\": 2}"),
                     "parameters.TaxRate.value", "not a key"},
        TRefusalCase{"a path without knots", PathFile("{\"path\": {}}"), "parameters.TaxRate.path.knots", "missing"},
        TRefusalCase{"no knots", PathFile("{\"path\": {\"knots\": []}}"), "parameters.TaxRate.path.knots", "no knots"},
        TRefusalCase{"knots an object", PathFile("{\"path\": {\"knots\": {}}}"), "parameters.TaxRate.path.knots",
                     "expected an array"},
        TRefusalCase{"an unknown key of a knot",
                     PathFile("{\"path\": {\"knots\": [{\"month\": \"2026-11\", \"value\": 1, \"slope\": 2}]}}"),
                     "parameters.TaxRate.path.knots.1.slope", "not a key"},
        TRefusalCase{"a knot without value", PathFile("{\"path\": {\"knots\": [{\"month\": \"2026-11\"}]}}"),
                     "parameters.TaxRate.path.knots.1.value", "missing"},
        TRefusalCase{"a month as a number", PathFile("{\"path\": {\"knots\": [{\"month\": 202611, \"value\": 1}]}}"),
                     "parameters.TaxRate.path.knots.1.month", "expected a string"},
        TRefusalCase{"a month with a day",
                     PathFile("{\"path\": {\"knots\": [{\"month\": \"2026-11-01\", \"value\": 1}]}}"),
                     "parameters.TaxRate.path.knots.1.month", "YYYY-MM"},
        TRefusalCase{"a shape in capitals",
                     PathFile(
                         "{\"path\": {\"knots\": [{\"month\": \"2026-11\", \"value\": 1, \"shape\": \"Linear\"}]}}"),
                     "parameters.TaxRate.path.knots.1.shape", "must be"},
        TRefusalCase{"posterior in version 1", Replaced("\"ranges\": {", "\"posterior\": {}, \"ranges\": {"),
                     "posterior", "version 1"},
        TRefusalCase{"posterior of another method", PosteriorFile(TwoDraws("imis", "mcmc")), "posterior.method",
                     "must be"},
        TRefusalCase{"posterior of an unknown parameter", PosteriorFile(TwoDraws("Multiplier\"]", "Growth\"]")),
                     "posterior.parameters.2", "not a parameter"},
        TRefusalCase{"posterior naming a parameter twice",
                     PosteriorFile(TwoDraws("Multiplier\"]", "TransmissionIdu\"]")), "posterior.parameters.2", "twice"},
        TRefusalCase{"posterior draw too short", PosteriorFile(TwoDraws("[61.25, 3.5]", "[61.25]")),
                     "posterior.draws.2", "2 numbers"},
        TRefusalCase{"posterior draw not a number", PosteriorFile(TwoDraws("3.5]", "\"x\"]")), "posterior.draws.2.2",
                     "expected a number"},
        TRefusalCase{"posterior without weights", PosteriorFile(TwoDraws(", \"weights\": [0.25, 0.75]", "")),
                     "posterior.weights", "missing"},
        TRefusalCase{"posterior weights of other draws", PosteriorFile(TwoDraws("[0.25, 0.75]", "[1]")),
                     "posterior.weights", "2 numbers"},
        TRefusalCase{"posterior negative weight", PosteriorFile(TwoDraws("0.25,", "-0.25,")), "posterior.weights.1",
                     "below 0"},
        TRefusalCase{"posterior with no draws", PosteriorFile(TwoDraws("[[60.5, 4], [61.25, 3.5]]", "[]")),
                     "posterior.draws", "one or more"},
        TRefusalCase{"posterior hash not hex",
                     PosteriorFile(TwoDraws("\"seed\": 7", "\"seed\": 7, \"dataSha256\": \"xyz\"")),
                     "posterior.dataSha256", "hexadecimal"},
        TRefusalCase{"posterior unknown key", PosteriorFile(TwoDraws("\"seed\": 7", "\"seed\": 7, \"colour\": 1")),
                     "posterior.colour", "not a key"},
        TRefusalCase{"observations in version 1", Replaced("\"ranges\": {", "\"observations\": [], \"ranges\": {"),
                     "observations", "version 1"},
        TRefusalCase{"observations not a list", ObservationsFile("{}"), "observations", "list of one or more"},
        TRefusalCase{"observations empty", ObservationsFile("[]"), "observations", "list of one or more"},
        TRefusalCase{"observation file unknown key", ObservationsFile(OneFile("\"file\"", "\"colour\": 1, \"file\"")),
                     "observations.1.colour", "not a key"},
        TRefusalCase{"observation file without a name", ObservationsFile(OneFile("\"file\": \"reg.csv\", ", "")),
                     "observations.1.file", "missing"},
        TRefusalCase{"observation file named by nothing", ObservationsFile(OneFile("\"reg.csv\"", "\"\"")),
                     "observations.1.file", "empty"},
        TRefusalCase{"observation hash not hex", ObservationsFile(OneFile(Sha, "XYZ")), "observations.1.sha256",
                     "hexadecimal"},
        TRefusalCase{"observation hash missing", ObservationsFile(OneFile("\"sha256\": \"" + Sha + "\",", "")),
                     "observations.1.sha256", "missing"},
        TRefusalCase{"observation rows empty",
                     ObservationsFile(R"([{"file": "a.csv", "sha256": ")" + Sha + R"(", "rows": []}])"),
                     "observations.1.rows", "one or more"},
        TRefusalCase{"observation row unknown key", ObservationsFile(OneFile("\"row\": 2", "\"row\": 2, \"x\": 1")),
                     "observations.1.rows.1.x", "not a key"},
        TRefusalCase{"observation row number 0", ObservationsFile(OneFile("\"row\": 2", "\"row\": 0")),
                     "observations.1.rows.1.row", "must be from 1"},
        TRefusalCase{"observation row without its row", ObservationsFile(OneFile("\"row\": 3, ", "")),
                     "observations.1.rows.2.row", "missing"},
        TRefusalCase{"observation cells too few", ObservationsFile(OneFile("\"\", \"\", \"\"]}]}]", "\"\"]}]}]")),
                     "observations.1.rows.2.cells", "9 texts"},
        TRefusalCase{"observation cell a number", ObservationsFile(OneFile("\"120\"", "120")),
                     "observations.1.rows.1.cells.6", "expected a string"},
        TRefusalCase{"observation value not a number", ObservationsFile(OneFile("\"120\"", "\"many\"")),
                     "observations.1.rows.1.cells.6", "many"},
        TRefusalCase{"observation of an unknown group", ObservationsFile(OneFile("\"idu\"", "\"cats\"")),
                     "observations.1.rows.1.cells.4", "cats"},
        TRefusalCase{"observation twice",
                     ObservationsFile(OneFile("\"\", \"2019-01\", \"2019-06\", \"total\", \"deaths\"",
                                              "\"2019\", \"\", \"\", \"idu\", \"registered\"")),
                     "observations.1.rows.2.cells.6", "a second time"},
        TRefusalCase{"observation row of blanks",
                     ObservationsFile(OneFile("\"2019\", \"\", \"\", \"idu\", \"registered\", \"120\"",
                                              "\"\", \"\", \"\", \"\", \"\", \"\"")),
                     "observations.1.rows", "no observation"},
        TRefusalCase{"duplicate top key", Replaced("\"note\": \"\"", "\"note\": \"\", \"note\": \"x\""), "note",
                     "twice"},
        TRefusalCase{"duplicate parameter", Replaced("\"IduGrowth\": 5", "\"IduGrowth\": 5, \"IduGrowth\": 6"),
                     "parameters.IduGrowth", "twice"},
        TRefusalCase{"deeply nested", Nested(100000), "note", "deeper than"},
        TRefusalCase{"truncated", Valid().substr(0, Valid().find("\"TaxRate\"") + 9), "parameters.TaxRate",
                     "not valid JSON"},
        TRefusalCase{"binary", std::string("{\"format\":\0\x01\x02", 14), "", "binary"},
        TRefusalCase{"UTF-16 with a byte order mark", "\xFF\xFE" + Utf16(Valid(), false), "",
                     "is UTF-16 text (little-endian); scenario files are UTF-8"},
        TRefusalCase{"UTF-16 without one", Utf16(Valid(), false), "", "is UTF-16 text (little-endian)"},
        TRefusalCase{"UTF-16 big-endian", "\xFE\xFF" + Utf16(Valid(), true), "", "is UTF-16 text (big-endian)"},
        TRefusalCase{"not UTF-8", Replaced("\"name\": \"n\"", "\"name\": \"\xFF\xFE\""), "name", "UTF-8"},
        TRefusalCase{"empty", "", "", "empty"}, TRefusalCase{"only blanks", " \n\t ", "", "not valid JSON"},
        TRefusalCase{"an array", "[1, 2]", "", "expected an object"},
        TRefusalCase{"huge", std::string(MaxScenarioDocBytes + 1, ' '), "", "at most"},
        TRefusalCase{"trailing garbage", Valid() + " {}", "", "not valid JSON"}),
    [](const testing::TestParamInfo<TRefusalCase>& info) {
        // Test names take only letters, digits and underscores, so every other character of the
        // description becomes '_': "unknown top key" names unknown_top_key. The cast to unsigned
        // char keeps bytes above 127 within what isalnum accepts.
        std::string name;
        for (char c : std::string(info.param.What))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// When the document has no start, the start month and year given by the caller are used; an empty
// result means the period is accepted.
TEST(ScenarioDoc, PeriodWithoutStartIsCheckedAgainstTheRunner)
{
    TScenarioDoc doc;
    doc.EndMonth = 12;
    doc.EndYear = 2036;
    // From November 2026: 122 months.
    EXPECT_FALSE(CheckScenarioDocPeriod(doc, 11, 2026));
    // From November 1986: 602 months; from December 2036: one month.
    EXPECT_TRUE(CheckScenarioDocPeriod(doc, 11, 1986));
    // The refusal names the end of the period, though the start came from the caller.
    const auto error = CheckScenarioDocPeriod(doc, 12, 2036);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Key, "period.end");
}

// Years outside 1 to 9999 are refused under the key of the end at fault, start or end; year 1
// alone, January to December, gives 12 months and is accepted.
TEST(ScenarioDoc, PeriodYearsLieFromOneTo9999)
{
    // The years every entry point takes, whatever the months come to.
    const struct {
        std::int32_t StartYear, EndYear;
        const char* Key; // "" when the period is accepted
    } cases[] = {
        {0, 1, "period.start.year"},  {1, 1, ""}, {9999, 9999, ""}, {9995, 10005, "period.end.year"},
        {-5, 3, "period.start.year"},
    };
    for (const auto& c : cases) {
        TScenarioDoc doc;
        doc.EndMonth = 12;
        doc.EndYear = c.EndYear;
        const auto error = CheckScenarioDocPeriod(doc, 1, c.StartYear);
        // An accepted period must give no error at all, which compares as the empty key.
        EXPECT_EQ(error ? error->Key : "", c.Key) << c.StartYear << " to " << c.EndYear;
    }
}

// Each path is something that is not a readable regular file: a named pipe, a folder, a device
// that never ends, and a path that does not exist, whose problem carries the system's text for the
// missing file.
TEST(ScenarioDoc, OnlyRegularFilesAreOpened)
{
    TTempDir dir;
    // The pipe is made in the temporary folder, readable and writable by its owner only.
    ASSERT_EQ(::mkfifo((dir.Path() / "pipe.vsc").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path() / "folder.vsc");
    const struct {
        std::filesystem::path Path;
        const char* Problem;
    } cases[] = {
        {dir.Path() / "pipe.vsc", "is a named pipe (FIFO), not a regular file"}, // would block for ever
        {dir.Path() / "folder.vsc", "is a folder"},
        {"/dev/zero", "is a character device, not a regular file"}, // would never end
        {dir.Path() / "missing.vsc", "cannot be opened: No such file or directory"},
    };
    for (const auto& c : cases) {
        // A reader that opened the pipe would wait for a writer: one comes
        // after a few seconds, so that the test fails instead of hanging.
        auto pending = std::async(std::launch::async, [&c] { return LoadScenarioDoc(c.Path); });
        // Opening a FIFO for writing with O_NONBLOCK succeeds only while a reader has it open, so
        // after five seconds the test opens and closes it to end a reader's wait, reporting the
        // hang first.
        if (pending.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
            ADD_FAILURE() << c.Path << ": the reader waits on it";
            ::close(::open(c.Path.c_str(), O_WRONLY | O_NONBLOCK));
        }
        // get() waits for the reader; on the timeout path it returns once the pipe's writer has
        // come and gone.
        const TScenarioDocReading reading = pending.get();
        const auto* error = std::get_if<TScenarioDocError>(&reading);
        ASSERT_NE(error, nullptr) << c.Path;
        // Unlike the refusal table, the problem here must match in full.
        EXPECT_EQ(error->Problem, c.Problem) << c.Path;
    }
}

namespace {

// The valid file with a cost-effectiveness section whose text from is replaced by to.
std::string WithEconomics(const std::string& from = "", const std::string& to = "")
{
    // A cost-effectiveness section put just before comparedPreset; from, when given, is replaced
    // at its first occurrence inside the section only.
    std::string section = R"("healthEconomics": {"costDiscountRate": 0.03, "healthDiscountRate": 0.05,
    "lifeExpectancy": {"idu": 30, "other": 35}, "disabilityWeights": {"untreated": 0.274, "treated": 0.078},
    "wtp": 250000, "wtpGrid": {"from": 0, "to": 1000000, "steps": 11}},)";
    if (!from.empty()) {
        const std::size_t at = section.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        section.replace(at, from.size(), to);
    }
    return Replaced("\"comparedPreset\"", section + "\n  \"comparedPreset\"");
}

} // namespace

// The read values keep their decimals exactly, and a file without the section gives no settings.
TEST(ScenarioDoc, HealthEconomicsSection)
{
    const TScenarioDoc doc = ReadBack(WithEconomics());
    ASSERT_TRUE(doc.HealthEconomics);
    EXPECT_EQ(doc.HealthEconomics->HealthDiscountRate, 0.05);
    // lifeExpectancy.other fills LifeExpectancyOther, disabilityWeights.treated fills
    // DisabilityTreated and wtpGrid.steps fills WtpSteps.
    EXPECT_EQ(doc.HealthEconomics->LifeExpectancyOther, 35);
    EXPECT_EQ(doc.HealthEconomics->DisabilityTreated, 0.078);
    EXPECT_EQ(doc.HealthEconomics->Wtp, 250000);
    EXPECT_EQ(doc.HealthEconomics->WtpSteps, 11);
    EXPECT_FALSE(ReadBack(Valid()).HealthEconomics);
}

// A second instantiation of the same refusal test, for the cost-effectiveness section. A weight
// above 1 and an upside-down grid are refused under the section's own key rather than a field's.
// In "section an array" the offset taken from WithEconomics() points past "}}", but the inserted
// '[' shifts the text by one, so it lands on the brace closing the section, which becomes "}]".
INSTANTIATE_TEST_SUITE_P(
    HealthEconomics, ScenarioDocRefusal,
    testing::Values(TRefusalCase{"missing life expectancy", WithEconomics(", \"other\": 35", ""),
                                 "healthEconomics.lifeExpectancy.other", "missing"},
                    TRefusalCase{"unknown weight", WithEconomics("\"treated\"", "\"cured\": 0, \"treated\""),
                                 "healthEconomics.disabilityWeights.cured", "not a key"},
                    TRefusalCase{"weight above 1", WithEconomics("0.274", "1.5"), "healthEconomics",
                                 "disability weight"},
                    TRefusalCase{"rate as text", WithEconomics("0.05", "\"5 %\""), "healthEconomics.healthDiscountRate",
                                 "expected a number"},
                    TRefusalCase{"no steps", WithEconomics("\"steps\": 11", "\"steps\": 0"),
                                 "healthEconomics.wtpGrid.steps", "from 1 to 1000"},
                    TRefusalCase{"grid upside down", WithEconomics("\"from\": 0", "\"from\": 2000000"),
                                 "healthEconomics", "WTP grid"},
                    TRefusalCase{"section an array",
                                 WithEconomics("{\"costDiscountRate\"", "[{\"costDiscountRate\"")
                                     .replace(WithEconomics().find("\"steps\": 11}}") + 13, 1, "}]"),
                                 "healthEconomics", "expected an object"}));

// ---- Paths ----

TEST(ScenarioDoc, PathsReadBackToTheSameKnots)
{
    // Two parameters go on paths. TaxRate's knots use all three shapes and the values 0.1 + 0.2,
    // negative zero and 5e-324, the smallest denormal, reaching the month 9999-12; ArvCoverage has
    // one step knot in the month 0001-01.
    TScenarioDoc doc = SampleDoc();
    doc.Params.Paths.Set(&TScenarioParams::TaxRate, {{{CalendarMonth(2026, 11), 0.1 + 0.2, TPathShape::Linear},
                                                      {CalendarMonth(2030, 12), -0.0, TPathShape::SCurve},
                                                      {CalendarMonth(9999, 12), 5e-324, TPathShape::Step}}});
    // The year 1 must be written with four digits, as the check on "0001-01" below shows.
    doc.Params.Paths.Set(&TScenarioParams::ArvCoverage, {{{CalendarMonth(1, 1), 50, TPathShape::Step}}});
    // What a file holds for a parameter on a path is its path; the constant
    // read back is the first knot's value.
    doc.Params.TaxRate = 0.1 + 0.2;
    doc.Params.ArvCoverage = 50;
    // Paths make the file version 2, and shapes are written in lower case.
    const std::string text = WriteScenarioDoc(doc);
    EXPECT_NE(text.find("\"version\": 2"), std::string::npos) << text;
    EXPECT_NE(text.find("\"month\": \"0001-01\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"shape\": \"scurve\""), std::string::npos) << text;
    const TScenarioDoc back = ReadBack(text);
    EXPECT_EQ(back, doc);
    // The second knot's negative zero keeps its sign.
    EXPECT_TRUE(std::signbit(back.Params.Paths.Find(&TScenarioParams::TaxRate)->Knots[1].Value));
    EXPECT_EQ(WriteScenarioDoc(back), text);

    // Without paths the file is version 1, as before.
    doc.Params.Paths = {};
    EXPECT_NE(WriteScenarioDoc(doc).find("\"version\": 1"), std::string::npos);
}

// The second knot has no shape and reads as Linear; the constant TaxRate becomes the first knot's
// value, 0, and TaxRate is the only parameter with a path.
TEST(ScenarioDoc, HandWrittenPathTakesTheDefaultShape)
{
    const TScenarioDoc doc = ReadBack(PathFile(
        R"({"path": {"knots": [{"month": "2026-11", "value": 0, "shape": "step"}, {"month": "2030-12", "value": 50}]}})"));
    const TParamPath* path = doc.Params.Paths.Find(&TScenarioParams::TaxRate);
    ASSERT_NE(path, nullptr);
    const TParamPath expected{
        {{CalendarMonth(2026, 11), 0, TPathShape::Step}, {CalendarMonth(2030, 12), 50, TPathShape::Linear}}};
    EXPECT_EQ(*path, expected);
    EXPECT_EQ(doc.Params.TaxRate, 0.0);
    EXPECT_EQ(doc.Params.Paths.Entries().size(), 1u);
}

// The shared table of bad paths, each written into a version 2 file.
TEST(ScenarioDoc, RefusesEveryBadPathNamingItsKey)
{
    // Each row of the shared table names a parameter, its knots as text, and which knot and field
    // must be blamed; BadKnot counts from 1, and 0 blames the parameter as a whole.
    for (const TPathRefusal& row : PathRefusals()) {
        std::string knots;
        for (const TKnotText& knot : row.Knots) {
            const std::string value = std::string(knot.Value);
            // A value made only of digits, points, minus signs and 'e' is written as a JSON
            // number, any other as a string, so "1e5" stays a number and "abc" arrives as text; an
            // empty shape leaves out the shape key.
            const bool number = value.find_first_not_of("0123456789.-e") == std::string::npos;
            knots += std::string(knots.empty() ? "" : ", ") + "{\"month\": \"" + knot.Month +
                     "\", \"value\": " + (number ? value : '"' + value + '"') +
                     (*knot.Shape ? std::string(", \"shape\": \"") + knot.Shape + '"' : std::string()) + "}";
        }
        const std::string path = "{\"path\": {\"knots\": [" + knots + "]}}";
        // The base is version 2 with TaxRate still a plain 47.2, so a path may go on any
        // parameter.
        std::string text = PathFile("47.2");
        const std::string own = std::string("\"") + row.Param + "\": ";
        // A parameter already in the file has its value, up to the next ',' or '}', replaced by
        // the path: for TaxRate "47.2" goes, and for IduGrowth, the last one, the '}' ends it. A
        // parameter not found is put before IduGrowth.
        const std::size_t at = text.find(own);
        if (at == std::string::npos) {
            text.insert(text.find("\"IduGrowth\""), own + path + ", ");
        } else {
            const std::size_t end = text.find_first_of(",}", at + own.size());
            text.replace(at + own.size(), end - at - own.size(), path);
        }
        const TScenarioDocReading reading = ReadScenarioDoc(text);
        const auto* error = std::get_if<TScenarioDocError>(&reading);
        ASSERT_NE(error, nullptr) << row.What << ": accepted\n" << text;
        // The key wanted is the parameter's, extended by the knot number and field when a knot is
        // blamed, as in parameters.TaxRate.path.knots.2.value.
        std::string key = std::string("parameters.") + row.Param;
        if (row.BadKnot > 0)
            key += ".path.knots." + std::to_string(row.BadKnot) + "." + row.BadField;
        EXPECT_EQ(error->Key, key) << row.What << ": " << error->Problem;
        const std::string message = ScenarioDocMessage("/tmp/p.vsc", *error);
        // The message must quote the file path, as every other refusal does.
        EXPECT_NE(message.find("\"/tmp/p.vsc\""), std::string::npos) << message;
    }
}
