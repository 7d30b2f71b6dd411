/*
 * Turns the velmora-cli arguments into TCliOptions through one table of options, each with its
 * name, value name, help text, mode, the command bits it goes with, whether it opens an analysis,
 * the option it needs, a reader and a writer that gives its value back from the settled options.
 * ParseCliArguments registers the table with QCommandLineParser, picks the command from the first
 * analysis one of whose opening options is given, and refuses options that do not go with that
 * command. It then runs each given option's reader, in table order, into TCliOptions and a
 * TCliGiven that keeps raw values which can only be checked later. Last it settles the compared
 * runs, the period, the chosen analysis and the cost-effectiveness settings in that order, each
 * step reading what the earlier ones set. The same table also gives the --help text and the manual
 * page.
 */
#include "cli/options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cctype>
#include <cmath>
#include <limits>

#include "model/ranges.h"
#include "cli/calibrate.h"
#include "cli/posterior.h"
#include "cli/shards.h"
#include "model/comparison.h"
#include "model/modelrun.h"
#include "model/numtext.h"
#include "model/outcomes.h"
#include "model/resultsio.h"
#include "velmora/version.h"

namespace {

// How far --tornado moves each parameter without --vary or --vary-all: +- this % of its value.
constexpr double DefaultTornadoPercent = 10;

// Returned by PutPeriodTogether when the period's month count falls outside MinMonthCount to
// MaxMonthCount.
const char* const PeriodMessage = "!!!Forecasting period is from 2 months to 50 years!!!";

// The names of every entry of ScenarioParameters, in table order, joined by ", "; each "unknown
// parameter" message ends with it so the user sees what is accepted.
QString ValidParameterNames()
{
    QStringList names;
    for (const TParameterInfo& field : ScenarioParameters)
        names << QString::fromLatin1(field.Name);
    return names.join(QStringLiteral(", "));
}

// The key of each preset in PresetList, joined by '|', as it stands in the help's {presets} and in
// the messages of --scenario, --vs and --reference.
QString PresetKeys()
{
    QStringList keys;
    for (TPreset preset : PresetList)
        keys << QString::fromLatin1(PresetKey(preset));
    return keys.join(QLatin1Char('|'));
}

// CalibratedParamFields holds indices into ScenarioParameters; the names they point at fill the
// {calibrated} placeholder of --calibrate's help.
QString CalibratedNames()
{
    QStringList names;
    for (const std::size_t field : CalibratedParamFields)
        names << QString::fromLatin1(ScenarioParameters[field].Name);
    return names.join(QStringLiteral(", "));
}

// FormatRoundTrip text, so a value written back as an option reads back as the same double.
QString Number(double value) { return QString::fromStdString(FormatRoundTrip(value)); }

// Zero-padded: year 2024 and month 3 give "2024-03", and year 987 gives "0987".
QString YearMonth(std::int32_t year, std::int32_t month)
{
    return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

// A fresh run of the preset's own parameters: no overrides, paths, file name or scenario document.
TCliRun PresetRun(TPreset preset)
{
    TCliRun run;
    run.Preset = preset;
    run.Params = PresetParams(preset);
    return run;
}

// The preset named by key, over run (its overrides dropped).
std::optional<QString> ReadPreset(const QString& flag, const QString& key, TCliRun& run)
{
    const std::optional<TPreset> preset = PresetFromKey(key.toStdString());
    if (!preset)
        return QStringLiteral("%1 must be one of %2, not \"%3\"").arg(flag, PresetKeys(), key);
    // The whole run is replaced, so any paths, file name or document it held go as well as its
    // overrides.
    run = PresetRun(*preset);
    return std::nullopt;
}

// The NAME=VALUE overrides written over run's parameters, in order.
std::optional<QString> ReadOverrides(const QString& flag, const QStringList& overrides, TCliRun& run)
{
    // Assignments are applied in order, so when NAME is given twice the last value stays in the
    // parameters.
    for (const QString& assignment : overrides) {
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        // A result of 0 or below refuses both a text without '=' (indexOf gives -1) and one with
        // an empty name such as "=5".
        if (equals <= 0)
            return QStringLiteral("%1 expects NAME=VALUE, not \"%2\"").arg(flag, assignment);
        const QString name = assignment.left(equals);
        const QString valueText = assignment.mid(equals + 1);
        const TParameterInfo* parameter = FindParameter(name.toStdString());
        if (!parameter)
            return QStringLiteral("%1: unknown parameter \"%2\"; valid names: %3")
                .arg(flag, name, ValidParameterNames());
        // Only '.' is taken as the decimal separator, whatever the locale.
        const std::optional<double> value = ParseDecimal(valueText.toStdString(), '.');
        if (!value)
            return QStringLiteral("%1 %2: \"%3\" is not a number (use '.' as the decimal separator)")
                .arg(flag, name, valueText);
        // Writes through the parameter's member pointer, so any field listed in ScenarioParameters
        // can be set by name.
        run.Params.*parameter->Member = *value;
    }
    // The raw texts are kept after all of them parsed; RunLabelOf shows them and PutRunsTogether
    // applies them again to each scenario file.
    run.Overrides += overrides;
    return std::nullopt;
}

// The NAME=VALUE lines that give params over the preset's own values.
QStringList Overrides(const TScenarioParams& params, TPreset preset)
{
    // Compares each field with the preset's own value by exact inequality, so a --set that gives
    // the preset's value back yields no line.
    QStringList lines;
    const TScenarioParams base = PresetParams(preset);
    for (const TParameterInfo& field : ScenarioParameters)
        if (params.*field.Member != base.*field.Member)
            lines << QStringLiteral("%1=%2").arg(QLatin1String(field.Name), Number(params.*field.Member));
    return lines;
}

// "YYYY-MM" with a month 01..12.
bool ParseYearMonth(const QString& text, std::int32_t& year, std::int32_t& month)
{
    // The pattern is compiled once; exactly four year digits and two month digits pass, so
    // "2024-3" fails, "2024-13" fails on the month check, while "0000-05" passes and callers check
    // the year.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    year = match.captured(1).toInt();
    month = match.captured(2).toInt();
    return month >= 1 && month <= 12;
}

// "NAME=YYYY-MM:VALUE[@SHAPE],..." (repeatable, one parameter each) into the
// run's paths; SHAPE is that of the segment starting at the knot.
std::optional<QString> ReadPaths(const QString& flag, const QStringList& values, TCliRun& run)
{
    // Members already given a path, so one parameter cannot get two paths across repeated --path
    // values.
    std::vector<double TScenarioParams::*> given;
    for (const QString& assignment : values) {
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        if (equals <= 0)
            return QStringLiteral("%1 expects NAME=YYYY-MM:VALUE[@SHAPE],..., not \"%2\"").arg(flag, assignment);
        const QString name = assignment.left(equals);
        const TParameterInfo* parameter = FindParameter(name.toStdString());
        if (!parameter)
            return QStringLiteral("%1: unknown parameter \"%2\"; valid names: %3")
                .arg(flag, name, ValidParameterNames());
        const auto member = parameter->Member;
        // Some parameters refuse a path; NoPathReason gives the reason text, or null when a path
        // is allowed.
        if (const char* reason = NoPathReason(member))
            return QStringLiteral("%1 %2 takes no path: %3").arg(flag, name, QLatin1String(reason));
        if (std::find(given.begin(), given.end(), member) != given.end())
            return QStringLiteral("%1: %2 is given twice").arg(flag, name);
        given.push_back(member);
        TParamPath path;
        // Knots are separated by ','; each is parsed and checked before the next, and the first
        // bad one ends the whole option with its message.
        const QStringList knots = assignment.mid(equals + 1).split(QLatin1Char(','));
        for (qsizetype i = 0; i < knots.size(); ++i) {
            const QString& text = knots[i];
            const QString where = QStringLiteral("%1 %2: knot %3").arg(flag, name).arg(i + 1);
            const qsizetype colon = text.indexOf(QLatin1Char(':'));
            if (colon < 0)
                return QStringLiteral("%1 \"%2\" is not YYYY-MM:VALUE[@SHAPE]").arg(where, text);
            // '@' is searched from the colon onward, so only an '@' after the month can start the
            // shape.
            const qsizetype at = text.indexOf(QLatin1Char('@'), colon);
            const QString monthText = text.left(colon);
            // With "2025-01:0.5@step" the colon is at 7 and '@' at 11, so the value is mid(8, 3) =
            // "0.5"; without '@' it runs to the end.
            const QString valueText = text.mid(colon + 1, at < 0 ? -1 : at - colon - 1);
            std::int32_t year = 0, month = 0;
            // ParseYearMonth accepts year 0000, so a year below 1 is refused here.
            if (!ParseYearMonth(monthText, year, month) || year < 1)
                return QStringLiteral("%1: \"%2\" is not a month YYYY-MM of the years 0001 to 9999")
                    .arg(where, monthText);
            const std::optional<double> value = ParseDecimal(valueText.toStdString(), '.');
            if (!value)
                return QStringLiteral("%1: \"%2\" is not a number (use '.' as the decimal separator)")
                    .arg(where, valueText);
            // A knot without "@SHAPE" starts a linear segment.
            TPathKnot knot{CalendarMonth(year, month), *value, TPathShape::Linear};
            if (at >= 0) {
                const QString shapeText = text.mid(at + 1);
                const std::optional<TPathShape> shape = PathShapeFromName(shapeText.toStdString());
                if (!shape)
                    return QStringLiteral("%1: unknown shape \"%2\" (linear, step or scurve)").arg(where, shapeText);
                knot.Shape = *shape;
            }
            // Months must strictly increase; the message numbers the earlier knot as i, the
            // one-based index of the knot before, so a third knot repeating the second's month
            // names knots 3 and 2.
            if (!path.Knots.empty() && knot.Month <= path.Knots.back().Month)
                return QStringLiteral("%1: %2 %3 the month of knot %4; knots go by month, no month twice")
                    .arg(where, monthText,
                         knot.Month == path.Knots.back().Month ? QStringLiteral("repeats")
                                                               : QStringLiteral("comes before"))
                    .arg(i);
            path.Knots.push_back(knot);
        }
        // The finished path replaces any path the member held on this run.
        run.Params.Paths.Set(member, std::move(path));
    }
    return std::nullopt;
}

// The NAME=YYYY-MM:VALUE@SHAPE,... lines that give params's paths.
QStringList PathLines(const TScenarioParams& params)
{
    // Every knot is written with its shape, linear ones too, so the text reads back through
    // ReadPaths into the same path.
    QStringList lines;
    for (const TParamPathEntry& entry : params.Paths.Entries()) {
        QStringList knots;
        for (const TPathKnot& knot : entry.Path.Knots)
            knots << QStringLiteral("%1:%2@%3")
                         .arg(YearMonth(CalendarYearOf(knot.Month), CalendarMonthOf(knot.Month)), Number(knot.Value),
                              QLatin1String(PathShapeName(knot.Shape)));
        lines << QLatin1String(FindParameter(entry.Member)->Name) + QLatin1Char('=') + knots.join(QLatin1Char(','));
    }
    return lines;
}

bool ParseSize(const QString& text, QSize& size)
{
    // At most five digits a side keeps toInt from overflowing before the bounds check below.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const int width = match.captured(1).toInt();
    const int height = match.captured(2).toInt();
    // An image past this size is more than a chart ever needs and risks a failed allocation.
    constexpr int MaxSide = 10000;
    if (width < 1 || height < 1 || width > MaxSide || height > MaxSide)
        return false;
    size = QSize(width, height);
    return true;
}

// A whole number from min to max, digits only.
std::optional<std::uint64_t> ParseCount(const QString& text, std::uint64_t min, std::uint64_t max)
{
    // Digits only refuses signs, spaces and decimals; twenty digits is the length of the largest
    // 64-bit value, and toULongLong reports overflow past it through ok.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,20}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    // The bounds are inclusive: with min 1, "0" is refused and "1" taken.
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

// NAME=LOW:HIGH or NAME=LOW:MODE:HIGH into range; NAME@K=... for the value
// of knot K (from 1) of NAME's path, or with months for the month of that knot.
std::optional<QString> ParseVary(const QString& flag, const QString& text, TParamRange& range, bool months = false)
{
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    const QString form =
        months ? QStringLiteral("NAME@K=LOW:HIGH") : QStringLiteral("NAME=LOW:HIGH or NAME@K=LOW:HIGH");
    if (equals <= 0)
        return QStringLiteral("%1 expects %2 (or LOW:MODE:HIGH), not \"%3\"").arg(flag, form, text);
    QString name = text.left(equals);
    std::optional<std::uint32_t> knot;
    // A knot after '@' turns the range from the parameter's constant value to one knot of its
    // path.
    if (const qsizetype at = name.indexOf(QLatin1Char('@')); at >= 0) {
        const std::optional<std::uint64_t> k = ParseCount(name.mid(at + 1), 1, 1000000);
        if (!k)
            return QStringLiteral("%1 %2: the knot after '@' must be a whole number from 1, not \"%3\"")
                .arg(flag, name.left(at), name.mid(at + 1));
        // Stored zero-based: "@1" gives Knot 0, and RangeOptionText adds the 1 back.
        knot = static_cast<std::uint32_t>(*k - 1);
        name = name.left(at);
    } else if (months)
        return QStringLiteral("%1 expects %2 (months before and after knot K of NAME's path), not \"%3\"")
            .arg(flag, form, text);
    const TParameterInfo* parameter = FindParameter(name.toStdString());
    if (!parameter)
        return QStringLiteral("%1: unknown parameter \"%2\"; valid names: %3").arg(flag, name, ValidParameterNames());
    // The range is kept by field index, the same index ScenarioFileRanges and InRecordOrder go by.
    const std::size_t field = ParameterIndex(*parameter);
    const QStringList parts = text.mid(equals + 1).split(QLatin1Char(':'));
    // Two numbers give LOW:HIGH and three LOW:MODE:HIGH; "1:2:3:4" or "5" are refused before any
    // number is parsed.
    if (parts.size() != 2 && parts.size() != 3)
        return QStringLiteral("%1 %2 expects LOW:HIGH or LOW:MODE:HIGH, not \"%3\"")
            .arg(flag, text.left(equals), text.mid(equals + 1));
    std::vector<double> values;
    for (const QString& part : parts) {
        const std::optional<double> value = ParseDecimal(part.toStdString(), '.');
        if (!value)
            return QStringLiteral("%1 %2: \"%3\" is not a number (use '.' as the decimal separator)")
                .arg(flag, text.left(equals), part);
        values.push_back(*value);
    }
    // Two numbers make a uniform range and three a triangular one, in the order low, mode, high.
    range = parts.size() == 2 ? UniformRange(field, values[0], values[1])
                              : TriangularRange(field, values[0], values[1], values[2]);
    if (knot) {
        // The target is set after the range is made, so CheckParamRange and CheckRangeDomain see
        // the knot target.
        range.Target = months ? TRangeTarget::KnotMonth : TRangeTarget::KnotValue;
        range.Knot = *knot;
    }
    // The domain is checked only when the range itself is consistent, so one message at most is
    // reported.
    std::string message = CheckParamRange(range);
    if (message.empty())
        message = CheckRangeDomain(range);
    if (!message.empty()) {
        // The checks' messages start with a capital; lowering the first letter makes it read on
        // after "--vary: ".
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
        return flag + QStringLiteral(": ") + QString::fromStdString(message);
    }
    return std::nullopt;
}

} // namespace

// The inverse of ParseVary: a triangular range of NAME on knot index 0 with 1, 2 and 3 gives
// "NAME@1=1:2:3"; a knot month and a knot value both get "@K", and which option the text belongs
// to tells them apart.
QString RangeOptionText(const TParamRange& range)
{
    QString name = QLatin1String(range.Name());
    if (range.Target != TRangeTarget::Constant)
        name += QStringLiteral("@%1").arg(range.Knot + 1);
    QString text = QStringLiteral("%1=%2").arg(name, Number(range.Low));
    if (range.Kind == TDistributionKind::Triangular)
        text += QLatin1Char(':') + Number(range.Mode);
    return text + QLatin1Char(':') + Number(range.High);
}

namespace {

// The --vary (months false) or --vary-month lines of an analysis's ranges.
QStringList VaryLines(const TCliOptions& o, bool months)
{
    QStringList lines;
    // The ensemble's ranges are preferred, then the tornado's; with neither there are no lines.
    const std::vector<TParamRange>* ranges = o.Ensemble  ? &o.Ensemble->Ranges
                                             : o.Tornado ? &o.Tornado->Ranges
                                                         : nullptr;
    if (ranges)
        for (const TParamRange& range : *ranges)
            if ((range.Target == TRangeTarget::KnotMonth) == months)
                lines << RangeOptionText(range);
    return lines;
}

// Reads --vary or --vary-month values into the given ranges; one target once.
std::optional<QString> ReadVary(const QString& flag, const QStringList& values, std::vector<TParamRange>& vary,
                                bool months)
{
    // Each text is parsed on its own; the first failure ends the option with its message.
    for (const QString& text : values) {
        TParamRange range;
        if (auto error = ParseVary(flag, text, range, months))
            return error;
        // One field, target and knot once: "X=1:2" given twice is refused, while "X=1:2" and
        // "X@1=1:2" are two targets.
        for (const TParamRange& given : vary)
            if (given.Field == range.Field && given.Target == range.Target && given.Knot == range.Knot)
                return QStringLiteral("%1: %2 is given twice").arg(flag, text.left(text.indexOf(QLatin1Char('='))));
        vary.push_back(range);
    }
    return std::nullopt;
}

// A scenario file's uncertainty ranges as the analyses' ranges, in field order.
std::vector<TParamRange> ScenarioFileRanges(const TScenarioDoc& doc)
{
    // doc.Ranges is indexed by field and holds an empty entry where the file gives no range, so
    // the result follows field order.
    std::vector<TParamRange> ranges;
    for (std::size_t field = 0; field < doc.Ranges.size(); ++field)
        if (const std::optional<TParamRange>& range = doc.Ranges[field])
            ranges.push_back(*range);
    return ranges;
}

// Reads a scenario file as a run, or gives the reason it cannot be read.
std::optional<QString> LoadScenarioFile(const QString& fileName, TCliRun& run)
{
    // The name goes through QFile::encodeName so the path reaches the filesystem in its local
    // encoding.
    const TScenarioDocReading reading =
        LoadScenarioDoc(std::filesystem::path(QFile::encodeName(fileName).toStdString()));
    // A failed read gives a message that names the file.
    if (const auto* error = std::get_if<TScenarioDocError>(&reading))
        return QString::fromStdString(ScenarioDocMessage(fileName.toStdString(), *error));
    // A file's run counts as user-defined, with the file's parameters, paths included.
    run.Preset = TPreset::UserDefined;
    run.Doc = std::get<TScenarioDoc>(reading);
    run.Params = run.Doc->Params;
    run.FileName = fileName;
    // Without a name in the document, the file name less its last suffix: "plan.v2.vsc" gives
    // "plan.v2".
    run.Name = run.Doc->Name.empty() ? QFileInfo(fileName).completeBaseName() : QString::fromStdString(run.Doc->Name);
    return std::nullopt;
}

} // namespace

// What the options gave before it can be settled: values that need the runs, the period or other
// options are kept as typed and checked by the PutTogether steps, after every option has been
// read.
struct TCliGiven {
    bool ScenarioGiven = false;                                      // --scenario
    bool SetGiven = false;                                           // --set
    std::vector<TCliRun> Files;                                      // every --scenario-file, read
    // Year and month as given; PutPeriodTogether fills what is missing from the scenario files or
    // the defaults.
    std::optional<std::pair<std::int32_t, std::int32_t>> Start, End; // year, month
    QStringList ToStandardOutput;                                    // the options whose file is "-"
    // The ensemble and the sensitivity analysis as given.
    std::optional<QString> Runs;
    // The --vary-all percentage, already checked to be finite and 0 or more.
    std::optional<double> VaryAll;
    // In the order given; RangesOf lets each one replace what --vary-all filled for the same
    // target.
    std::vector<TParamRange> Vary;
    // Kept as text; PutEnsembleTogether parses it, and the calibration gets its own copy in
    // Calibration.Seed.
    std::optional<QString> Seed;
    std::optional<TSamplingMethod> Sampling;
    // From 1 to 1024, checked when read; unset leaves the ensemble's or the tornado's default.
    std::optional<unsigned> Threads;
    // The --runs-csv file; its being set alone raises the ensemble's run limit.
    QString RunsCsv;
    // "K/M" or "auto", checked once the number of runs is known.
    std::optional<QString> Shard;
    bool Quiet = false;
    // The outcome of --tornado; set only when a known outcome was named.
    std::optional<TOutcome> Tornado;
    // The calibration as given.
    bool Calibrate = false;
    // As typed; ParseCalibrationArgs checks it in PutCalibrationTogether.
    TCliCalibrationArgs Calibration;
    // The posterior options as typed; ParsePosteriorArgs checks them after the calibration
    // settings are known.
    TCliPosteriorArgs Posterior;
    // The cost-effectiveness analysis as given.
    std::optional<QString> Reference;
    // Applied in order over the first scenario file's settings, so a later value of the same
    // member wins.
    std::vector<std::pair<double THealthEconomicsSettings::*, double>> Economics; // in the order given
    std::optional<std::pair<int, std::pair<double, double>>> WtpGrid;             // steps, (from, to)
    // The --cea-csv file, passed to the cost-effectiveness settings only when --reference is
    // given.
    QString CeaCsv;
};

namespace {

using TRead = std::optional<QString> (*)(const QString&, const QStringList&, TCliOptions&, TCliGiven&);

// A file an output is written to; "-" is standard output where stdout allows it.
std::optional<QString> OutputFile(const QString& flag, const QString& value, QString& target, TCliGiven& given,
                                  bool stdoutAllowed)
{
    // An empty name is refused, and "-" where the output cannot go to standard output.
    if (value.isEmpty() || (value == QLatin1String("-") && !stdoutAllowed))
        return flag + QStringLiteral(" needs a file name");
    // Each flag sent to standard output is noted so ParseCliArguments can refuse a second one.
    if (value == QLatin1String("-"))
        given.ToStandardOutput << flag;
    target = value;
    return std::nullopt;
}

// "YYYY-MM" into month as (year, month).
std::optional<QString> ReadMonth(const QString& flag, const QString& text,
                                 std::optional<std::pair<std::int32_t, std::int32_t>>& month)
{
    // ParseYearMonth checks the form; the year bounds of a period are checked next.
    std::int32_t year = 0, number = 0;
    if (!ParseYearMonth(text, year, number))
        return QStringLiteral("%1 expects YYYY-MM, not \"%2\"").arg(flag, text);
    if (year < MinPeriodYear || year > MaxPeriodYear)
        return QStringLiteral("%1 %2: the year must be from %3 to %4")
            .arg(flag, text)
            .arg(MinPeriodYear)
            .arg(MaxPeriodYear);
    month = {year, number};
    return std::nullopt;
}

// Short names for the command bits that the options' GoesWith masks are built from.
constexpr unsigned RunOnly = CliCommandRun, EnsembleOnly = CliCommandEnsemble, SensitivityOnly = CliCommandSensitivity,
                   CalibrationOnly = CliCommandCalibration, Any = CliCommandAny;

// Gives lambdas a std::optional<QString> to return, so those with no failure deduce the same
// return type as the readers.
std::optional<QString> NoError() { return std::nullopt; }

// The cost-effectiveness options: a rate in % a year, "KEY=VALUE,KEY=VALUE"
// pairs, and a WTP or a grid of them.
std::optional<QString> ReadEconomicsRate(const QString& flag, const QString& text,
                                         double THealthEconomicsSettings::*member, TCliGiven& given)
{
    // A rate is given in % a year and stored as a fraction: "3" gives 0.03.
    const std::optional<double> percent = ParseDecimal(text.toStdString(), '.');
    if (!percent)
        return QStringLiteral("%1 expects a rate in % a year, such as 3, not \"%2\"").arg(flag, text);
    given.Economics.emplace_back(member, *percent / 100);
    return std::nullopt;
}

// One key of a KEY=VALUE option and the settings member its value goes to; its reader and its
// writer share the list.
struct TEconomicsKey {
    const char* Key;
    double THealthEconomicsSettings::*Member;
};

std::optional<QString> ReadEconomicsPairs(const QString& flag, const QStringList& values,
                                          std::initializer_list<TEconomicsKey> keys, TCliGiven& given)
{
    QStringList names;
    for (const TEconomicsKey& key : keys)
        names << QLatin1String(key.Key) + QStringLiteral("=VALUE");
    // Every value is split by ',', so "idu=30,other=35" gives two pairs and repeated options add
    // theirs after.
    for (const QString& text : values)
        for (const QString& pair : text.split(QLatin1Char(','))) {
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            const TEconomicsKey* found = nullptr;
            // A pair without '=' or with an unknown key finds no key and so yields no value, which
            // ends the option with the message below.
            for (const TEconomicsKey& key : keys)
                if (equals > 0 && pair.left(equals) == QLatin1String(key.Key))
                    found = &key;
            const std::optional<double> value =
                found ? ParseDecimal(pair.mid(equals + 1).toStdString(), '.') : std::nullopt;
            // The message quotes the whole value text, not only the pair that failed.
            if (!value)
                return QStringLiteral("%1 expects %2, not \"%3\"").arg(flag, names.join(QLatin1Char(',')), text);
            given.Economics.emplace_back(found->Member, *value);
        }
    return std::nullopt;
}

std::optional<QString> ReadWtp(const QString& flag, const QStringList& values, TCliGiven& given)
{
    for (const QString& text : values) {
        // One number sets the WTP; three parts FROM:TO:STEPS set the grid; two parts, or a bad
        // number, are refused.
        const QStringList parts = text.split(QLatin1Char(':'));
        std::vector<std::optional<double>> numbers;
        for (const QString& part : parts)
            numbers.push_back(ParseDecimal(part.toStdString(), '.'));
        const bool numeric = std::all_of(numbers.begin(), numbers.end(), [](const auto& n) { return n.has_value(); });
        // STEPS must be a whole number from 1 to 1000, even though it also parsed as a decimal:
        // "0:1000000:21" gives 21 steps, "0:1000000:2.5" is refused.
        const std::optional<std::uint64_t> steps = parts.size() == 3 ? ParseCount(parts[2], 1, 1000) : std::nullopt;
        if (numeric && parts.size() == 1) {
            given.Economics.emplace_back(&THealthEconomicsSettings::Wtp, *numbers[0]);
        } else if (numeric && steps) {
            // A later grid replaces an earlier one, while each single WTP is appended to
            // Economics.
            given.WtpGrid = {static_cast<int>(*steps), {*numbers[0], *numbers[1]}};
        } else {
            return QStringLiteral("%1 expects roubles per DALY, X or FROM:TO:STEPS (STEPS 1 to 1000), not \"%2\"")
                .arg(flag, text);
        }
    }
    return std::nullopt;
}

// The settled settings as one "KEY=VALUE,KEY=VALUE" value in the keys' order; nothing without a
// cost-effectiveness analysis.
QStringList WriteEconomicsPairs(const TCliOptions& o, std::initializer_list<TEconomicsKey> keys)
{
    if (!o.Cea)
        return {};
    QStringList pairs;
    for (const TEconomicsKey& key : keys)
        pairs << QLatin1String(key.Key) + QLatin1Char('=') +
                     QString::fromStdString(FormatRoundTrip(o.Cea->Settings.*key.Member));
    return {pairs.join(QLatin1Char(','))};
}

// Back to % a year: 0.03 is written as "3".
QStringList WriteEconomicsRate(const TCliOptions& o, double THealthEconomicsSettings::*member)
{
    return o.Cea ? QStringList{QString::fromStdString(FormatRoundTrip(o.Cea->Settings.*member * 100))} : QStringList{};
}

// The keys of --life-expectancy, for drug users and for others.
constexpr std::initializer_list<TEconomicsKey> LifeExpectancyKeys =
    {{"idu", &THealthEconomicsSettings::LifeExpectancyIdu}, {"other", &THealthEconomicsSettings::LifeExpectancyOther}};
// The keys of --disability-weights, without and with therapy.
constexpr std::initializer_list<TEconomicsKey> DisabilityKeys = {{"untreated",
                                                                  &THealthEconomicsSettings::DisabilityUntreated},
                                                                 {"treated",
                                                                  &THealthEconomicsSettings::DisabilityTreated}};

// Given options are read in this table's order, so --scenario comes before --set and --path, and
// --vs before --vs-set and --vs-path; the order also sets the help, the manual's subsections and
// which analysis's openers are listed first.
std::vector<TCliOption> MakeOptionTable()
{
    return {
        // The run.
        {"scenario", "NAME", "Parameter set to run: {presets} (default baseline).", TCliMode::Run, Any, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven& g) {
             // values.back(): when --scenario is repeated the last one counts; ScenarioGiven makes
             // PutRunsTogether add the preset run beside any scenario files.
             g.ScenarioGiven = true;
             return ReadPreset(flag, values.back(), o.Scenario);
         },
         [](const TCliOptions& o) { return QStringList{QLatin1String(PresetKey(o.Scenario.Preset))}; }},
        {"set", "NAME=VALUE",
         "Overrides one parameter (repeatable); NAME is a field of TScenarioParams, VALUE uses '.' as decimal "
         "separator. With --scenario-file and without --scenario it overrides the parameter of every scenario "
         "file.",
         TCliMode::Run, Any, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven& g) {
             // Without --scenario, PutRunsTogether applies these overrides to every scenario file
             // instead.
             g.SetGiven = true;
             return ReadOverrides(flag, values, o.Scenario);
         },
         [](const TCliOptions& o) { return Overrides(o.Scenario.Params, o.Scenario.Preset); }},
        {"path", "NAME=YYYY-MM:VALUE[@SHAPE],...",
         "Parameter NAME follows a path over the forecast (repeatable, one parameter each): knots in order of their "
         "months, each the value in that month; SHAPE is the shape of the segment that starts at the knot: linear "
         "(default), step or scurve. Multiplier and PreventionBudget take no path.",
         TCliMode::Run, Any, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven& g) {
             // A path counts as asking for the preset run, so with scenario files it adds a row
             // rather than changing the files.
             g.ScenarioGiven = true;
             return ReadPaths(flag, values, o.Scenario);
         },
         [](const TCliOptions& o) { return PathLines(o.Scenario.Params); }},
        {"start", "YYYY-MM",
         "First forecast month (default: the scenario files' first month, else the month before today).", TCliMode::Run,
         Any, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Kept in the given months; PutPeriodTogether decides the period once the scenario
             // files are read.
             return ReadMonth(flag, values.back(), g.Start);
         },
         [](const TCliOptions& o) { return QStringList{YearMonth(o.StartYear, o.StartMonth)}; }},
        {"end", "YYYY-MM",
         "Last forecast month (default: the scenario files' last month, else December of the start year + 10).",
         TCliMode::Run, Any, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions&, TCliGiven& g) {
             return ReadMonth(flag, values.back(), g.End);
         },
         [](const TCliOptions& o) { return QStringList{YearMonth(o.EndYear, o.EndMonth)}; }},
        {"data", "DIR",
         "Folder of HIV_DrugUsers.txt and HIV_NonDrugUsers.txt (default: the current folder, or the installed data "
         "folder when they are not there).",
         TCliMode::Run, Any, false, nullptr,
         [](const QString&, const QStringList& values, TCliOptions& o, TCliGiven&) {
             o.DataDir = values.back();
             // Marks the folder as chosen, apart from its default value.
             o.DataDirGiven = true;
             return NoError();
         },
         [](const TCliOptions& o) { return QStringList{QDir::toNativeSeparators(QDir(o.DataDir).absolutePath())}; }},
        {"vs", "NAME", "Second run, drawn as the user-defined line of compare charts and a row of --summary.",
         TCliMode::Run, RunOnly | CalibrationOnly, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven&) {
             TCliRun run;
             // A --vs run always starts from a preset; --vs-set and --vs-path change it next.
             const std::optional<QString> error = ReadPreset(flag, values.back(), run);
             o.Versus = run;
             return error;
         },
         [](const TCliOptions& o) {
             // Written back only for a plain run or a calibration, the commands --vs goes with.
             return o.Versus && CliCommandOf(o) & (RunOnly | CalibrationOnly)
                        ? QStringList{QLatin1String(PresetKey(o.Versus->Preset))}
                        : QStringList{};
         }},
        {"vs-set", "NAME=VALUE", "Overrides one parameter of the --vs run (repeatable).", TCliMode::Run,
         RunOnly | CalibrationOnly, false, "vs",
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven&) {
             // --vs-set needs --vs, and --vs is read first in table order, so o.Versus is already
             // set here.
             return ReadOverrides(flag, values, *o.Versus);
         },
         [](const TCliOptions& o) {
             return o.Versus && CliCommandOf(o) & (RunOnly | CalibrationOnly)
                        ? Overrides(o.Versus->Params, o.Versus->Preset)
                        : QStringList{};
         }},
        {"vs-path", "NAME=YYYY-MM:VALUE[@SHAPE],...",
         "A path of one parameter of the --vs run, as --path (repeatable).", TCliMode::Run, RunOnly | CalibrationOnly,
         false, "vs",
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven&) {
             return ReadPaths(flag, values, *o.Versus);
         },
         [](const TCliOptions& o) {
             return o.Versus && CliCommandOf(o) & (RunOnly | CalibrationOnly) ? PathLines(o.Versus->Params)
                                                                              : QStringList{};
         }},

        // The outputs.
        {"csv", "FILE",
         "Writes the monthly results as CSV ('-': standard output); with --runs the quantiles of each month, with "
         "--tornado one row per parameter.",
         TCliMode::Output, Any, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven& g) {
             // --csv may go to standard output.
             return OutputFile(flag, values.back(), o.CsvFile, g, true);
         },
         nullptr, SensitivityOnly, true},
        {"json", "FILE", "Writes the whole run as JSON ('-': standard output); with --runs its quantiles.",
         TCliMode::Output, RunOnly | EnsembleOnly | CalibrationOnly, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven& g) {
             return OutputFile(flag, values.back(), o.JsonFile, g, true);
         },
         nullptr, EnsembleOnly, true},
        {"charts", "DIR", "Writes the ten charts as PNG files (01-GdpLevel.png ... 10-Consumption.png).",
         TCliMode::Output, Any, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven&) -> std::optional<QString> {
             // Only an empty folder is refused here.
             if (values.back().isEmpty())
                 return flag + QStringLiteral(" needs a folder");
             o.ChartsDir = values.back();
             return NoError();
         }},
        {"size", "WxH", "Size of each chart image (default 204x184).", TCliMode::Output, Any, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven&) -> std::optional<QString> {
             // ParseSize leaves the default size untouched on failure.
             if (!ParseSize(values.back(), o.ChartSize))
                 return QStringLiteral("%1 expects WxH between 1x1 and 10000x10000, not \"%2\"")
                     .arg(flag, values.back());
             o.ChartSizeGiven = true;
             return NoError();
         }},
        {"no-grid", "", "Draws the charts without grid lines.", TCliMode::Output, Any, false, nullptr,
         [](const QString&, const QStringList&, TCliOptions& o, TCliGiven&) {
             // A flag: it takes no value.
             o.ShowGridlines = false;
             return NoError();
         }},
        {"report", "FILE.pdf",
         "Writes an A4 PDF report of the scenario (with the --vs run and the ensemble when given): parameters, "
         "results, "
         "the ten charts, the analyses, the data files and the command line that reproduces it.",
         TCliMode::Output, Any, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven&) -> std::optional<QString> {
             // A PDF cannot go to standard output.
             if (values.back() == QLatin1String("-"))
                 return flag + QStringLiteral(" writes a file, not standard output");
             if (values.back().isEmpty())
                 return flag + QStringLiteral(" needs a file name");
             o.ReportFile = values.back();
             return NoError();
         }},

        // The ensemble.
        {"runs", "N",
         "Makes an ensemble of N runs with sampled parameters (default 1000; up to {max-runs}, or 10000000 with "
         "--runs-csv alone). --csv, --json and --charts then carry the quantiles 5, 25, 50, 75, 95 and the mean of "
         "each month.",
         TCliMode::Ensemble, EnsembleOnly, true, nullptr,
         [](const QString&, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Kept as text: the highest number allowed depends on the other outputs, which
             // PutEnsembleTogether knows.
             g.Runs = values.back();
             return NoError();
         },
         [](const TCliOptions& o) {
             return o.Ensemble ? QStringList{QString::number(o.Ensemble->Runs)} : QStringList{};
         }},
        {"vary", "NAME=LOW:HIGH",
         "Ensemble or --tornado: samples parameter NAME uniformly from LOW to HIGH, or triangularly with "
         "NAME=LOW:MODE:HIGH (repeatable). NAME@K=LOW:HIGH: the value of knot K (from 1) of NAME's --path. Without "
         "--vary and --vary-all, the ranges of the --scenario-file.",
         TCliMode::Ensemble, EnsembleOnly | SensitivityOnly, true, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions&, TCliGiven& g) -> std::optional<QString> {
             // Ranges are collected in TCliGiven and settled by RangesOf after the period and the
             // runs.
             if (auto error = ReadVary(flag, values, g.Vary, false))
                 return error;
             return NoError();
         },
         [](const TCliOptions& o) { return VaryLines(o, false); }},
        {"vary-month", "NAME@K=LOW:HIGH",
         "Ensemble or --tornado: the month of knot K (from 1) of NAME's --path, from LOW to HIGH whole months "
         "after it (negative: before), never onto or past the months of the knots beside it (repeatable).",
         TCliMode::Ensemble, EnsembleOnly | SensitivityOnly, true, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions&, TCliGiven& g) -> std::optional<QString> {
             // The same reader as --vary with months set, so every value must name a knot.
             if (auto error = ReadVary(flag, values, g.Vary, true))
                 return error;
             return NoError();
         },
         [](const TCliOptions& o) { return VaryLines(o, true); }},
        {"vary-all", "PCT", "Ensemble or --tornado: every parameter uniformly within +- PCT % of its value.",
         TCliMode::Ensemble, EnsembleOnly | SensitivityOnly, true, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions&, TCliGiven& g) -> std::optional<QString> {
             const std::optional<double> percent = ParseDecimal(values.back().toStdString(), '.');
             // Refuses a missing or non-numeric value, infinity and NaN, and a negative
             // percentage; 0 is taken.
             if (!percent || !std::isfinite(*percent) || *percent < 0)
                 return QStringLiteral("%1 expects a percentage of 0 or more, not \"%2\"").arg(flag, values.back());
             g.VaryAll = percent;
             return NoError();
         }},
        {"seed", "S", "Ensemble or calibration: the seed of the sampling or of the starting points (default {seed}).",
         TCliMode::Ensemble, EnsembleOnly | CalibrationOnly, false, nullptr,
         [](const QString&, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // One --seed serves both the ensemble's sampling and the calibration's starting
             // points.
             g.Seed = values.back();
             g.Calibration.Seed = values.back();
             return NoError();
         },
         [](const TCliOptions& o) {
             // The writer gives only an ensemble's seed.
             return o.Ensemble ? QStringList{QString::number(o.Ensemble->Seed)} : QStringList{};
         }},
        {"sampling", "METHOD", "Ensemble: lhs (Latin hypercube, default) or random.", TCliMode::Ensemble, EnsembleOnly,
         false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions&, TCliGiven& g) -> std::optional<QString> {
             const QString& method = values.back();
             // Only the two lower-case names are accepted.
             if (method == QLatin1String("lhs"))
                 g.Sampling = TSamplingMethod::LatinHypercube;
             else if (method == QLatin1String("random"))
                 g.Sampling = TSamplingMethod::Random;
             else
                 return QStringLiteral("%1 must be lhs or random, not \"%2\"").arg(flag, method);
             return NoError();
         },
         [](const TCliOptions& o) {
             if (!o.Ensemble)
                 return QStringList{};
             return QStringList{o.Ensemble->Sampling == TSamplingMethod::LatinHypercube ? QStringLiteral("lhs")
                                                                                        : QStringLiteral("random")};
         }},
        {"threads", "K", "Ensemble or --tornado: the number of threads (default: every core).", TCliMode::Ensemble,
         EnsembleOnly | SensitivityOnly, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions&, TCliGiven& g) -> std::optional<QString> {
             // From 1 to 1024 threads.
             const std::optional<std::uint64_t> count = ParseCount(values.back(), 1, 1024);
             if (!count)
                 return QStringLiteral("%1 must be a whole number from 1 to 1024, not \"%2\"").arg(flag, values.back());
             g.Threads = static_cast<unsigned>(*count);
             return NoError();
         }},
        {"runs-csv", "FILE", "Ensemble: one row per run, written as the runs finish ('-': standard output).",
         TCliMode::Ensemble, EnsembleOnly, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Standard output is allowed, and counted toward the one-stream limit.
             return OutputFile(flag, values.back(), g.RunsCsv, g, true);
         },
         nullptr, 0, true},
        {"shard", "K/M|auto",
         "Ensemble: makes only the K-th of M equal slices of the runs and writes their --runs-csv rows, after a first "
         "line \"# velmora-cli ensemble; ...\" that holds the ensemble's identity (the version, the runs, the seed, "
         "the sampling, the ranges, the period, the scenario's and the data files' SHA-256) and the shard (the first "
         "slice also with the header); --merge-shards joins the slices into the whole. auto: K and M of this task of "
         "a Slurm array job, from SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_COUNT.",
         TCliMode::Ensemble, EnsembleOnly, false, "runs-csv",
         [](const QString&, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Checked against the runs in PutEnsembleTogether, after --runs is known.
             g.Shard = values.back();
             return NoError();
         }},
        {"quiet", "", "No progress on standard error, nor what --vary-all clipped or left fixed (the report says it).",
         TCliMode::Ensemble, EnsembleOnly | SensitivityOnly, false, nullptr,
         [](const QString&, const QStringList&, TCliOptions&, TCliGiven& g) {
             // Kept for both the ensemble and the tornado.
             g.Quiet = true;
             return NoError();
         }},

        // The merge of an ensemble's shards.
        {"merge-shards", "OUT",
         "Merges the --runs-csv files of an ensemble's shards, given after the options in shard order (PART...), "
         "into OUT: the whole ensemble's file, as one process writes it with --shard 1/1. Refused, with OUT left as "
         "it was, when a part is of another ensemble (by the identity on its first line), a shard is missing, "
         "repeated or out of order, or a part is not whole.",
         TCliMode::Merge, CliCommandMerge, true, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven&) -> std::optional<QString> {
             // The positional arguments are appended to this option's value, so "--merge-shards
             // all.csv a.csv b.csv" gives the output all.csv and the parts a.csv and b.csv.
             TCliMerge merge;
             merge.OutFile = values.front();
             merge.Parts = values.mid(1);
             // The output must be a named file, as the merged file is written there and not to
             // standard output.
             if (merge.OutFile.isEmpty() || merge.OutFile == QLatin1String("-"))
                 return flag + QStringLiteral(" writes a file, not standard output");
             if (merge.Parts.isEmpty())
                 return flag + QStringLiteral(" needs the shards' files after the options: %1 OUT PART...").arg(flag);
             o.Merge = std::move(merge);
             return NoError();
         },
         nullptr, 0, false, "PART..."},

        // The sensitivity analysis.
        {"tornado", "OUTCOME",
         "One-way sensitivity of OUTCOME ({outcomes}) to each parameter moved alone to the ends of its --vary range, "
         "or +- --vary-all % of its value, or the ranges of the --scenario-file, else +- {tornado-percent} %. --csv "
         "then writes one row per parameter and --charts the tornado chart (tornado.png).",
         TCliMode::Sensitivity, SensitivityOnly, true, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions&, TCliGiven& g) -> std::optional<QString> {
             // The outcome name is looked up as typed; an unknown one lists every valid name.
             const TOutcomeInfo* outcome = FindOutcome(values.back().toStdString());
             if (!outcome)
                 return QStringLiteral("%1 must be one of %2, not \"%3\"")
                     .arg(flag, QString::fromStdString(OutcomeNameList()), values.back());
             g.Tornado = outcome->Outcome;
             return NoError();
         },
         [](const TCliOptions& o) {
             return o.Tornado ? QStringList{QLatin1String(OutcomeInfo(o.Tornado->Outcome).Name)} : QStringList{};
         }},

        // The calibration.
        {"calibrate", "NAME[,NAME...]",
         "Fits these parameters ({calibrated}) of the scenario to the registered history by a hindcast, then runs "
         "the fitted scenario; --json then writes the fit and --charts the two fit charts.",
         TCliMode::Calibration, CalibrationOnly, true, nullptr,
         [](const QString&, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // --calibrate opens the calibration; its names are checked later by
             // ParseCalibrationArgs.
             g.Calibrate = true;
             g.Calibration.Names = values.back();
             return NoError();
         }},
        {"hindcast", "K", "Months of the calibration's hindcast, {hindcast}.", TCliMode::Calibration, CalibrationOnly,
         false, nullptr,
         [](const QString&, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Kept as typed, range-checked in ParseCalibrationArgs.
             g.Calibration.Hindcast = values.back();
             return NoError();
         }},
        {"objective", "poisson|logyear",
         "What the calibration minimises: Poisson deviance of the monthly cases (default) or squared error of the "
         "logarithms of the yearly sums.",
         TCliMode::Calibration, CalibrationOnly, false, nullptr,
         [](const QString&, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Kept as typed; ParseCalibrationArgs decides what names are valid.
             g.Calibration.Objective = values.back();
             return NoError();
         }},
        {"bound", "NAME=LOW:HIGH", "Bounds of a calibrated parameter (repeatable).", TCliMode::Calibration,
         CalibrationOnly, false, nullptr,
         [](const QString&, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Every --bound value, in order.
             g.Calibration.Bounds = values;
             return NoError();
         }},
        {"separate", "", "Calibrates drug users and non-users each to its own series.", TCliMode::Calibration,
         CalibrationOnly, false, nullptr,
         [](const QString&, const QStringList&, TCliOptions&, TCliGiven& g) {
             // A flag: it takes no value.
             g.Calibration.Separate = true;
             return NoError();
         }},
        {"observations", "FILE",
         "Observed data (CSV or .xlsx: registered cases, deaths, people living with HIV or on therapy by period and "
         "group) that --calibrate fits instead of the registered history: periods inside the forecast are compared "
         "with its months, earlier ones with a --hindcast; --json then writes each observation with the model's "
         "value of its period (repeatable).",
         TCliMode::Calibration, CalibrationOnly, false, nullptr,
         [](const QString&, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Every --observations file, in order; PutCalibrationTogether loads them.
             g.Calibration.ObservationFiles = values;
             return NoError();
         }},
        {"starts", "N", "Starting points of the calibration's optimiser (default {starts}).", TCliMode::Calibration,
         CalibrationOnly, false, nullptr,
         [](const QString&, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Kept as typed for ParseCalibrationArgs.
             g.Calibration.Starts = values.back();
             return NoError();
         }},

        {"posterior", "laplace|imis",
         "Calibration: samples the posterior of the fitted parameters: laplace (the normal at the best fit, "
         "truncated to the bounds; 1000 draws) or imis (incremental mixture importance sampling). The summary and "
         "--json then give each parameter's median and 95 % interval, the correlations and the diagnostics. With "
         "--runs, --vary or --vary-all the ensemble is made over the draws: run r takes draw r (again from the first "
         "after the last), the runs default to the number of draws, and the other parameters keep the scenario's "
         "values or their ranges.",
         TCliMode::Calibration, CalibrationOnly, false, nullptr,
         [](const QString&, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // A non-empty method makes PutCalibrationTogether parse the posterior options too.
             g.Posterior.Method = values.back();
             return NoError();
         },
         [](const TCliOptions& o) {
             // Written back only when a posterior was settled.
             return o.Posterior ? QStringList{QLatin1String(PosteriorMethodName(o.Posterior->Method))} : QStringList{};
         }},
        {"prior", "NAME=PRIOR",
         "Posterior: the prior of a calibrated parameter within its bounds: uniform (default), normal:MEAN:SD, "
         "lognormal:MEANLOG:SDLOG or beta:A:B (over the bounds) (repeatable).",
         TCliMode::Calibration, CalibrationOnly, false, "posterior",
         [](const QString&, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Every --prior value, in order.
             g.Posterior.Priors = values;
             return NoError();
         },
         [](const TCliOptions& o) {
             // Prior k belongs to calibrated parameter k; uniform priors are left out, as uniform
             // is the default.
             QStringList lines;
             if (o.Posterior && o.Calibration)
                 for (std::size_t k = 0; k < o.Posterior->Priors.size(); ++k)
                     if (o.Posterior->Priors[k].Kind != TPriorKind::Uniform)
                         lines << QStringLiteral("%1=%2").arg(QLatin1String(o.Calibration->Params[k].Name()),
                                                              QString::fromStdString(
                                                                  PriorText(o.Posterior->Priors[k])));
             return lines;
         }},
        {"imis", "B0,B,J,R",
         "Posterior imis: prior draws, draws a step, most steps and resampled draws (default 10000,1000,100,1000).",
         TCliMode::Calibration, CalibrationOnly, false, "posterior",
         [](const QString&, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // The four sizes as typed, checked by ParsePosteriorArgs.
             g.Posterior.Imis = values.back();
             return NoError();
         },
         [](const TCliOptions& o) {
             // Written back only for an imis posterior, the only method that uses them.
             if (!o.Posterior || o.Posterior->Method != TPosteriorMethod::Imis)
                 return QStringList{};
             const TImisSizes& s = o.Posterior->Imis;
             return QStringList{
                 QStringLiteral("%1,%2,%3,%4").arg(s.InitialDraws).arg(s.StepDraws).arg(s.MaxSteps).arg(s.Resampled)};
         }},
        {"likelihood", "poisson|negbin|negbin:K",
         "Posterior: the likelihood of the registered counts: Poisson (default) or negative binomial, with the "
         "dispersion K given or fitted at the best fit.",
         TCliMode::Calibration, CalibrationOnly, false, "posterior",
         [](const QString&, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Kept as typed for ParsePosteriorArgs.
             g.Posterior.Likelihood = values.back();
             return NoError();
         },
         [](const TCliOptions& o) {
             if (!o.Posterior)
                 return QStringList{};
             if (o.Posterior->Likelihood == TCountLikelihood::Poisson)
                 return QStringList{QStringLiteral("poisson")};
             // A positive dispersion was given as K and is written back; otherwise plain "negbin".
             return QStringList{o.Posterior->Dispersion > 0
                                    ? QStringLiteral("negbin:") +
                                          QString::fromStdString(FormatRoundTrip(o.Posterior->Dispersion))
                                    : QStringLiteral("negbin")};
         }},
        {"checkpoint", "FILE",
         "Posterior imis: keeps the state after every step in FILE and resumes from it when it exists (the same "
         "settings give the same draws as an uninterrupted fit).",
         TCliMode::Calibration, CalibrationOnly, false, "posterior",
         [](const QString& flag, const QStringList& values, TCliOptions&, TCliGiven& g) -> std::optional<QString> {
             // A checkpoint is read back as well as written, so it needs a real file, not standard
             // output.
             if (values.back().isEmpty() || values.back() == QLatin1String("-"))
                 return flag + QStringLiteral(" needs a file name");
             g.Posterior.Checkpoint = values.back();
             return NoError();
         }},
        {"draws-csv", "FILE",
         "Posterior: writes one row per draw: Draw, the calibrated parameters and Weight (the draw's importance "
         "weight before resampling).",
         TCliMode::Calibration, CalibrationOnly, false, "posterior",
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven& g) {
             // The draws CSV may go to standard output.
             return OutputFile(flag, values.back(), o.DrawsCsvFile, g, true);
         },
         nullptr, 0, true},

        // The comparison.
        {"scenario-file", "FILE",
         "Runs a scenario file (.vsc): its parameters, its period, its uncertainty ranges for --runs and --tornado "
         "and, unless --vs is given, its compared preset as --vs. Repeatable: every file is a row of --summary and "
         "--xlsx; the first one is the run written. The files must cover the same period unless --start and --end "
         "give it.",
         TCliMode::Comparison, Any, false, nullptr,
         [](const QString&, const QStringList& values, TCliOptions&, TCliGiven& g) -> std::optional<QString> {
             // Every file is read in the order given; the first one that cannot be read ends the
             // parse with its message.
             for (const QString& fileName : values) {
                 TCliRun run;
                 if (auto error = LoadScenarioFile(fileName, run))
                     return error;
                 g.Files.push_back(run);
             }
             return NoError();
         }},
        {"save-scenario", "FILE", "Writes the scenario the options describe as a scenario file (.vsc).",
         TCliMode::Comparison, Any, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven& g) {
             // Standard output is refused: a scenario file must be a real file.
             return OutputFile(flag, values.back(), o.SaveScenarioFile, g, false);
         }},
        {"summary", "FILE",
         "Writes the comparison table of every --scenario-file, --scenario and --vs run as CSV ('-': standard "
         "output), with the period, the data files and the program version.",
         TCliMode::Comparison, Any, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven& g) {
             // The summary may go to standard output.
             return OutputFile(flag, values.back(), o.SummaryFile, g, true);
         },
         nullptr, RunOnly | CalibrationOnly, true},
        {"csv-dialect", "NAME",
         "The dialect of --csv and --summary: plain (',' between fields, '.' decimals; default) or excel-ru (';' "
         "between fields, ',' decimals, a UTF-8 byte-order mark and CR LF line ends, as Excel with Russian "
         "settings opens it).",
         TCliMode::Output, Any, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven&) -> std::optional<QString> {
             // An unknown dialect name is refused.
             const std::optional<TCsvDialect> dialect = FindCsvDialect(values.back().toStdString());
             if (!dialect)
                 return QStringLiteral("%1 must be plain or excel-ru, not \"%2\"").arg(flag, values.back());
             o.CsvDialect = *dialect;
             return NoError();
         }},
        {"xlsx", "FILE",
         "Writes the comparison as an Excel workbook: a Summary sheet and one sheet per scenario; with --reference a "
         "CEA sheet, and with --runs a PSA sheet of every draw and scenario.",
         TCliMode::Comparison, Any, false, nullptr,
         [](const QString& flag, const QStringList& values, TCliOptions& o, TCliGiven& g) {
             // A workbook cannot go to standard output.
             return OutputFile(flag, values.back(), o.XlsxFile, g, false);
         }},

        // The cost-effectiveness analysis of the comparison.
        {"reference", "NAME",
         "The reference row of --summary, --xlsx and --report (a scenario file's name or a preset: {presets}, added "
         "as a row "
         "when it is not one): adds the columns against it, with programme cost, DALYs, ICERs, the frontier status, "
         "whether each scenario dominates the reference or is dominated by it, net monetary benefit and GDP gained per "
         "rouble. With --runs the scenarios are also run on the same sampled "
         "parameter sets for the PSA sheet and --cea-csv.",
         TCliMode::Comparison, RunOnly | EnsembleOnly | CalibrationOnly, false, nullptr,
         [](const QString&, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Kept as typed; PutCeaTogether finds or adds its row once the compared runs are
             // settled.
             g.Reference = values.back();
             return NoError();
         },
         [](const TCliOptions& o) {
             if (!o.Cea)
                 return QStringList{};
             // Written back as a preset key when the reference row is a plain preset, otherwise by
             // its label.
             const TCliRun& run = o.Compared[o.Cea->Reference];
             return QStringList{run.FileName.isEmpty() && run.Overrides.isEmpty() ? QLatin1String(PresetKey(run.Preset))
                                                                                  : RunLabelOf(run)};
         }},
        {"wtp", "X|FROM:TO:STEPS",
         "Willingness to pay, roubles per DALY averted, for the net monetary benefit (default 200000), or the grid "
         "of the acceptability and value-of-information curves (default 0:1000000:21); repeatable.",
         TCliMode::Comparison, RunOnly | EnsembleOnly | CalibrationOnly, false, "reference",
         [](const QString& flag, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // A single WTP and a grid may both be given, in any number of values.
             return ReadWtp(flag, values, g);
         },
         [](const TCliOptions& o) {
             if (!o.Cea)
                 return QStringList{};
             const THealthEconomicsSettings& s = o.Cea->Settings;
             // Both the WTP and the grid are written back, as FROM:TO:STEPS.
             return QStringList{QString::fromStdString(FormatRoundTrip(s.Wtp)),
                                QStringLiteral("%1:%2:%3")
                                    .arg(QString::fromStdString(FormatRoundTrip(s.WtpFrom)),
                                         QString::fromStdString(FormatRoundTrip(s.WtpTo)))
                                    .arg(s.WtpSteps)};
         }},
        {"discount-costs", "PCT", "Discount rate of the programme cost and of GDP, % a year (default 3).",
         TCliMode::Comparison, RunOnly | EnsembleOnly | CalibrationOnly, false, "reference",
         [](const QString& flag, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Stored as a fraction of the given percentage.
             return ReadEconomicsRate(flag, values.back(), &THealthEconomicsSettings::CostDiscountRate, g);
         },
         [](const TCliOptions& o) { return WriteEconomicsRate(o, &THealthEconomicsSettings::CostDiscountRate); }},
        {"discount-health", "PCT", "Discount rate of life-years and DALYs, % a year (default 3).", TCliMode::Comparison,
         RunOnly | EnsembleOnly | CalibrationOnly, false, "reference",
         [](const QString& flag, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Stored as a fraction of the given percentage.
             return ReadEconomicsRate(flag, values.back(), &THealthEconomicsSettings::HealthDiscountRate, g);
         },
         [](const TCliOptions& o) { return WriteEconomicsRate(o, &THealthEconomicsSettings::HealthDiscountRate); }},
        {"life-expectancy", "idu=Y,other=Y",
         "Years of life a death from HIV takes, for drug users and for others (default idu=30,other=35).",
         TCliMode::Comparison, RunOnly | EnsembleOnly | CalibrationOnly, false, "reference",
         [](const QString& flag, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Pairs go to the two life-expectancy members.
             return ReadEconomicsPairs(flag, values, LifeExpectancyKeys, g);
         },
         [](const TCliOptions& o) { return WriteEconomicsPairs(o, LifeExpectancyKeys); }},
        {"disability-weights", "untreated=W,treated=W",
         "Disability weights of living with HIV without and with antiretroviral therapy (default "
         "untreated=0.274,treated=0.078, the Global Burden of Disease 2013 weights).",
         TCliMode::Comparison, RunOnly | EnsembleOnly | CalibrationOnly, false, "reference",
         [](const QString& flag, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Pairs go to the two disability-weight members.
             return ReadEconomicsPairs(flag, values, DisabilityKeys, g);
         },
         [](const TCliOptions& o) { return WriteEconomicsPairs(o, DisabilityKeys); }},
        {"cea-csv", "FILE",
         "Ensemble with --reference: writes the cost-effectiveness plane's points and 95 % ellipses, the "
         "acceptability curves, the frontier, EVPI and EVPPI as CSV ('-': standard output).",
         TCliMode::Comparison, EnsembleOnly, false, "reference",
         [](const QString& flag, const QStringList& values, TCliOptions&, TCliGiven& g) {
             // Standard output is allowed here.
             return OutputFile(flag, values.back(), g.CeaCsv, g, true);
         },
         nullptr, EnsembleOnly, true},
    };
}

// Each analysis, and the merge of shards (which runs nothing): the command
// bit, what it is called when an option needs it or does not go with it.
struct TCliAnalysis {
    unsigned Command;
    TCliMode Mode;
    const char* Noun; // "an ensemble"; nullptr: named by its options alone
    // Its settings from what the options give, once the runs and the period are known.
    std::optional<QString> (*PutTogether)(TCliOptions& options, const TCliGiven& given);
};
// Declared ahead so the Analyses table can point at them.
std::optional<QString> PutTornadoTogether(TCliOptions& options, const TCliGiven& given);
std::optional<QString> PutEnsembleTogether(TCliOptions& options, const TCliGiven& given);
std::optional<QString> PutCalibrationTogether(TCliOptions& options, const TCliGiven& given);
// The merge takes all it needs from its own option while reading, so it has nothing to put
// together.
std::optional<QString> NothingToPutTogether(TCliOptions&, const TCliGiven&) { return std::nullopt; }
// In the order they are chosen in when the options open more than one.
constexpr TCliAnalysis Analyses[] = {
    {CliCommandMerge, TCliMode::Merge, nullptr, NothingToPutTogether},
    {CliCommandSensitivity, TCliMode::Sensitivity, nullptr, PutTornadoTogether},
    {CliCommandEnsemble, TCliMode::Ensemble, "an ensemble", PutEnsembleTogether},
    {CliCommandCalibration, TCliMode::Calibration, nullptr, PutCalibrationTogether},
};

// The options of the mode that open it, in table order, written with "--".
QStringList Openers(TCliMode mode)
{
    QStringList names;
    for (const TCliOption& option : CliOptionTable())
        if (option.Opens && option.Mode == mode)
            names << QStringLiteral("--") + QLatin1String(option.Name);
    return names;
}

// "an ensemble (--runs, --vary, --vary-all)" or "--tornado".
QString AnalysisName(const TCliAnalysis& analysis)
{
    // An analysis without a noun is named by its openers alone, such as "--tornado".
    const QStringList openers = Openers(analysis.Mode);
    if (!analysis.Noun)
        return openers.join(QStringLiteral(", "));
    return QStringLiteral("%1 (%2)").arg(QLatin1String(analysis.Noun), openers.join(QStringLiteral(", ")));
}

// "an ensemble: give --runs, --vary or --vary-all" or "--calibrate".
QString AnalysisNeeded(const TCliAnalysis& analysis)
{
    // With a noun, the last opener is joined by "or": "an ensemble: give --runs, --vary,
    // --vary-month or --vary-all".
    QStringList openers = Openers(analysis.Mode);
    if (!analysis.Noun)
        return openers.join(QStringLiteral(" or "));
    const QString last = openers.takeLast();
    return QStringLiteral("%1: give %2 or %3")
        .arg(QLatin1String(analysis.Noun), openers.join(QStringLiteral(", ")), last);
}

// Declared ahead of its definition below.
TCliMode ModeOf(unsigned command);

// A plain run is not in Analyses, so its command gives null.
const TCliAnalysis* AnalysisOf(unsigned command)
{
    for (const TCliAnalysis& analysis : Analyses)
        if (analysis.Command == command)
            return &analysis;
    return nullptr;
}

// A command that is no analysis counts as a plain run.
TCliMode ModeOf(unsigned command)
{
    const TCliAnalysis* analysis = AnalysisOf(command);
    return analysis ? analysis->Mode : TCliMode::Run;
}

// Placeholders in the help texts are filled from the program's own values, so help and manual
// follow the code's limits and defaults.
QString HelpText(const TCliOption& option)
{
    QString text = QString::fromLatin1(option.Help);
    text.replace(QStringLiteral("{presets}"), PresetKeys())
        .replace(QStringLiteral("{seed}"), QString::number(DefaultSeed))
        .replace(QStringLiteral("{outcomes}"), QString::fromStdString(OutcomeNameList()))
        .replace(QStringLiteral("{calibrated}"), CalibratedNames())
        .replace(QStringLiteral("{tornado-percent}"), Number(DefaultTornadoPercent))
        .replace(QStringLiteral("{max-runs}"), QString::number(MaxStatisticsRuns))
        .replace(QStringLiteral("{starts}"), QString::number(TCalibrationSettings().Starts))
        .replace(QStringLiteral("{hindcast}"), QStringLiteral("%1 to %2 (default %3)")
                                                   .arg(MinHindcastMonths)
                                                   .arg(MaxHindcastMonths)
                                                   .arg(DefaultHindcastMonths));
    return text;
}

// A parse result of the given kind, exit code and text, with no options.
TCliParseResult Outcome(TCliParseResult::TKind kind, int exitCode, const QString& text)
{
    TCliParseResult result;
    result.Kind = kind;
    result.ExitCode = exitCode;
    result.Text = text;
    return result;
}

// Every refusal exits with CliBadArguments.
TCliParseResult Failure(const QString& message)
{
    return Outcome(TCliParseResult::TKind::Error, CliBadArguments, message);
}

// Help, the version and the manual page are all answers that exit with success.
TCliParseResult Answer(const QString& text) { return Outcome(TCliParseResult::TKind::Help, CliSuccess, text); }

// Shared by --help and the manual page.
const char* const Description = "Runs the Velmora HIV and economy forecast without a window and writes the results.";
// Shared by --help and the manual page, so both give the same exit statuses.
const char* const ExitStatuses =
    "0 success, 2 bad arguments or period, 3 data-file problem, 4 arithmetic failure (after writing what could be "
    "written of a comparison)";

// Text for a roff line: a leading '.' or '\'' would be read as a request, '-' as a hyphen.
QString Roff(QString text)
{
    // The backslash is escaped before '-' is, since escaping it after would double the backslashes
    // just put in front of each hyphen.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e")).replace(QLatin1Char('-'), QStringLiteral("\\-"));
    // A zero-width "\&" in front keeps roff from reading the line as a request.
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

// The title of each mode's subsection in the manual page.
const char* ModeTitle(TCliMode mode)
{
    switch (mode) {
    case TCliMode::Run:
        return "The run";
    case TCliMode::Ensemble:
        return "Uncertainty ensemble";
    case TCliMode::Merge:
        return "Shards of an ensemble";
    case TCliMode::Sensitivity:
        return "One-way sensitivity";
    case TCliMode::Calibration:
        return "Calibration";
    case TCliMode::Comparison:
        return "Scenario files and comparison";
    case TCliMode::Output:
        return "Outputs";
    }
    // For a value outside the enum's cases.
    return "";
}

// The units of the CSV columns, from the tables that name the columns: a share
// is a fraction of the population at the forecast start.
QString CsvColumnsSection()
{
    // The section of the CSV columns, in the units of the series and outcome tables.
    QString page = QStringLiteral(
        ".SH CSV COLUMNS\nEvery CSV file has a header line. \\fB\\-\\-csv\\fR of a run: \\fBMonth\\fR (YYYY\\-MM), "
        "then "
        "one column per monthly series, in these units (a share is a fraction of the population at the forecast "
        "start):\n");
    // One tagged paragraph per monthly series: its name, then its unit.
    for (const TSeriesField& field : RunSeriesFields)
        page += QStringLiteral(".TP\n\\fB%1\\fR\n%2\n")
                    .arg(Roff(QLatin1String(field.Name)), Roff(QLatin1String(field.Unit)));
    page += QStringLiteral(
        ".PP\nWith \\fB\\-\\-runs\\fR, \\fINAME\\fB.p5\\fR ... \\fINAME\\fB.mean\\fR of each charted series carry "
        "that series' unit. \\fB\\-\\-runs\\-csv\\fR and \\fB\\-\\-csv\\fR of a \\fB\\-\\-tornado\\fR give each "
        "parameter in its own unit (as the scenario window labels it) and the outcomes in these units:\n");
    for (const TOutcomeInfo& outcome : Outcomes) {
        QString caption = QString::fromUtf8(outcome.EnglishCaption);
        if (*outcome.Unit == 0) // an index: the present value's unit, as the summary gives it
            caption += QStringLiteral(" (%1)").arg(QLatin1String(SummaryColumns[0].Unit));
        // One tagged paragraph per outcome: its name, then its caption.
        page += QStringLiteral(".TP\n\\fB%1\\fR\n%2\n").arg(Roff(QLatin1String(outcome.Name)), Roff(caption));
    }
    // The summary's units are in its own header, so none is listed here.
    page += QStringLiteral(".PP\n\\fB\\-\\-summary\\fR names the unit of each column in its header, as "
                           "\"Title (unit)\".\n");
    return page;
}

// The manual page velmora-cli.1, written from the same option table as --help,
// one subsection for each mode.
QString ManualPage()
{
    // The page is written in roff, each text that came from tables or help passed through Roff.
    QString page;
    page += QStringLiteral(".TH VELMORA\\-CLI 1 \"\" \"Velmora %1\" \"User Commands\"\n")
                .arg(QLatin1String(VELMORA_VERSION));
    page += QStringLiteral(".SH NAME\nvelmora\\-cli \\- the Velmora HIV and economy forecast without a window\n");
    page += QStringLiteral(".SH SYNOPSIS\n.B velmora\\-cli\n[\\fIOPTION\\fR]...\n");
    // A second synopsis line for each option that takes arguments after the options.
    for (const TCliOption& option : CliOptionTable())
        if (option.Arguments)
            page += QStringLiteral(".br\n.B velmora\\-cli\n\\fB\\-\\-%1\\fR \\fI%2\\fR \\fI%3\\fR\n")
                        .arg(Roff(QLatin1String(option.Name)), Roff(QLatin1String(option.ValueName)),
                             Roff(QLatin1String(option.Arguments)));
    page += QStringLiteral(".SH DESCRIPTION\n%1\n.PP\nWithout \\fB\\-\\-data\\fR the data files are read from the "
                           "working directory and, when they are not there, from the installed data folder; standard "
                           "error says which.\n")
                .arg(Roff(QString::fromLatin1(Description)));
    page += QStringLiteral(".SH OPTIONS\n");
    // Empty at first, so the first option starts a subsection; a new heading starts whenever an
    // option's mode differs from the one before it.
    std::optional<TCliMode> mode;
    for (const TCliOption& option : CliOptionTable()) {
        if (mode != option.Mode) {
            mode = option.Mode;
            page += QStringLiteral(".SS %1\n").arg(Roff(QString::fromLatin1(ModeTitle(option.Mode))));
        }
        page += QStringLiteral(".TP\n\\fB\\-\\-%1\\fR").arg(Roff(QString::fromLatin1(option.Name)));
        // An empty value name marks a flag, which shows no value.
        if (*option.ValueName)
            page += QStringLiteral(" \\fI%1\\fR").arg(Roff(QString::fromLatin1(option.ValueName)));
        if (option.Arguments)
            page += QStringLiteral(" \\fI%1\\fR").arg(Roff(QString::fromLatin1(option.Arguments)));
        page += QLatin1Char('\n') + Roff(HelpText(option)) + QLatin1Char('\n');
    }
    // The help and version options are added by hand, since the table does not hold them.
    page += QStringLiteral(".SS Help\n.TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nShows the options.\n");
    page += QStringLiteral(".TP\n\\fB\\-\\-version\\fR\nShows the version.\n");
    page += QStringLiteral(".SH EXIT STATUS\n%1.\n").arg(Roff(QString::fromLatin1(ExitStatuses)));
    // The data files the run reads.
    page += QStringLiteral(".SH FILES\n.TP\n\\fIHIV_NonDrugUsers.txt\\fR, \\fIHIV_DrugUsers.txt\\fR\n"
                           "The registered HIV cases of the 144 months before the forecast, one number a line.\n");
    page += CsvColumnsSection();
    return page;
}

// The first month of the default period: the calendar month before today's.
std::pair<std::int32_t, std::int32_t> MonthBefore(const QDate& today)
{
    // January goes back a year: any day of January 2025 gives December 2024.
    if (today.month() == 1)
        return {today.year() - 1, 12};
    return {today.year(), today.month() - 1};
}

// The comparison's rows: every --scenario-file in order, then the --scenario
// run when it was asked for (or when no file was given), then the --vs run
// when one was given; the scenario written is the first of them. Without --vs,
// the first file's compared preset is the second run of a plain run or a calibration.
void PutRunsTogether(TCliOptions& options, const TCliGiven& given, unsigned command)
{
    // Taken before anything changes, since a --vs run given on the command line is kept apart from
    // one taken from a scenario file.
    const bool versusGiven = options.Versus.has_value();
    // Scenario files come first, in the order given.
    options.Compared = given.Files;
    // --set without --scenario changes the scenario files; with --scenario,
    // the preset run it adds to them.
    if (!given.Files.empty() && given.SetGiven && !given.ScenarioGiven)
        for (TCliRun& file : options.Compared)
            ReadOverrides(QStringLiteral("--set"), options.Scenario.Overrides, file);
    // With no files the preset run is the only row besides --vs; with files it is added only when
    // --scenario or --path asked for it.
    if (given.Files.empty() || given.ScenarioGiven)
        options.Compared.push_back(options.Scenario);
    if (versusGiven)
        options.Compared.push_back(*options.Versus);
    // The scenario written is the first row: the first file when files were given.
    options.Scenario = options.Compared.front();
    // Only a plain run or a calibration takes the first file's compared preset as --vs, and only
    // when --vs was not given.
    if (!versusGiven && !given.Files.empty() && (command & (CliCommandRun | CliCommandCalibration)))
        options.Versus = PresetRun(given.Files.front().Doc->ComparedPreset);
}

// The period: --start and --end when given; otherwise what every scenario file
// says, which must be the same for all; otherwise the default period.
std::optional<QString> PutPeriodTogether(TCliOptions& options, const TCliGiven& given, const QDate& today)
{
    using TMonth = std::pair<std::int32_t, std::int32_t>;
    // A file without a start month starts the month before today, as the default period does.
    const auto fileStart = [&today](const TScenarioDoc& doc) {
        return doc.HasStart() ? TMonth{*doc.StartYear, *doc.StartMonth} : MonthBefore(today);
    };
    // Given months override the files' months.
    std::optional<TMonth> start = given.Start, end = given.End;
    bool differ = false;
    // Every file is compared with the first, but only on the sides the command line leaves open:
    // with --start given only the ends must agree.
    for (const TCliRun& file : given.Files) {
        const TMonth fromFile = fileStart(*file.Doc), endOfFile{file.Doc->EndYear, file.Doc->EndMonth};
        const TMonth& firstStart = fileStart(*given.Files.front().Doc);
        const TMonth firstEnd{given.Files.front().Doc->EndYear, given.Files.front().Doc->EndMonth};
        differ = differ || (!given.Start && fromFile != firstStart) || (!given.End && endOfFile != firstEnd);
    }
    // Each file's own period is listed so the user can see which one differs.
    if (differ) {
        QStringList periods;
        for (const TCliRun& file : given.Files) {
            const TMonth from = fileStart(*file.Doc);
            periods << QStringLiteral("%1: %2 to %3")
                           .arg(QDir::toNativeSeparators(file.FileName), YearMonth(from.first, from.second),
                                YearMonth(file.Doc->EndYear, file.Doc->EndMonth));
        }
        return QStringLiteral("the scenario files cover different periods (%1); a comparison runs every scenario "
                              "over one period: give it with --start and --end")
            .arg(periods.join(QStringLiteral("; ")));
    }
    // The first file fills whatever the command line left open.
    if (!given.Files.empty()) {
        const TScenarioDoc& first = *given.Files.front().Doc;
        if (!start)
            start = fileStart(first);
        if (!end)
            end = TMonth{first.EndYear, first.EndMonth};
    }
    if (!start)
        start = MonthBefore(today);
    if (!end) {
        // Ten years on, to December: a start of 2024-03 ends in 2034-12.
        end = TMonth{start->first + 10, 12};
        // Only a computed end is checked here; a given end was already bounded by ReadMonth.
        if (end->first > MaxPeriodYear)
            return QStringLiteral("the period from %1 would end in December %2, after the year %3: give --end")
                .arg(YearMonth(start->first, start->second))
                .arg(end->first)
                .arg(MaxPeriodYear);
    }
    std::tie(options.StartYear, options.StartMonth) = *start;
    std::tie(options.EndYear, options.EndMonth) = *end;
    // Filled only to compute the month count of the settled period.
    TModelWorkspace period;
    period.StartMonth = options.StartMonth;
    period.StartYear = options.StartYear;
    period.EndMonth = options.EndMonth;
    period.EndYear = options.EndYear;
    options.MonthCount = ComputeMonthCount(period);
    // A period whose month count is out of range, such as an end before the start, is refused with
    // PeriodMessage.
    if (options.MonthCount < MinMonthCount || options.MonthCount > MaxMonthCount)
        return QString::fromLatin1(PeriodMessage);
    return std::nullopt;
}

// The ranges of an analysis: --vary-all, then each --vary and --vary-month in
// its place; without either, the ranges of the scenario file, else those of
// the +- fallbackPercent filler (none without it). What a percentage filler
// clipped or left fixed goes to note. A knot's range takes its knot's month
// from the scenario's path.
std::vector<TParamRange> RangesOf(const TCliOptions& options, const TCliGiven& given,
                                  std::optional<double> fallbackPercent, std::string& note)
{
    // A scenario file's ranges count only when the run written is a file and the file has at least
    // one.
    const bool fileRanges = options.Scenario.Doc && !ScenarioFileRanges(*options.Scenario.Doc).empty();
    // File ranges are used as they stand only when neither --vary nor --vary-all is given.
    if (!given.VaryAll && given.Vary.empty() && fileRanges)
        return ScenarioFileRanges(*options.Scenario.Doc);
    // --vary-all wins; otherwise the fallback fills only when no --vary was given, so a tornado
    // with --vary moves just those parameters and an ensemble without either fills nothing.
    const std::optional<double> percent = given.VaryAll        ? given.VaryAll
                                          : given.Vary.empty() ? fallbackPercent
                                                               : std::nullopt;
    const TPercentFill fill = percent ? FillAroundParams(options.Scenario.Params, *percent) : TPercentFill{};
    std::vector<TParamRange> ranges = fill.Ranges;
    // Each given range is copied, so setting its knot month does not change what was given.
    for (TParamRange range : given.Vary) {
        if (range.Target != TRangeTarget::Constant) {
            const TParamPath* path = options.Scenario.Params.Paths.Find(range.Member());
            // A knot past the path's end keeps no month here; RangesFitScenario refuses it next.
            if (path && range.Knot < path->Knots.size())
                range.KnotAt = path->Knots[range.Knot].Month;
        }
        const auto same = [&range](const TParamRange& r) {
            return r.Field == range.Field && r.Target == range.Target && r.Knot == range.Knot;
        };
        // A constant's range and knot ranges of one parameter do not go together: the given one wins.
        std::erase_if(ranges, [&](const TParamRange& r) {
            return same(r) || (r.Field == range.Field &&
                               (r.Target == TRangeTarget::Constant) != (range.Target == TRangeTarget::Constant));
        });
        ranges.push_back(range);
    }
    // Put back in record order, so the given order of the --vary options does not change the
    // analysis.
    ranges = InRecordOrder(std::move(ranges));
    // The note reports only what the filler still holds after the given ranges replaced theirs.
    if (percent)
        note = PercentFillMessage(StillFilled(fill, ranges));
    return ranges;
}

// The ranges against the scenario they vary: a constant's range on a
// parameter with a path, or a knot the path does not have, is refused.
std::optional<QString> RangesFitScenario(const TCliOptions& options, const std::vector<TParamRange>& ranges)
{
    // A constant range on a parameter with a path, or a knot the path does not have, gives the
    // message of CheckRangesFitParams.
    if (const std::string message = CheckRangesFitParams(ranges, options.Scenario.Params); !message.empty())
        return QString::fromStdString(message);
    return std::nullopt;
}

bool WritesStatistics(const TCliOptions& options)
{
    // These outputs need every run's results, unlike --runs-csv, whose rows are written run by
    // run.
    return !options.CsvFile.isEmpty() || !options.JsonFile.isEmpty() || !options.ChartsDir.isEmpty() ||
           !options.ReportFile.isEmpty();
}

std::optional<QString> PutEnsembleTogether(TCliOptions& options, const TCliGiven& given)
{
    TCliEnsemble ensemble;
    ensemble.RunsCsvFile = given.RunsCsv;
    const bool statistics = WritesStatistics(options);
    if (given.Runs) {
        // The larger MaxRowRuns holds only when --runs-csv is the ensemble's only output.
        const std::uint64_t max = statistics || ensemble.RunsCsvFile.isEmpty() ? MaxStatisticsRuns : MaxRowRuns;
        const std::optional<std::uint64_t> count = ParseCount(*given.Runs, 1, max);
        if (!count)
            return QStringLiteral("--runs must be a whole number from 1 to %1%2, not \"%3\"")
                .arg(max)
                .arg(max == MaxStatisticsRuns ? QStringLiteral(" (10000000 with --runs-csv alone)") : QString())
                .arg(*given.Runs);
        ensemble.Runs = *count;
        ensemble.RunsGiven = true;
    }
    if (given.Seed) {
        // Any unsigned 64-bit value, 0 included.
        const std::optional<std::uint64_t> value =
            ParseCount(*given.Seed, 0, std::numeric_limits<std::uint64_t>::max());
        if (!value)
            return QStringLiteral("--seed must be a whole number from 0 to 18446744073709551615, not \"%1\"")
                .arg(*given.Seed);
        ensemble.Seed = *value;
    }
    // Unset options keep the ensemble's defaults.
    ensemble.Sampling = given.Sampling.value_or(ensemble.Sampling);
    ensemble.Threads = given.Threads.value_or(ensemble.Threads);
    // Parsed after --runs, since M is bounded by the number of runs, whether given or the default.
    if (given.Shard) {
        static const QRegularExpression pattern(QStringLiteral("^(\\d{1,20})/(\\d{1,20})$"));
        const QRegularExpressionMatch match = pattern.match(*given.Shard);
        std::uint64_t k = 0, m = 0; // 0: not given
        if (*given.Shard == QLatin1String("auto")) {
            // auto takes K and M from the Slurm array variables; its own message comes back on
            // failure.
            if (auto error = ShardOfSlurmArray(QProcessEnvironment::systemEnvironment(), ensemble.Runs, k, m,
                                               ensemble.ShardSource))
                return error;
        } else if (match.hasMatch()) {
            // M from 1 to the runs and K from 1 to M: with 1000 runs "3/4" gives K 3 of M 4, while
            // "5/4" leaves K 0 and is refused.
            m = ParseCount(match.captured(2), 1, ensemble.Runs).value_or(0);
            k = m > 0 ? ParseCount(match.captured(1), 1, m).value_or(0) : 0;
        }
        if (k == 0)
            return QStringLiteral("--shard expects K/M with 1 <= K <= M <= --runs (%1), or auto, not \"%2\"")
                .arg(ensemble.Runs)
                .arg(*given.Shard);
        // A shard makes only some runs, so outputs that need every run cannot go with it.
        if (statistics)
            return QStringLiteral(
                "--shard writes --runs-csv rows only; --csv, --json, --charts and --report need every run");
        ensemble.ShardIndex = k;
        ensemble.ShardCount = m;
        ensemble.Sharded = true;
    }
    ensemble.Quiet = given.Quiet;
    // No fallback percentage: without --vary, --vary-all or file ranges an ensemble varies
    // nothing.
    ensemble.Ranges = RangesOf(options, given, std::nullopt, ensemble.RangeNote);
    if (auto error = RangesFitScenario(options, ensemble.Ranges))
        return error;
    options.Ensemble = std::move(ensemble);
    return std::nullopt;
}

// The reference row (a row whose name or preset it is, else the preset added
// as a row) and the definitions: the first scenario file's, then the options'.
std::optional<QString> PutCeaTogether(TCliOptions& options, const TCliGiven& given)
{
    // Without --reference there is no cost-effectiveness analysis at all.
    if (!given.Reference)
        return std::nullopt;
    TCliCea cea;
    cea.CsvFile = given.CeaCsv;
    // The first scenario file's settings are the base, then each option in order, then the grid.
    if (!given.Files.empty() && given.Files.front().Doc->HealthEconomics)
        cea.Settings = *given.Files.front().Doc->HealthEconomics;
    for (const auto& [member, value] : given.Economics)
        cea.Settings.*member = value;
    if (given.WtpGrid) {
        cea.Settings.WtpSteps = given.WtpGrid->first;
        cea.Settings.WtpFrom = given.WtpGrid->second.first;
        cea.Settings.WtpTo = given.WtpGrid->second.second;
    }
    // The settled settings are checked before the reference row is looked for.
    if (const std::string problem = CheckHealthEconomicsSettings(cea.Settings); !problem.empty())
        return QString::fromStdString(problem);
    const QString& name = *given.Reference;
    std::optional<std::size_t> row;
    // A row whose label is the name is taken first, so a scenario file can be named as the
    // reference.
    for (std::size_t i = 0; i < options.Compared.size() && !row; ++i)
        if (RunLabelOf(options.Compared[i]) == name)
            row = i;
    const std::optional<TPreset> preset = PresetFromKey(name.toStdString());
    // Then a plain preset row: no file and no overrides, of the preset whose key is the name.
    for (std::size_t i = 0; i < options.Compared.size() && !row && preset; ++i)
        if (options.Compared[i].FileName.isEmpty() && options.Compared[i].Preset == *preset &&
            options.Compared[i].Overrides.isEmpty())
            row = i;
    // A preset found in no row is added as a new last row.
    if (!row && preset) {
        options.Compared.push_back(PresetRun(*preset));
        row = options.Compared.size() - 1;
    }
    // Neither a row nor a preset: the message lists every row's label and the preset keys.
    if (!row) {
        QStringList names;
        for (const TCliRun& run : options.Compared)
            names << QLatin1Char('"') + RunLabelOf(run) + QLatin1Char('"');
        return QStringLiteral("--reference: \"%1\" is neither a row of the comparison (%2) nor a preset (%3)")
            .arg(name, names.join(QStringLiteral(", ")), PresetKeys());
    }
    cea.Reference = *row;
    options.Cea = std::move(cea);
    return std::nullopt;
}

std::optional<QString> PutTornadoTogether(TCliOptions& options, const TCliGiven& given)
{
    // The tornado's settings from the outcome, threads and ranges given.
    TCliTornado tornado;
    tornado.Outcome = *given.Tornado;
    tornado.Threads = given.Threads.value_or(tornado.Threads);
    // Without --vary, --vary-all or file ranges the tornado moves every parameter by the default
    // percentage.
    tornado.Ranges = RangesOf(options, given, DefaultTornadoPercent, tornado.RangeNote);
    if (auto error = RangesFitScenario(options, tornado.Ranges))
        return error;
    tornado.Quiet = given.Quiet;
    options.Tornado = std::move(tornado);
    return std::nullopt;
}

std::optional<QString> PutCalibrationTogether(TCliOptions& options, const TCliGiven& given)
{
    TCalibrationSettings settings;
    // Checks the calibration's own options before they are tied to the scenario.
    if (auto error = ParseCalibrationArgs(given.Calibration, settings))
        return error;
    // A parameter with a path cannot be calibrated as a constant.
    if (const std::string message = CheckCalibratedWithoutPaths(settings, options.Scenario.Params); !message.empty())
        return QStringLiteral("--calibrate: ") + QString::fromStdString(message);
    // Kept even when empty, so the outputs know whether files were given.
    options.ObservationFiles = given.Calibration.ObservationFiles;
    if (!given.Calibration.ObservationFiles.isEmpty()) {
        if (auto error = LoadObservationFiles(given.Calibration.ObservationFiles, options.ObservationSets,
                                              settings.Observations))
            return error;
        // Observation periods are placed against the forecast start, which is why the period is
        // settled before the analyses.
        settings.ForecastStart = CalendarMonth(options.StartYear, options.StartMonth);
    } else if (options.Scenario.Doc && !options.Scenario.Doc->Observations.empty()) {
        // The observations saved in the scenario file, unless others are given.
        options.ObservationSets = options.Scenario.Doc->Observations;
        // Marks the observations as the file's own, not from --observations.
        options.ObservationsFromScenarioFile = true;
        // The file's sets are flattened into one list for the fit.
        for (const TObservationSet& set : options.ObservationSets)
            settings.Observations.insert(settings.Observations.end(), set.Observations.begin(), set.Observations.end());
        settings.ForecastStart = CalendarMonth(options.StartYear, options.StartMonth);
    }
    options.Calibration = settings;
    // The posterior is parsed against the settled calibration settings.
    if (!given.Posterior.Method.isEmpty()) {
        TCalibrationPosterior posterior;
        if (auto error = ParsePosteriorArgs(given.Posterior, settings, posterior))
            return error;
        options.Posterior = posterior;
    }
    return std::nullopt;
}

} // namespace

// Built on the first call and shared by every later one.
const std::vector<TCliOption>& CliOptionTable()
{
    static const std::vector<TCliOption> table = MakeOptionTable();
    return table;
}

unsigned CliCommandOf(const TCliOptions& options)
{
    // Tested in the order of the Analyses table; an ensemble over a posterior has both an ensemble
    // and a calibration and reports the ensemble.
    if (options.Merge)
        return CliCommandMerge;
    if (options.Tornado)
        return CliCommandSensitivity;
    if (options.Ensemble)
        return CliCommandEnsemble;
    if (options.Calibration)
        return CliCommandCalibration;
    return CliCommandRun;
}

QString RunLabelOf(const TCliRun& run)
{
    // The run's name, else its preset's title, then its overrides in parentheses: name "a" with
    // override "X=1" gives "a (X=1)".
    QString label = run.Name.isEmpty() ? QLatin1String(PresetTitle(run.Preset)) : run.Name;
    if (!run.Overrides.isEmpty())
        label += QStringLiteral(" (") + run.Overrides.join(QStringLiteral(", ")) + QLatin1Char(')');
    return label;
}

TCliParseResult ParseCliArguments(const QStringList& arguments, const QDate& today)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description) + QStringLiteral("\nExit status: ") +
                                     QString::fromLatin1(ExitStatuses) + QLatin1Char('.'));
    // Help, version and the hidden manual option come before the table's options.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    parser.addOption(help);
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Shows the version."));
    parser.addOption(version);
    // Hidden from --help, as the manual page is made for packaging.
    QCommandLineOption manual(QStringLiteral("help-man"), QStringLiteral("Writes the manual page."));
    manual.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(manual);
    const std::vector<TCliOption>& table = CliOptionTable();
    // Each table option gets its help with the placeholders filled; an empty value name makes it a
    // flag that takes no value.
    for (const TCliOption& option : table) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(option.Name), HelpText(option),
                                            QString::fromLatin1(option.ValueName)));
        // Listed for the help text only, with "..." dropped from the name, such as "PART" for
        // "PART...".
        if (option.Arguments)
            parser.addPositionalArgument(QString::fromLatin1(option.Arguments).remove(QStringLiteral("...")),
                                         QStringLiteral("With --%1: the arguments after the options.")
                                             .arg(QLatin1String(option.Name)),
                                         QStringLiteral("[%1]").arg(QLatin1String(option.Arguments)));
    }

    // Unknown options and missing values end here with the parser's own message.
    if (!parser.parse(arguments))
        return Failure(parser.errorText());
    // Help is answered before the version and the manual page, and before any option is checked.
    if (parser.isSet(help))
        return Answer(parser.helpText());
    if (parser.isSet(version))
        return Answer(QStringLiteral("velmora-cli %1\n").arg(QLatin1String(VELMORA_RELEASE)));
    if (parser.isSet(manual))
        return Answer(ManualPage());
    // The command: the first analysis an option opens, else a plain run; then
    // every option given must go with it.
    const auto given = [&parser](const TCliOption& option) { return parser.isSet(QLatin1String(option.Name)); };
    // Analyses are tried in table order and the first with a given opener wins: --tornado with
    // --runs makes a sensitivity analysis, and --runs then fails as not going with it.
    unsigned command = CliCommandRun;
    for (const TCliAnalysis& analysis : Analyses)
        if (command == CliCommandRun)
            for (const TCliOption& option : table)
                if (option.Opens && option.Mode == analysis.Mode && given(option))
                    command = analysis.Command;
    // The arguments after the options belong to the option of the command that takes them.
    const TCliOption* takesArguments = nullptr;
    // Only an option of this command that is given takes the arguments after the options.
    for (const TCliOption& option : table)
        if (option.Arguments && (option.GoesWith & command) && given(option))
            takesArguments = &option;
    // Arguments after the options with no option to take them are refused, the first of them
    // named.
    if (!takesArguments && !parser.positionalArguments().isEmpty())
        return Failure(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
    // An ensemble over a posterior's draws: the calibration comes first, and
    // its options go with the ensemble.
    const bool posteriorEnsemble = command == CliCommandEnsemble && parser.isSet(QStringLiteral("calibrate")) &&
                                   parser.isSet(QStringLiteral("posterior"));
    for (const TCliOption& option : table) {
        if (!given(option))
            continue;
        const QString flag = QStringLiteral("--") + QLatin1String(option.Name);
        const bool ofPosteriorEnsemble = posteriorEnsemble && option.Mode == TCliMode::Calibration;
        // An option that does not go with an opened analysis is refused by the analysis's name;
        // with a plain run the message names the analysis it needs.
        if (!(option.GoesWith & command) && !ofPosteriorEnsemble) {
            if (command != CliCommandRun)
                return Failure(QStringLiteral("%1 does not go with %2").arg(flag, AnalysisName(*AnalysisOf(command))));
            const TCliAnalysis* needed = nullptr;
            // An analysis of the option's own mode is preferred, else the first whose command the
            // option goes with: --seed with a plain run needs an ensemble.
            for (const TCliAnalysis& analysis : Analyses)
                if (analysis.Mode == option.Mode || (!needed && (option.GoesWith & analysis.Command)))
                    needed = &analysis;
            return Failure(QStringLiteral("%1 needs %2").arg(flag, AnalysisNeeded(*needed)));
        }
        // An option that needs another, such as --vs-set needing --vs, is refused without it.
        if (option.Needs && !parser.isSet(QLatin1String(option.Needs)))
            return Failure(QStringLiteral("%1 needs --%2").arg(flag, QLatin1String(option.Needs)));
    }

    // The baseline preset is the scenario until --scenario or a scenario file says otherwise.
    TCliOptions options;
    options.Scenario = PresetRun(TPreset::Baseline);
    options.Today = today;
    TCliGiven parts;
    // Repeated values are all passed in order; the taking option also gets the arguments after the
    // options.
    for (const TCliOption& option : table)
        if (given(option))
            if (auto error = option.Read(QStringLiteral("--") + QLatin1String(option.Name),
                                         parser.values(QLatin1String(option.Name)) +
                                             (&option == takesArguments ? parser.positionalArguments() : QStringList()),
                                         options, parts))
                return Failure(*error);
    // More than one output to standard output is refused, listing the outputs of this command that
    // could use it and any other flag given as "-".
    if (parts.ToStandardOutput.size() > 1) {
        // The outputs of this command that can take standard output, and any other given so.
        QStringList names;
        for (const TCliOption& option : table) {
            const QString flag = QStringLiteral("--") + QLatin1String(option.Name);
            const bool ofCommand =
                (option.Mode == TCliMode::Output || option.Mode == ModeOf(command)) && (option.GoesWith & command);
            if (option.StandardOutput && (ofCommand || parts.ToStandardOutput.contains(flag)))
                names << flag;
        }
        // The last name is joined by "and": "only one of --csv, --json and --summary".
        const QString last = names.takeLast();
        return Failure(QStringLiteral("only one of %1 and %2 can write to standard output")
                           .arg(names.join(QStringLiteral(", ")), last));
    }

    // The runs come first: the period reads the scenario files, and the analyses read the scenario
    // written.
    PutRunsTogether(options, parts, command);
    if (auto error = PutPeriodTogether(options, parts, today))
        return Failure(*error);
    // A posterior ensemble also puts the calibration together, after the ensemble, as the
    // ensemble's runs default to its draws below.
    for (const TCliAnalysis& analysis : Analyses)
        if (analysis.Command == command || (posteriorEnsemble && analysis.Command == CliCommandCalibration))
            if (auto error = analysis.PutTogether(options, parts))
                return Failure(*error);
    // The runs follow the number of draws only when --runs was not given: the imis resample size
    // or the Laplace draws.
    if (posteriorEnsemble && !options.Ensemble->RunsGiven)
        options.Ensemble->Runs = options.Posterior->Method == TPosteriorMethod::Imis ? options.Posterior->Imis.Resampled
                                                                                     : options.Posterior->LaplaceDraws;
    // Last, as --reference may add a row to the compared runs.
    if (auto error = PutCeaTogether(options, parts))
        return Failure(*error);

    // A run with the settled options and success as its exit code.
    TCliParseResult result = Outcome(TCliParseResult::TKind::Run, CliSuccess, QString());
    result.Options = std::move(options);
    return result;
}
