/*
 * Handles the batch runner's calibration: turns the command-line options into
 * TCalibrationSettings, reads the observation files while rejecting any figure given twice, and
 * writes a finished calibration as JSON, as a text summary and as PNG fit charts. The writers take
 * the hindcast's length from result.ObservedIdu and shift the forecast start back by it to label
 * months. They read settings.Observations and result.ObservationFits side by side, index by index.
 */
#include "cli/calibrate.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <iomanip>

#include "charts/chartpaint.h"
#include "platform/observationfile.h"
#include "model/numtext.h"
#include "model/parameters.h"
#include "model/resultsio.h"

namespace {

// The parameters' internal Latin-1 names, joined by ", ", for the error message that lists what
// can be calibrated.
QString CalibratedNames()
{
    QStringList names;
    for (const std::size_t field : CalibratedParamFields)
        names << QString::fromLatin1(ScenarioParameters[field].Name);
    return names.join(QStringLiteral(", "));
}

// Only '.' is accepted as the decimal separator, whatever the locale.
std::optional<double> Number(const QString& text) { return ParseDecimal(text.toStdString(), '.'); }

// A whole number of at most 19 digits, nothing else.
std::optional<std::uint64_t> WholeNumber(const QString& text)
{
    // The pattern rejects signs, spaces, empty text and any 20-digit text. Every string of at most
    // 19 digits fits in 64 bits.
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,19}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    return ok ? std::optional<std::uint64_t>(value) : std::nullopt;
}

// JSON has no NaN or infinity, so non-finite values are written as null.
std::string JsonNumber(double value) { return std::isfinite(value) ? FormatRoundTrip(value) : std::string("null"); }

void JsonArray(std::ostream& out, const std::vector<double>& values)
{
    out << '[';
    for (std::size_t i = 0; i < values.size(); ++i)
        out << (i != 0 ? ", " : "") << JsonNumber(values[i]);
    out << ']';
}

const char* Bool(bool value) { return value ? "true" : "false"; }

} // namespace

std::optional<QString> ParseCalibrationArgs(const TCliCalibrationArgs& args, TCalibrationSettings& settings)
{
    // The settings are reset first, so values from an earlier call never leak into this one. The
    // first error found is returned, and nullopt means the settings are complete.
    settings = TCalibrationSettings();
    for (const QString& name : args.Names.split(QLatin1Char(','))) {
        const TParameterInfo* parameter = FindParameter(name.trimmed().toStdString());
        const std::optional<std::size_t> field =
            parameter != nullptr ? std::optional(ParameterIndex(*parameter)) : std::nullopt;
        // The name must exist and be one of the calibrated parameters. Each accepted name starts
        // with its default bounds, which --bound can then replace.
        if (!field || !IsCalibratedParam(*field))
            return QStringLiteral("--calibrate: \"%1\" cannot be calibrated; the parameters that can are %2")
                .arg(name, CalibratedNames());
        settings.Params.push_back(DefaultCalibrationBounds(*field));
    }
    // Bounds are applied after all names are read, so a bound can only refer to a parameter given
    // to --calibrate. Example: "NAME=0.1:0.5" sets Low to 0.1 and High to 0.5. A later bound for
    // the same name overwrites an earlier one.
    for (const QString& bound : args.Bounds) {
        static const QRegularExpression pattern(QStringLiteral("^([A-Za-z]+)=([^:]+):(.+)$"));
        const QRegularExpressionMatch match = pattern.match(bound);
        if (!match.hasMatch())
            return QStringLiteral("--bound expects NAME=LOW:HIGH, not \"%1\"").arg(bound);
        TParamRange* target = nullptr;
        for (TParamRange& range : settings.Params)
            if (match.captured(1) == QLatin1String(range.Name()))
                target = &range;
        if (!target)
            return QStringLiteral("--bound %1: not one of the --calibrate parameters").arg(match.captured(1));
        const std::optional<double> low = Number(match.captured(2)), high = Number(match.captured(3));
        // Only the syntax of the numbers is checked here. Their order and the other rules are left
        // to CheckCalibrationSettings at the end.
        if (!low || !high)
            return QStringLiteral("--bound %1: \"%2\" is not two numbers LOW:HIGH (use '.' as the decimal separator)")
                .arg(match.captured(1), bound.mid(bound.indexOf(QLatin1Char('=')) + 1));
        target->Low = *low;
        target->High = *high;
    }
    // An empty option keeps the value TCalibrationSettings starts with; the same holds for the
    // options below.
    if (!args.Hindcast.isEmpty()) {
        const std::optional<std::uint64_t> months = WholeNumber(args.Hindcast);
        if (!months || *months < MinHindcastMonths || *months > MaxHindcastMonths)
            return QStringLiteral("--hindcast expects a whole number of months from %1 to %2, not \"%3\"")
                .arg(MinHindcastMonths)
                .arg(MaxHindcastMonths)
                .arg(args.Hindcast);
        settings.HindcastMonths = static_cast<int>(*months);
    }
    // "logyear" selects log yearly squares. Empty text or "poisson" keeps the default objective,
    // and any other text is an error.
    if (args.Objective == QLatin1String("logyear"))
        settings.Objective = TCalibrationObjective::LogYearlySquares;
    else if (!args.Objective.isEmpty() && args.Objective != QLatin1String("poisson"))
        return QStringLiteral("--objective must be poisson or logyear, not \"%1\"").arg(args.Objective);
    if (!args.Starts.isEmpty()) {
        const std::optional<std::uint64_t> starts = WholeNumber(args.Starts);
        if (!starts || *starts < 1 || *starts > 1000)
            return QStringLiteral("--starts expects a whole number from 1 to 1000, not \"%1\"").arg(args.Starts);
        settings.Starts = static_cast<unsigned>(*starts);
    }
    if (!args.Seed.isEmpty()) {
        const std::optional<std::uint64_t> seed = WholeNumber(args.Seed);
        if (!seed)
            return QStringLiteral("--seed expects a whole number, not \"%1\"").arg(args.Seed);
        settings.Seed = *seed;
    }
    settings.SeparateSeries = args.Separate;
    // Cross-field rules run last, after every option has been read into the settings.
    if (const std::string message = CheckCalibrationSettings(settings); !message.empty())
        return QStringLiteral("--calibrate: ") + QString::fromStdString(message);
    return std::nullopt;
}

// Builds into locals and moves them into sets and all only when every file has been read, so a
// failure leaves both outputs untouched. A figure with the same period, group and indicator as an
// earlier one, in the same file or in another, is an error that names both places. Each new
// observation is compared with all the earlier ones.
std::optional<QString> LoadObservationFiles(const QStringList& files, std::vector<TObservationSet>& sets,
                                            std::vector<TObservation>& all)
{
    std::vector<TObservationSet> read;
    std::vector<TObservation> together;
    for (const QString& file : files) {
        TObservationSet set;
        try {
            ReadObservationFile(file, set);
        } catch (const TObservationImportError& error) {
            // An import error from ReadObservationFile is passed on with the option's name in
            // front.
            return QStringLiteral("--observations: ") + QString::fromStdString(error.what());
        }
        for (const TObservation& o : set.Observations) {
            for (const TObservation& earlier : together)
                if (earlier.Period == o.Period && earlier.Group == o.Group && earlier.Indicator == o.Indicator)
                    return QStringLiteral("--observations: %1%2, row %3: %4 of %5 for %6 is also in %7%8, row %9")
                        .arg(QString::fromStdString(o.File),
                             o.Sheet.empty() ? QString()
                                             : QStringLiteral(", sheet \"%1\"").arg(QString::fromStdString(o.Sheet)))
                        .arg(o.Row)
                        .arg(QLatin1String(ObservedIndicatorName(o.Indicator)),
                             QLatin1String(ObservedGroupName(o.Group)),
                             QString::fromStdString(ObservedPeriodLabel(o.Period)),
                             QString::fromStdString(earlier.File),
                             earlier.Sheet.empty()
                                 ? QString()
                                 : QStringLiteral(", sheet \"%1\"").arg(QString::fromStdString(earlier.Sheet)))
                        .arg(earlier.Row);
            together.push_back(o);
        }
        read.push_back(std::move(set));
    }
    sets = std::move(read);
    all = std::move(together);
    return std::nullopt;
}

namespace {

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\'), out.push_back(c);
        else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else
            out.push_back(c);
    }
    return out + "\"";
}

const char* PlaceName(TPeriodPlace place)
{
    switch (place) {
    case TPeriodPlace::Forecast:
        return "forecast";
    case TPeriodPlace::Hindcast:
        return "hindcast";
    case TPeriodPlace::BeforeStart:
        return "before the forecast start";
    case TPeriodPlace::BeforeHindcast:
        return "before the hindcast start";
    case TPeriodPlace::Straddles:
        return "partly before the forecast start";
    case TPeriodPlace::AfterEnd:
        break;
    }
    // AfterEnd, and any value the switch does not name, reads "after the forecast end".
    return "after the forecast end";
}

const char* KindName(TObservedKind kind)
{
    // Any kind other than Number or UpperBound reads "missing".
    return kind == TObservedKind::Number ? "number" : kind == TObservedKind::UpperBound ? "upper bound" : "missing";
}

void WriteObservationsJson(std::ostream& out, const TCalibrationSettings& settings, const TCalibrationResult& result,
                           const std::vector<TObservationSet>& sets)
{
    // The output starts with a comma, since the section is appended after the other members of an
    // object that is already open.
    out << ",\n \"FitStart\": \"" << CalendarMonthLabel(result.FitTimeline.FirstMonth)
        << "\", \"FitMonths\": " << result.FitTimeline.Months << ",\n \"ObservationFiles\": [";
    for (std::size_t i = 0; i < sets.size(); ++i)
        out << (i != 0 ? ", " : "") << "{\"Name\": " << JsonString(sets[i].FileName)
            << ", \"Sha256\": " << JsonString(sets[i].Sha256) << ", \"Observations\": " << sets[i].Observations.size()
            << '}';
    out << "],\n \"Observations\": [";
    for (std::size_t i = 0; i < settings.Observations.size(); ++i) {
        const TObservation& o = settings.Observations[i];
        // Observation i is paired with ObservationFits[i]. When there is no such fit, a
        // default-built TObservationFit is written in its place.
        const TCalibrationResult::TObservationFit fit =
            i < result.ObservationFits.size() ? result.ObservationFits[i] : TCalibrationResult::TObservationFit{};
        out << (i != 0 ? ",\n  " : "\n  ") << "{\"File\": " << JsonString(o.File)
            << ", \"Sheet\": " << JsonString(o.Sheet) << ", \"Row\": " << o.Row
            << ", \"Period\": " << JsonString(ObservedPeriodLabel(o.Period)) << ", \"Start\": \""
            << CalendarMonthLabel(o.Period.First) << "\", \"End\": \"" << CalendarMonthLabel(o.Period.Last)
            << "\", \"Group\": \"" << ObservedGroupName(o.Group) << "\", \"Indicator\": \""
            << ObservedIndicatorName(o.Indicator) << "\", \"Kind\": \"" << KindName(o.Kind)
            << "\", \"Value\": " << (o.Kind == TObservedKind::Missing ? std::string("null") : JsonNumber(o.Value))
            << ", \"Low\": " << (o.Low ? JsonNumber(*o.Low) : std::string("null"))
            << ", \"High\": " << (o.High ? JsonNumber(*o.High) : std::string("null")) << ", \"Place\": \""
            << PlaceName(fit.Place) << "\", \"Compared\": " << Bool(fit.Compared)
            << ", \"Model\": " << (fit.Model ? JsonNumber(*fit.Model) : std::string("null"))
            << ", \"Deviance\": " << JsonNumber(fit.Deviance) << '}';
    }
    out << ']';
}

} // namespace

void WriteCalibrationJson(std::ostream& out, const TCalibrationSettings& settings, const TCalibrationResult& result,
                          int startMonth, int startYear, const std::string& extra,
                          const std::vector<TObservationSet>& sets)
{
    // The hindcast length is the number of observed drug-user months, and the start of the month
    // labels is derived from it and the forecast start.
    const int months = static_cast<int>(result.ObservedIdu.size());
    const auto [month, year] = HindcastStartMonth(startMonth, startYear, months);
    const TResultsPeriod period{month, year, months};
    out << "{\"Objective\": \"" << CalibrationObjectiveName(settings.Objective)
        << "\", \"ObjectiveValue\": " << JsonNumber(result.Objective) << ", \"HindcastMonths\": " << months
        << ", \"HindcastStart\": \"" << PeriodMonthLabel(period, 0)
        << "\", \"SeparateSeries\": " << Bool(settings.SeparateSeries) << ", \"Starts\": " << settings.Starts
        << ", \"Seed\": " << settings.Seed << ", \"Evaluations\": " << result.Evaluations
        << ", \"AllRunsFailed\": " << Bool(result.AllRunsFailed)
        << ", \"YearlyMape\": " << JsonNumber(result.YearlyMape) << ",\n \"Params\": [";
    for (std::size_t i = 0; i < result.Params.size(); ++i) {
        const TFittedParam& p = result.Params[i];
        out << (i != 0 ? ",\n  " : "\n  ") << "{\"Name\": \"" << p.Name() << "\", \"Value\": " << JsonNumber(p.Value)
            << ", \"Low\": " << JsonNumber(p.Low) << ", \"High\": " << JsonNumber(p.High)
            << ", \"BoundLow\": " << JsonNumber(p.BoundLow) << ", \"BoundHigh\": " << JsonNumber(p.BoundHigh)
            << ", \"AtBound\": " << Bool(p.AtBound) << ", \"Unidentified\": " << Bool(p.Unidentified) << '}';
    }
    out << "],\n \"Months\": [";
    for (int t = 0; t < months; ++t)
        out << (t != 0 ? ", " : "") << '"' << PeriodMonthLabel(period, t) << '"';
    out << "],\n \"ObservedIdu\": ";
    JsonArray(out, result.ObservedIdu);
    out << ",\n \"FittedIdu\": ";
    JsonArray(out, result.FittedIdu);
    out << ",\n \"ObservedNonIdu\": ";
    JsonArray(out, result.ObservedNonIdu);
    out << ",\n \"FittedNonIdu\": ";
    JsonArray(out, result.FittedNonIdu);
    // The observations section is written only when the calibration fitted observation files.
    if (!settings.Observations.empty())
        WriteObservationsJson(out, settings, result, sets);
    if (!extra.empty())
        out << ",\n " << extra;
    out << "}\n";
}

void WriteCalibrationSummary(std::ostream& out, const TCalibrationSettings& settings, const TCalibrationResult& result,
                             int startMonth, int startYear)
{
    const int months = static_cast<int>(result.ObservedIdu.size());
    const auto [month, year] = HindcastStartMonth(startMonth, startYear, months);
    const TResultsPeriod period{month, year, months};
    // Two forms: with observations, the summary counts the figures compared over the fit window;
    // without them, it describes the hindcast.
    if (!settings.Observations.empty()) {
        std::size_t compared = 0;
        for (const TCalibrationResult::TObservationFit& fit : result.ObservationFits)
            compared += fit.Compared ? 1 : 0;
        out << "Calibration: " << compared << " of " << settings.Observations.size() << " observations compared over "
            << CalendarMonthLabel(result.FitTimeline.FirstMonth) << " to "
            << CalendarMonthLabel(result.FitTimeline.LastMonth()) << ", "
            << (settings.SeparateSeries ? "each group on its own" : "all together") << ", deviance "
            << FormatGeneral(result.Objective, '.') << ", " << result.Evaluations << " model runs\n";
    } else {
        out << "Calibration: hindcast of " << months << " months from " << PeriodMonthLabel(period, 0) << ", "
            << (settings.SeparateSeries ? "each series on its own" : "both series together") << ", "
            << CalibrationObjectiveName(settings.Objective) << " objective " << FormatGeneral(result.Objective, '.')
            << ", " << result.Evaluations << " model runs\n";
    }
    for (const TFittedParam& p : result.Params) {
        std::string name = p.Name();
        // Names are padded to at least 24 characters with always one space after them: a
        // 10-character name becomes 24, and a 30-character name becomes 31.
        name.resize(std::max<std::size_t>(name.size() + 1, 24), ' ');
        out << "  " << name << FormatGeneral(p.Value, '.') << "  (95 % interval " << FormatGeneral(p.Low, '.') << " to "
            << FormatGeneral(p.High, '.') << ")";
        if (p.AtBound)
            out << ", on a bound";
        if (p.Unidentified)
            out << ", not identified";
        out << '\n';
    }
    out << (settings.Observations.empty() ? "  Mean absolute percentage error of the yearly sums: "
                                          : "  Mean absolute percentage error of the compared figures: ")
        << FormatGeneral(result.YearlyMape, '.') << " %\n";
}

QString FitChartFileName(bool drugUsers)
{
    return drugUsers ? QStringLiteral("fit-DrugUsers.png") : QStringLiteral("fit-NonDrugUsers.png");
}

QImage RenderFitChart(const TCalibrationResult& result, int startMonth, int startYear, bool drugUsers,
                      bool showGridlines, QSize size, const TPosteriorBands* bands)
{
    const int months = static_cast<int>(result.ObservedIdu.size());
    const auto [month, year] = HindcastStartMonth(startMonth, startYear, months);
    // The band starts empty and is filled below only from posterior bands.
    TFitChart chart{FitChartTitle(drugUsers),
                    month,
                    year,
                    drugUsers ? result.ObservedIdu : result.ObservedNonIdu,
                    drugUsers ? result.FittedIdu : result.FittedNonIdu,
                    {}};
    // Bands are used only when there are exactly two series: index 0 for drug users, index 1 for
    // the others.
    if (bands && bands->Series.size() == 2)
        chart.Band = PosteriorBandQuantiles(bands->Series[drugUsers ? 0 : 1]);
    return RenderFitChartImage(chart, showGridlines, size);
}

std::vector<TFitChartFile> RenderFitCharts(const TCalibrationResult& result, int startMonth, int startYear,
                                           bool showGridlines, QSize size)
{
    // Drug users first. Fit charts are drawn here without bands. If either image is null or fails
    // to encode, an empty list is returned, so a caller gets both files or none.
    std::vector<TFitChartFile> files;
    for (const bool drugUsers : {true, false}) {
        const QImage image = RenderFitChart(result, startMonth, startYear, drugUsers, showGridlines, size);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, "PNG"))
            return {};
        files.push_back({FitChartFileName(drugUsers), png});
    }
    return files;
}
