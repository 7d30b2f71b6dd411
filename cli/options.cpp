#include "cli/options.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cctype>
#include <cmath>
#include <limits>

#include "model/ranges.h"
#include "cli/calibrate.h"
#include "model/modelrun.h"
#include "model/numtext.h"
#include "velmora/version.h"

namespace {

// How far --tornado moves each parameter without --vary or --vary-all: +- this % of its value.
constexpr double DefaultTornadoPercent = 10;

const char* const PeriodMessage = "!!!Forecasting period is from 2 months to 50 years!!!";

QString ValidParameterNames()
{
    QStringList names;
    for (const TParameterInfo& field : ScenarioParameters)
        names << QString::fromLatin1(field.Name);
    return names.join(QStringLiteral(", "));
}

QString PresetKeys()
{
    QStringList keys;
    for (TPreset preset : PresetList)
        keys << QString::fromLatin1(PresetKey(preset));
    return keys.join(QLatin1Char('|'));
}

// Reads the preset named by key and writes the NAME=VALUE overrides over it.
std::optional<QString> ResolveRun(const QString& option, const QString& key, const QStringList& overrides, TCliRun& run)
{
    const std::optional<TPreset> preset = PresetFromKey(key.toStdString());
    if (!preset)
        return QStringLiteral("%1 must be one of %2, not \"%3\"").arg(option, PresetKeys(), key);
    run.Preset = *preset;
    run.Params = PresetParams(*preset);
    run.Overrides = overrides;
    const QString setOption = option == QLatin1String("--vs") ? QStringLiteral("--vs-set") : QStringLiteral("--set");
    for (const QString& assignment : overrides) {
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        if (equals <= 0)
            return QStringLiteral("%1 expects NAME=VALUE, not \"%2\"").arg(setOption, assignment);
        const QString name = assignment.left(equals);
        const QString valueText = assignment.mid(equals + 1);
        const TParameterInfo* field = FindParameter(name.toStdString());
        if (!field)
            return QStringLiteral("%1: unknown parameter \"%2\"; valid names: %3")
                .arg(setOption, name, ValidParameterNames());
        const std::optional<double> value = ParseDecimal(valueText.toStdString(), '.');
        if (!value)
            return QStringLiteral("%1 %2: \"%3\" is not a number (use '.' as the decimal separator)")
                .arg(setOption, name, valueText);
        run.Params.*field->Member = *value;
    }
    return std::nullopt;
}

// "YYYY-MM" with a month 01..12.
bool ParseYearMonth(const QString& text, std::int32_t& year, std::int32_t& month)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    year = match.captured(1).toInt();
    month = match.captured(2).toInt();
    return month >= 1 && month <= 12;
}

bool ParseSize(const QString& text, QSize& size)
{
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

TCliParseResult Failure(const QString& message)
{
    TCliParseResult result;
    result.Kind = TCliParseResult::TKind::Error;
    result.ExitCode = CliBadArguments;
    result.Text = message;
    return result;
}

// The options after --help: name, value name ("" for a switch), help text, default.
struct TOptionSpec {
    const char* Name;
    const char* ValueName;
    const char* Description;
    const char* Default;
};
constexpr TOptionSpec OptionSpecs[] = {
    {"scenario", "NAME", "Parameter set to run: baseline|optimistic|pessimistic|user (default baseline).", "baseline"},
    {"set", "NAME=VALUE",
     "Overrides one parameter (repeatable); NAME is a field of TScenarioParams, VALUE uses '.' as decimal "
     "separator.",
     ""},
    {"start", "YYYY-MM", "First forecast month (default: the month before today).", ""},
    {"end", "YYYY-MM", "Last forecast month (default: December of the start year + 10).", ""},
    {"data", "DIR",
     "Folder of HIV_DrugUsers.txt and HIV_NonDrugUsers.txt (default: the current folder, or the installed data "
     "folder when they are not there).",
     "."},
    {"csv", "FILE", "Writes the monthly results as CSV ('-': standard output).", ""},
    {"json", "FILE", "Writes the whole run as JSON ('-': standard output).", ""},
    {"charts", "DIR", "Writes the ten charts as PNG files (01-GdpLevel.png ... 10-Consumption.png).", ""},
    {"size", "WxH", "Size of each chart image (default 204x184).", ""},
    {"vs", "NAME", "Second run, drawn as the user-defined line of compare charts.", ""},
    {"vs-set", "NAME=VALUE", "Overrides one parameter of the --vs run (repeatable).", ""},
    {"no-grid", "", "Draws the charts without grid lines.", ""},
    {"report", "FILE.pdf",
     "Writes an A4 PDF report of the scenario (with the --vs run and the ensemble when given): parameters, results, "
     "the ten charts, the analyses, the data files and the command line that reproduces it.",
     ""},
    {"runs", "N",
     "Makes an ensemble of N runs with sampled parameters (default 1000; up to 10000, or 10000000 with --runs-csv "
     "alone). --csv, --json and --charts then carry the quantiles 5, 25, 50, 75, 95 and the mean of each month.",
     ""},
    {"vary", "NAME=LOW:HIGH",
     "Ensemble: samples parameter NAME uniformly from LOW to HIGH, or triangularly with NAME=LOW:MODE:HIGH "
     "(repeatable).",
     ""},
    {"vary-all", "PCT", "Ensemble: every parameter uniformly within +- PCT % of its value.", ""},
    {"seed", "S", "Ensemble or calibration: the seed of the sampling or of the starting points (default 20240601).",
     ""},
    {"sampling", "METHOD", "Ensemble: lhs (Latin hypercube, default) or random.", ""},
    {"threads", "K", "Ensemble: the number of threads (default: every core).", ""},
    {"runs-csv", "FILE", "Ensemble: one row per run, written as the runs finish ('-': standard output).", ""},
    {"shard", "K/M",
     "Ensemble: makes only the K-th of M equal slices of the runs and writes their --runs-csv rows (the first "
     "slice with the header), so that the slices concatenate to the whole.",
     ""},
    {"quiet", "", "No progress on standard error.", ""},
    {"tornado", "OUTCOME",
     "One-way sensitivity of OUTCOME (GdpPresentValue, GdpLossToHiv, HivInfectedLast, HivDeathsTotal, "
     "HivTreatmentCostTotal, BudgetBalanceLast or GdpLevelLast) to each parameter moved alone to the ends of its "
     "--vary range, or +- --vary-all % of its value (default 10). --csv then writes one row per parameter and "
     "--charts the tornado chart (tornado.png).",
     ""},
    {"scenario-file", "FILE",
     "Runs a scenario file (.vsc): its parameters, its period and, unless --vs is given, its compared preset "
     "as --vs. Repeatable: every file is a row of --summary and --xlsx; the first one is the run written.",
     ""},
    {"save-scenario", "FILE", "Writes the scenario the options describe as a scenario file (.vsc).", ""},
    {"summary", "FILE",
     "Writes the comparison table of every --scenario-file (and --scenario) as CSV ('-': standard output).", ""},
    {"xlsx", "FILE", "Writes the comparison as an Excel workbook: a Summary sheet and one sheet per scenario.", ""},
    {"calibrate", "NAME[,NAME...]",
     "Fits these parameters (TransmissionIdu, TransmissionNonIdu, TransmissionIduToNonIdu, IduGrowth, Multiplier, "
     "PopulationGrowth) of the scenario to the registered history by a hindcast, then runs the fitted scenario; "
     "--json then writes the fit and --charts the two fit charts.",
     ""},
    {"hindcast", "K", "Months of the calibration's hindcast, 12 to 120 (default 36).", ""},
    {"objective", "poisson|logyear",
     "What the calibration minimises: Poisson deviance of the monthly cases (default) or squared error of the "
     "logarithms of the yearly sums.",
     ""},
    {"bound", "NAME=LOW:HIGH", "Bounds of a calibrated parameter (repeatable).", ""},
    {"separate", "", "Calibrates drug users and non-users each to its own series.", ""},
    {"starts", "N", "Starting points of the calibration's optimiser (default 8).", ""},
};

// Reads every --scenario-file; the first problem ends the parse.
std::optional<QString> LoadScenarioFiles(const QStringList& fileNames, std::vector<TCliRun>& runs)
{
    for (const QString& fileName : fileNames) {
        const TScenarioDocReading reading =
            LoadScenarioDoc(std::filesystem::path(QFile::encodeName(fileName).toStdString()));
        if (const auto* error = std::get_if<TScenarioDocError>(&reading))
            return QString::fromStdString(ScenarioDocMessage(fileName.toStdString(), *error));
        TCliRun run;
        run.Preset = TPreset::UserDefined;
        run.Doc = std::get<TScenarioDoc>(reading);
        run.Params = run.Doc->Params;
        run.FileName = fileName;
        run.Name =
            run.Doc->Name.empty() ? QFileInfo(fileName).completeBaseName() : QString::fromStdString(run.Doc->Name);
        runs.push_back(run);
    }
    return std::nullopt;
}

// A whole number from min to max, digits only.
std::optional<std::uint64_t> ParseCount(const QString& text, std::uint64_t min, std::uint64_t max)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,20}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<std::size_t> FieldOf(const QString& name)
{
    const TParameterInfo* parameter = FindParameter(name.toStdString());
    return parameter != nullptr ? std::optional(ParameterIndex(*parameter)) : std::nullopt;
}

// NAME=LOW:HIGH or NAME=LOW:MODE:HIGH into range.
std::optional<QString> ParseVary(const QString& text, TParamRange& range)
{
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return QStringLiteral("--vary expects NAME=LOW:HIGH or NAME=LOW:MODE:HIGH, not \"%1\"").arg(text);
    const QString name = text.left(equals);
    const std::optional<std::size_t> field = FieldOf(name);
    if (!field)
        return QStringLiteral("--vary: unknown parameter \"%1\"; valid names: %2").arg(name, ValidParameterNames());
    const QStringList parts = text.mid(equals + 1).split(QLatin1Char(':'));
    if (parts.size() != 2 && parts.size() != 3)
        return QStringLiteral("--vary %1 expects LOW:HIGH or LOW:MODE:HIGH, not \"%2\"")
            .arg(name, text.mid(equals + 1));
    std::vector<double> values;
    for (const QString& part : parts) {
        const std::optional<double> value = ParseDecimal(part.toStdString(), '.');
        if (!value)
            return QStringLiteral("--vary %1: \"%2\" is not a number (use '.' as the decimal separator)")
                .arg(name, part);
        values.push_back(*value);
    }
    range = parts.size() == 2 ? UniformRange(*field, values[0], values[1])
                              : TriangularRange(*field, values[0], values[1], values[2]);
    if (std::string message = CheckParamRange(range); !message.empty()) {
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
        return QStringLiteral("--vary: ") + QString::fromStdString(message);
    }
    return std::nullopt;
}

// --threads K into threads (left as it is without the option).
std::optional<QString> ParseThreads(const QCommandLineParser& parser, unsigned& threads)
{
    const QString option = QStringLiteral("threads");
    if (!parser.isSet(option))
        return std::nullopt;
    const std::optional<std::uint64_t> count = ParseCount(parser.value(option), 1, 1024);
    if (!count)
        return QStringLiteral("--threads must be a whole number from 1 to 1024, not \"%1\"").arg(parser.value(option));
    threads = static_cast<unsigned>(*count);
    return std::nullopt;
}

// The ranges of --vary-all and --vary around params, appended to ranges in field order.
std::optional<QString> ParseRanges(const QCommandLineParser& parser, const TScenarioParams& params,
                                   std::vector<TParamRange>& ranges)
{
    const QString vary = QStringLiteral("vary"), varyAll = QStringLiteral("vary-all");
    // --vary-all first, then each --vary in its place; a parameter given twice by --vary is an error.
    std::vector<std::optional<TParamRange>> byField(ScenarioParameters.size());
    if (parser.isSet(varyAll)) {
        const std::optional<double> percent = ParseDecimal(parser.value(varyAll).toStdString(), '.');
        if (!percent || !std::isfinite(*percent) || *percent < 0)
            return QStringLiteral("--vary-all expects a percentage of 0 or more, not \"%1\"")
                .arg(parser.value(varyAll));
        for (const TParamRange& range : RangesAroundParams(params, *percent))
            byField[range.Field] = range;
    }
    std::vector<bool> varied(ScenarioParameters.size(), false);
    for (const QString& text : parser.values(vary)) {
        TParamRange range;
        if (auto error = ParseVary(text, range))
            return error;
        if (varied[range.Field])
            return QStringLiteral("--vary: %1 is given twice").arg(QLatin1String(range.Name()));
        varied[range.Field] = true;
        byField[range.Field] = range;
    }
    for (const std::optional<TParamRange>& range : byField)
        if (range)
            ranges.push_back(*range);
    return std::nullopt;
}

// The ensemble options, when any of them is given, into options.Ensemble.
std::optional<QString> ParseEnsemble(const QCommandLineParser& parser, TCliOptions& options)
{
    const QString runs = QStringLiteral("runs"), vary = QStringLiteral("vary"), varyAll = QStringLiteral("vary-all"),
                  seed = QStringLiteral("seed"), sampling = QStringLiteral("sampling"),
                  threads = QStringLiteral("threads"), runsCsv = QStringLiteral("runs-csv"),
                  shard = QStringLiteral("shard"), quiet = QStringLiteral("quiet");
    if (!parser.isSet(runs) && !parser.isSet(vary) && !parser.isSet(varyAll)) {
        const bool calibrates = parser.isSet(QStringLiteral("calibrate"));
        for (const QString& option : {seed, sampling, threads, runsCsv, shard, quiet})
            if (parser.isSet(option) && !(option == seed && calibrates))
                return QStringLiteral("--%1 needs an ensemble: give --runs, --vary or --vary-all").arg(option);
        return std::nullopt;
    }
    if (options.Versus)
        return QStringLiteral("--vs does not go with an ensemble (--runs, --vary, --vary-all)");
    if (parser.isSet(QStringLiteral("calibrate")))
        return QStringLiteral("--calibrate does not go with an ensemble (--runs, --vary, --vary-all)");
    TCliEnsemble ensemble;
    ensemble.RunsCsvFile = parser.value(runsCsv);
    if (parser.isSet(runsCsv) && ensemble.RunsCsvFile.isEmpty())
        return QStringLiteral("--runs-csv needs a file name");
    const bool statistics = !options.CsvFile.isEmpty() || !options.JsonFile.isEmpty() || !options.ChartsDir.isEmpty() ||
                            !options.ReportFile.isEmpty();
    if (ensemble.RunsCsvFile == QLatin1String("-") &&
        (options.CsvFile == QLatin1String("-") || options.JsonFile == QLatin1String("-")))
        return QStringLiteral("only one of --csv, --json and --runs-csv can write to standard output");
    if (parser.isSet(runs)) {
        const std::uint64_t max = statistics || ensemble.RunsCsvFile.isEmpty() ? MaxStatisticsRuns : MaxRowRuns;
        const std::optional<std::uint64_t> count = ParseCount(parser.value(runs), 1, max);
        if (!count)
            return QStringLiteral("--runs must be a whole number from 1 to %1%2, not \"%3\"")
                .arg(max)
                .arg(max == MaxStatisticsRuns ? QStringLiteral(" (10000000 with --runs-csv alone)") : QString())
                .arg(parser.value(runs));
        ensemble.Runs = *count;
    }
    if (parser.isSet(seed)) {
        const std::optional<std::uint64_t> value =
            ParseCount(parser.value(seed), 0, std::numeric_limits<std::uint64_t>::max());
        if (!value)
            return QStringLiteral("--seed must be a whole number from 0 to 18446744073709551615, not \"%1\"")
                .arg(parser.value(seed));
        ensemble.Seed = *value;
    }
    if (parser.isSet(sampling)) {
        const QString method = parser.value(sampling);
        if (method == QLatin1String("lhs"))
            ensemble.Sampling = TSamplingMethod::LatinHypercube;
        else if (method == QLatin1String("random"))
            ensemble.Sampling = TSamplingMethod::Random;
        else
            return QStringLiteral("--sampling must be lhs or random, not \"%1\"").arg(method);
    }
    if (auto error = ParseThreads(parser, ensemble.Threads))
        return error;
    if (parser.isSet(shard)) {
        static const QRegularExpression pattern(QStringLiteral("^(\\d{1,20})/(\\d{1,20})$"));
        const QRegularExpressionMatch match = pattern.match(parser.value(shard));
        const std::optional<std::uint64_t> m =
            match.hasMatch() ? ParseCount(match.captured(2), 1, ensemble.Runs) : std::nullopt;
        const std::optional<std::uint64_t> k = m ? ParseCount(match.captured(1), 1, *m) : std::nullopt;
        if (!k)
            return QStringLiteral("--shard expects K/M with 1 <= K <= M <= --runs (%1), not \"%2\"")
                .arg(ensemble.Runs)
                .arg(parser.value(shard));
        if (statistics)
            return QStringLiteral(
                "--shard writes --runs-csv rows only; --csv, --json, --charts and --report need every run");
        if (ensemble.RunsCsvFile.isEmpty())
            return QStringLiteral("--shard needs --runs-csv");
        ensemble.ShardIndex = *k;
        ensemble.ShardCount = *m;
    }
    ensemble.Quiet = parser.isSet(quiet);

    if (auto error = ParseRanges(parser, options.Scenario.Params, ensemble.Ranges))
        return error;
    options.Ensemble = std::move(ensemble);
    return std::nullopt;
}

// --tornado with its ranges and threads into options.Tornado.
std::optional<QString> ParseTornado(const QCommandLineParser& parser, TCliOptions& options)
{
    const QString name = parser.value(QStringLiteral("tornado"));
    const TOutcomeInfo* outcome = FindOutcome(name.toStdString());
    if (!outcome)
        return QStringLiteral("--tornado must be one of %1, not \"%2\"")
            .arg(QString::fromStdString(OutcomeNameList()), name);
    if (options.Versus)
        return QStringLiteral("--vs does not go with --tornado");
    for (const char* option : {"json", "runs", "seed", "sampling", "runs-csv", "shard"})
        if (parser.isSet(QString::fromLatin1(option)))
            return QStringLiteral("--%1 does not go with --tornado").arg(QLatin1String(option));
    TCliTornado tornado;
    tornado.Outcome = outcome->Outcome;
    if (auto error = ParseThreads(parser, tornado.Threads))
        return error;
    if (!parser.isSet(QStringLiteral("vary")) && !parser.isSet(QStringLiteral("vary-all")))
        tornado.Ranges = RangesAroundParams(options.Scenario.Params, DefaultTornadoPercent);
    else if (auto error = ParseRanges(parser, options.Scenario.Params, tornado.Ranges))
        return error;
    options.Tornado = std::move(tornado);
    return std::nullopt;
}

const char* const Description = "Runs the Velmora HIV and economy forecast without a window and writes the results.";
const char* const ExitStatuses = "0 success, 2 bad arguments or period, 3 data-file problem, 4 arithmetic failure";

// Text for a roff line: a leading '.' or '\'' would be read as a request, '-' as a hyphen.
QString Roff(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e")).replace(QLatin1Char('-'), QStringLiteral("\\-"));
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

// The manual page velmora-cli.1, written from the same option table as --help.
QString ManualPage()
{
    QString page;
    page += QStringLiteral(".TH VELMORA\\-CLI 1 \"\" \"Velmora %1\" \"User Commands\"\n")
                .arg(QLatin1String(VELMORA_VERSION));
    page += QStringLiteral(".SH NAME\nvelmora\\-cli \\- the Velmora HIV and economy forecast without a window\n");
    page += QStringLiteral(".SH SYNOPSIS\n.B velmora\\-cli\n[\\fIOPTION\\fR]...\n");
    page += QStringLiteral(".SH DESCRIPTION\n%1\n.PP\nWithout \\fB\\-\\-data\\fR the data files are read from the "
                           "working directory and, when they are not there, from the installed data folder; standard "
                           "error says which.\n")
                .arg(Roff(QString::fromLatin1(Description)));
    page += QStringLiteral(".SH OPTIONS\n");
    for (const TOptionSpec& entry : OptionSpecs) {
        page += QStringLiteral(".TP\n\\fB\\-\\-%1\\fR").arg(Roff(QString::fromLatin1(entry.Name)));
        if (*entry.ValueName)
            page += QStringLiteral(" \\fI%1\\fR").arg(Roff(QString::fromLatin1(entry.ValueName)));
        page += QLatin1Char('\n') + Roff(QString::fromLatin1(entry.Description)) + QLatin1Char('\n');
    }
    page += QStringLiteral(".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nShows the options.\n");
    page += QStringLiteral(".TP\n\\fB\\-\\-version\\fR\nShows the version.\n");
    page += QStringLiteral(".SH EXIT STATUS\n%1.\n").arg(Roff(QString::fromLatin1(ExitStatuses)));
    page += QStringLiteral(".SH FILES\n.TP\n\\fIHIV_NonDrugUsers.txt\\fR, \\fIHIV_DrugUsers.txt\\fR\n"
                           "The registered HIV cases of the 144 months before the forecast, one number a line.\n");
    return page;
}

TCliParseResult Answer(const QString& text)
{
    TCliParseResult result;
    result.Kind = TCliParseResult::TKind::Help;
    result.ExitCode = CliSuccess;
    result.Text = text;
    return result;
}

// The calibration options that need --calibrate.
constexpr const char* CalibrationOnlyOptions[] = {"hindcast", "objective", "bound", "separate", "starts"};

} // namespace

TCliParseResult ParseCliArguments(const QStringList& arguments, const QDate& today)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description) + QStringLiteral("\nExit status: ") +
                                     QString::fromLatin1(ExitStatuses) + QLatin1Char('.'));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    parser.addOption(help);
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Shows the version."));
    parser.addOption(version);
    QCommandLineOption manual(QStringLiteral("help-man"), QStringLiteral("Writes the manual page."));
    manual.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(manual);
    for (const TOptionSpec& entry : OptionSpecs) {
        QCommandLineOption option(QString::fromLatin1(entry.Name), QString::fromLatin1(entry.Description),
                                  QString::fromLatin1(entry.ValueName), QString::fromLatin1(entry.Default));
        parser.addOption(option);
    }
    const QString scenario = QStringLiteral("scenario"), set = QStringLiteral("set"), start = QStringLiteral("start"),
                  end = QStringLiteral("end"), data = QStringLiteral("data"), csv = QStringLiteral("csv"),
                  json = QStringLiteral("json"), charts = QStringLiteral("charts"), size = QStringLiteral("size"),
                  versus = QStringLiteral("vs"), versusSet = QStringLiteral("vs-set"),
                  noGrid = QStringLiteral("no-grid"), scenarioFile = QStringLiteral("scenario-file"),
                  saveScenario = QStringLiteral("save-scenario"), summaryOption = QStringLiteral("summary"),
                  xlsx = QStringLiteral("xlsx"), report = QStringLiteral("report");

    if (!parser.parse(arguments))
        return Failure(parser.errorText());
    if (parser.isSet(help))
        return Answer(parser.helpText());
    if (parser.isSet(version))
        return Answer(QStringLiteral("velmora-cli %1\n").arg(QLatin1String(VELMORA_RELEASE)));
    if (parser.isSet(manual))
        return Answer(ManualPage());
    if (!parser.positionalArguments().isEmpty())
        return Failure(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    TCliOptions options;
    if (auto error =
            ResolveRun(QStringLiteral("--scenario"), parser.value(scenario), parser.values(set), options.Scenario))
        return Failure(*error);
    if (parser.isSet(versus)) {
        TCliRun run;
        if (auto error = ResolveRun(QStringLiteral("--vs"), parser.value(versus), parser.values(versusSet), run))
            return Failure(*error);
        options.Versus = run;
    } else if (parser.isSet(versusSet)) {
        return Failure(QStringLiteral("--vs-set needs --vs"));
    }
    std::vector<TCliRun> files;
    if (auto error = LoadScenarioFiles(parser.values(scenarioFile), files))
        return Failure(*error);
    const TScenarioDoc* firstDoc = files.empty() ? nullptr : &*files.front().Doc;
    if (firstDoc && !parser.isSet(versus))
        options.Versus = TCliRun{firstDoc->ComparedPreset, {}, PresetParams(firstDoc->ComparedPreset), {}, {}, {}};
    options.Compared = files;
    if (files.empty() || parser.isSet(scenario) || parser.isSet(set))
        options.Compared.push_back(options.Scenario);
    options.Scenario = options.Compared.front();

    if (parser.isSet(start)) {
        if (!ParseYearMonth(parser.value(start), options.StartYear, options.StartMonth))
            return Failure(QStringLiteral("--start expects YYYY-MM, not \"%1\"").arg(parser.value(start)));
    } else if (firstDoc && firstDoc->HasStart()) {
        options.StartMonth = *firstDoc->StartMonth;
        options.StartYear = *firstDoc->StartYear;
    } else if (today.month() == 1) {
        options.StartMonth = 12;
        options.StartYear = today.year() - 1;
    } else {
        options.StartMonth = today.month() - 1;
        options.StartYear = today.year();
    }
    if (parser.isSet(end)) {
        if (!ParseYearMonth(parser.value(end), options.EndYear, options.EndMonth))
            return Failure(QStringLiteral("--end expects YYYY-MM, not \"%1\"").arg(parser.value(end)));
    } else if (firstDoc) {
        options.EndMonth = firstDoc->EndMonth;
        options.EndYear = firstDoc->EndYear;
    } else {
        options.EndMonth = 12;
        options.EndYear = options.StartYear + 10;
    }
    TModelWorkspace period;
    period.StartMonth = options.StartMonth;
    period.StartYear = options.StartYear;
    period.EndMonth = options.EndMonth;
    period.EndYear = options.EndYear;
    options.MonthCount = ComputeMonthCount(period);
    if (options.MonthCount < MinMonthCount || options.MonthCount > MaxMonthCount)
        return Failure(QString::fromLatin1(PeriodMessage));

    options.DataDir = parser.value(data);
    options.DataDirGiven = parser.isSet(data);
    options.CsvFile = parser.value(csv);
    options.JsonFile = parser.value(json);
    if (parser.isSet(csv) && options.CsvFile.isEmpty())
        return Failure(QStringLiteral("--csv needs a file name"));
    if (parser.isSet(json) && options.JsonFile.isEmpty())
        return Failure(QStringLiteral("--json needs a file name"));
    if (options.CsvFile == QLatin1String("-") && options.JsonFile == QLatin1String("-"))
        return Failure(QStringLiteral("only one of --csv and --json can write to standard output"));
    options.ChartsDir = parser.value(charts);
    if (parser.isSet(charts) && options.ChartsDir.isEmpty())
        return Failure(QStringLiteral("--charts needs a folder"));
    if (parser.isSet(size) && !ParseSize(parser.value(size), options.ChartSize))
        return Failure(
            QStringLiteral("--size expects WxH between 1x1 and 10000x10000, not \"%1\"").arg(parser.value(size)));
    options.ChartSizeGiven = parser.isSet(size);
    options.ShowGridlines = !parser.isSet(noGrid);
    options.Today = today;
    options.ReportFile = parser.value(report);
    if (parser.isSet(report) && options.ReportFile.isEmpty())
        return Failure(QStringLiteral("--report needs a file name"));
    if (options.ReportFile == QLatin1String("-"))
        return Failure(QStringLiteral("--report writes a file, not standard output"));
    options.SaveScenarioFile = parser.value(saveScenario);
    options.SummaryFile = parser.value(summaryOption);
    options.XlsxFile = parser.value(xlsx);
    if (parser.isSet(saveScenario) && options.SaveScenarioFile.isEmpty())
        return Failure(QStringLiteral("--save-scenario needs a file name"));
    if (parser.isSet(summaryOption) && options.SummaryFile.isEmpty())
        return Failure(QStringLiteral("--summary needs a file name"));
    if (parser.isSet(xlsx) && (options.XlsxFile.isEmpty() || options.XlsxFile == QLatin1String("-")))
        return Failure(QStringLiteral("--xlsx needs a file name"));
    const int toStandardOutput = int(options.CsvFile == QLatin1String("-")) +
                                 int(options.JsonFile == QLatin1String("-")) +
                                 int(options.SummaryFile == QLatin1String("-"));
    if (toStandardOutput > 1)
        return Failure(QStringLiteral("only one of --csv, --json and --summary can write to standard output"));
    if (auto error =
            parser.isSet(QStringLiteral("tornado")) ? ParseTornado(parser, options) : ParseEnsemble(parser, options))
        return Failure(*error);

    const QString calibrate = QStringLiteral("calibrate");
    if (parser.isSet(calibrate)) {
        if (parser.isSet(QStringLiteral("tornado")))
            return Failure(QStringLiteral("--calibrate does not go with --tornado"));
        const TCliCalibrationArgs args{parser.value(calibrate),
                                       parser.value(QStringLiteral("hindcast")),
                                       parser.value(QStringLiteral("objective")),
                                       parser.values(QStringLiteral("bound")),
                                       parser.value(QStringLiteral("starts")),
                                       parser.value(QStringLiteral("seed")),
                                       parser.isSet(QStringLiteral("separate"))};
        TCalibrationSettings settings;
        if (auto error = ParseCalibrationArgs(args, settings))
            return Failure(*error);
        options.Calibration = settings;
    } else {
        for (const char* name : CalibrationOnlyOptions)
            if (parser.isSet(QString::fromLatin1(name)))
                return Failure(QStringLiteral("--%1 needs --calibrate").arg(QLatin1String(name)));
    }

    TCliParseResult result;
    result.Kind = TCliParseResult::TKind::Run;
    result.ExitCode = CliSuccess;
    result.Options = options;
    return result;
}
