#include "cli/calibrate.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <iomanip>

#include "charts/chartpaint.h"
#include "model/numtext.h"
#include "model/parameters.h"
#include "model/resultsio.h"

namespace {

QString CalibratedNames()
{
    QStringList names;
    for (const std::size_t field : CalibratedParamFields)
        names << QString::fromLatin1(ScenarioParameters[field].Name);
    return names.join(QStringLiteral(", "));
}

std::optional<double> Number(const QString& text) { return ParseDecimal(text.toStdString(), '.'); }

// A whole number of at most 19 digits, nothing else.
std::optional<std::uint64_t> WholeNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,19}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    return ok ? std::optional<std::uint64_t>(value) : std::nullopt;
}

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
    settings = TCalibrationSettings();
    for (const QString& name : args.Names.split(QLatin1Char(','))) {
        const TParameterInfo* parameter = FindParameter(name.trimmed().toStdString());
        const std::optional<std::size_t> field =
            parameter != nullptr ? std::optional(ParameterIndex(*parameter)) : std::nullopt;
        if (!field || !IsCalibratedParam(*field))
            return QStringLiteral("--calibrate: \"%1\" cannot be calibrated; the parameters that can are %2")
                .arg(name, CalibratedNames());
        settings.Params.push_back(DefaultCalibrationBounds(*field));
    }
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
        if (!low || !high)
            return QStringLiteral("--bound %1: \"%2\" is not two numbers LOW:HIGH (use '.' as the decimal separator)")
                .arg(match.captured(1), bound.mid(bound.indexOf(QLatin1Char('=')) + 1));
        target->Low = *low;
        target->High = *high;
    }
    if (!args.Hindcast.isEmpty()) {
        const std::optional<std::uint64_t> months = WholeNumber(args.Hindcast);
        if (!months || *months < MinHindcastMonths || *months > MaxHindcastMonths)
            return QStringLiteral("--hindcast expects a whole number of months from %1 to %2, not \"%3\"")
                .arg(MinHindcastMonths)
                .arg(MaxHindcastMonths)
                .arg(args.Hindcast);
        settings.HindcastMonths = static_cast<int>(*months);
    }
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
    if (const std::string message = CheckCalibrationSettings(settings); !message.empty())
        return QStringLiteral("--calibrate: ") + QString::fromStdString(message);
    return std::nullopt;
}

void WriteCalibrationJson(std::ostream& out, const TCalibrationSettings& settings, const TCalibrationResult& result,
                          int startMonth, int startYear, const std::string& extra)
{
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
    out << "Calibration: hindcast of " << months << " months from " << PeriodMonthLabel(period, 0) << ", "
        << (settings.SeparateSeries ? "each series on its own" : "both series together") << ", "
        << CalibrationObjectiveName(settings.Objective) << " objective " << FormatGeneral(result.Objective, '.') << ", "
        << result.Evaluations << " model runs\n";
    for (const TFittedParam& p : result.Params) {
        std::string name = p.Name();
        name.resize(std::max<std::size_t>(name.size() + 1, 24), ' ');
        out << "  " << name << FormatGeneral(p.Value, '.') << "  (95 % interval " << FormatGeneral(p.Low, '.') << " to "
            << FormatGeneral(p.High, '.') << ")";
        if (p.AtBound)
            out << ", on a bound";
        if (p.Unidentified)
            out << ", not identified";
        out << '\n';
    }
    out << "  Mean absolute percentage error of the yearly sums: " << FormatGeneral(result.YearlyMape, '.') << " %\n";
}

QString FitChartFileName(bool drugUsers)
{
    return drugUsers ? QStringLiteral("fit-DrugUsers.png") : QStringLiteral("fit-NonDrugUsers.png");
}

QImage RenderFitChart(const TCalibrationResult& result, int startMonth, int startYear, bool drugUsers,
                      bool showGridlines, QSize size)
{
    const int months = static_cast<int>(result.ObservedIdu.size());
    const auto [month, year] = HindcastStartMonth(startMonth, startYear, months);
    const TFitChart chart{FitChartTitle(drugUsers), month, year, drugUsers ? result.ObservedIdu : result.ObservedNonIdu,
                          drugUsers ? result.FittedIdu : result.FittedNonIdu};
    return RenderFitChartImage(chart, showGridlines, size);
}

std::vector<TFitChartFile> RenderFitCharts(const TCalibrationResult& result, int startMonth, int startYear,
                                           bool showGridlines, QSize size)
{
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
