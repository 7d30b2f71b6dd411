#include "cli/options.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include "cli/calibrate.h"
#include "model/modelrun.h"
#include "model/numtext.h"

namespace {

constexpr TPreset AllPresets[] = {TPreset::Baseline, TPreset::Optimistic, TPreset::Pessimistic, TPreset::UserDefined};

const char* const PeriodMessage = "!!!Forecasting period is from 2 months to 50 years!!!";

QString ValidParameterNames()
{
    QStringList names;
    for (const TParamField& field : ScenarioParamFields)
        names << QString::fromLatin1(field.Name);
    return names.join(QStringLiteral(", "));
}

QString PresetKeys()
{
    QStringList keys;
    for (TPreset preset : AllPresets)
        keys << QString::fromLatin1(PresetKey(preset));
    return keys.join(QLatin1Char('|'));
}

// Reads the preset named by key and writes the NAME=VALUE overrides over it.
std::optional<QString> ResolveRun(const QString& option, const QString& key, const QStringList& overrides, TCliRun& run)
{
    const std::optional<TPreset> preset = PresetFromKey(key);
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
        const TParamField* field = nullptr;
        for (const TParamField& candidate : ScenarioParamFields)
            if (name == QLatin1String(candidate.Name))
                field = &candidate;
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
    {"data", "DIR", "Folder of HIV_DrugUsers.txt and HIV_NonDrugUsers.txt (default: the current folder).", "."},
    {"csv", "FILE", "Writes the monthly results as CSV ('-': standard output).", ""},
    {"json", "FILE", "Writes the whole run as JSON ('-': standard output).", ""},
    {"charts", "DIR", "Writes the ten charts as PNG files (01-GdpLevel.png ... 10-Consumption.png).", ""},
    {"size", "WxH", "Size of each chart image (default 204x184).", ""},
    {"vs", "NAME", "Second run, drawn as the user-defined line of compare charts.", ""},
    {"vs-set", "NAME=VALUE", "Overrides one parameter of the --vs run (repeatable).", ""},
    {"no-grid", "", "Draws the charts without grid lines.", ""},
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
    {"seed", "N", "Seed of the calibration's starting points.", ""},
};

// The calibration options that need --calibrate.
constexpr const char* CalibrationOnlyOptions[] = {"hindcast", "objective", "bound", "separate", "starts", "seed"};

} // namespace

std::optional<TPreset> PresetFromKey(const QString& key)
{
    for (TPreset preset : AllPresets)
        if (key == QLatin1String(PresetKey(preset)))
            return preset;
    return std::nullopt;
}

QString PresetTitle(TPreset preset)
{
    switch (preset) {
    case TPreset::Baseline:
        return QStringLiteral("Baseline");
    case TPreset::Optimistic:
        return QStringLiteral("Optimistic");
    case TPreset::Pessimistic:
        return QStringLiteral("Pessimistic");
    case TPreset::UserDefined:
        return QStringLiteral("User-defined");
    }
    return {};
}

TCliParseResult ParseCliArguments(const QStringList& arguments, const QDate& today)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the Velmora HIV and economy forecast without a window and writes the results.\n"
        "Exit status: 0 success, 2 bad arguments or period, 3 data-file problem, 4 arithmetic failure."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    parser.addOption(help);
    for (const TOptionSpec& entry : OptionSpecs) {
        QCommandLineOption option(QString::fromLatin1(entry.Name), QString::fromLatin1(entry.Description),
                                  QString::fromLatin1(entry.ValueName), QString::fromLatin1(entry.Default));
        parser.addOption(option);
    }
    const QString scenario = QStringLiteral("scenario"), set = QStringLiteral("set"), start = QStringLiteral("start"),
                  end = QStringLiteral("end"), data = QStringLiteral("data"), csv = QStringLiteral("csv"),
                  json = QStringLiteral("json"), charts = QStringLiteral("charts"), size = QStringLiteral("size"),
                  versus = QStringLiteral("vs"), versusSet = QStringLiteral("vs-set"),
                  noGrid = QStringLiteral("no-grid");

    if (!parser.parse(arguments))
        return Failure(parser.errorText());
    if (parser.isSet(help)) {
        TCliParseResult result;
        result.Kind = TCliParseResult::TKind::Help;
        result.ExitCode = CliSuccess;
        result.Text = parser.helpText();
        return result;
    }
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

    if (parser.isSet(start)) {
        if (!ParseYearMonth(parser.value(start), options.StartYear, options.StartMonth))
            return Failure(QStringLiteral("--start expects YYYY-MM, not \"%1\"").arg(parser.value(start)));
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
    options.ShowGridlines = !parser.isSet(noGrid);

    const QString calibrate = QStringLiteral("calibrate");
    if (parser.isSet(calibrate)) {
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
