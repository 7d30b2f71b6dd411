/*
 * Turns the posterior options of a calibration into a TCalibrationPosterior, hashes the data a fit
 * is made on, converts posteriors to and from the scenario file's form, and writes the draws CSV,
 * the JSON member and the summary lines. ParsePosteriorArgs checks the options in a fixed order
 * and returns the first failure's message, after which the posterior is left partly filled. The
 * hashes let saved draws be matched to the data at hand: FittedDataSha256 picks the observations'
 * hash when there are observations and the history's otherwise, and FittedToOtherData compares a
 * stored hash with both. PosteriorOfScenario rebuilds the marginals and correlations that the
 * writers index.
 */
#include "cli/posterior.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QtEndian>
#include <cmath>

#include "model/numtext.h"
#include "model/resultsio.h"

namespace {

// JSON has no NaN or infinity, so a non-finite value becomes null; finite values are written in
// round-trip form so they read back exactly.
std::string JsonNumber(double value) { return std::isfinite(value) ? FormatRoundTrip(value) : std::string("null"); }

// The pattern admits only one to 19 digits, so a sign, space or fraction fails before conversion;
// 19 digits stay below 2^64, so the range test does the real limiting. Example: Count("1", 2, 100)
// fails on low, Count("50", 2, 100) gives 50.
std::optional<std::uint64_t> Count(const QString& text, std::uint64_t low, std::uint64_t high)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,19}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QString> ParsePosteriorArgs(const TCliPosteriorArgs& args, const TCalibrationSettings& calibration,
                                          TCalibrationPosterior& posterior)
{
    // Starting from a default posterior means every setting not given keeps its default, and
    // nothing from an earlier parse survives.
    posterior = TCalibrationPosterior();
    if (args.Method == QLatin1String("laplace"))
        posterior.Method = TPosteriorMethod::Laplace;
    else if (args.Method == QLatin1String("imis"))
        posterior.Method = TPosteriorMethod::Imis;
    else
        return QStringLiteral("--posterior must be laplace or imis, not \"%1\"").arg(args.Method);
    if (calibration.SeparateSeries)
        return QStringLiteral("--posterior does not go with --separate: the posterior fits both series together");

    // Priors lines up with calibration.Params by index; a parameter without --prior keeps
    // TPrior{}. given catches a parameter named twice.
    posterior.Priors.assign(calibration.Params.size(), TPrior{});
    std::vector<bool> given(calibration.Params.size(), false);
    for (const QString& text : args.Priors) {
        // Without '=', indexOf gives -1 and left(-1) yields the whole text, so the search still
        // runs, but the equals test below rejects it: "rate" alone is an error even if rate is a
        // calibrated parameter.
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        const QString name = text.left(equals);
        std::size_t k = 0;
        while (k < calibration.Params.size() && name != QLatin1String(calibration.Params[k].Name()))
            ++k;
        if (equals < 0 || k == calibration.Params.size())
            return QStringLiteral("--prior expects NAME=PRIOR with NAME one of the --calibrate parameters, not \"%1\"")
                .arg(text);
        if (given[k])
            return QStringLiteral("--prior: %1 is given twice").arg(name);
        given[k] = true;
        // ParsePrior reports a bad prior by throwing std::invalid_argument; the message is passed
        // on with the parameter's name.
        try {
            posterior.Priors[k] = ParsePrior(text.mid(equals + 1).toStdString());
        } catch (const std::invalid_argument& error) {
            return QStringLiteral("--prior %1: %2").arg(name, QString::fromStdString(error.what()));
        }
        // The prior must suit the parameter's calibration bounds; a non-empty message from
        // CheckPosteriorParam means it does not.
        const TParamRange& bounds = calibration.Params[k];
        const std::string message =
            CheckPosteriorParam({name.toStdString(), bounds.Low, bounds.High, posterior.Priors[k]});
        if (!message.empty())
            return QStringLiteral("--prior: ") + QString::fromStdString(message);
    }

    if (!args.Imis.isEmpty()) {
        // The method was read first, so this test sees the final choice whatever order the options
        // were typed in.
        if (posterior.Method != TPosteriorMethod::Imis)
            return QStringLiteral("--imis needs --posterior imis");
        const QStringList parts = args.Imis.split(QLatin1Char(','));
        std::optional<std::uint64_t> b0, b, j, r;
        // Any count of fields other than four leaves all four empty, so one message covers both a
        // wrong count and a bad number. Example: "1000,500,20" fails on the count, "1000,500,20,0"
        // on R below 1.
        if (parts.size() == 4) {
            b0 = Count(parts[0], 2, 10'000'000);
            b = Count(parts[1], 2, 10'000'000);
            j = Count(parts[2], 0, 10'000);
            r = Count(parts[3], 1, 10'000'000);
        }
        if (!b0 || !b || !j || !r)
            return QStringLiteral("--imis expects B0,B,J,R: prior draws (2 or more), draws a step (2 or more), "
                                  "steps (0 to 10000) and resampled draws (1 or more), not \"%1\"")
                .arg(args.Imis);
        // J is at most 10000, so the cast to unsigned loses nothing. The order B0, B, J, R is the
        // order WritePosteriorJson writes InitialDraws, StepDraws, MaxSteps and Resampled.
        posterior.Imis = {*b0, *b, static_cast<unsigned>(*j), *r};
    }

    if (!args.Likelihood.isEmpty()) {
        // Plain "negbin" matches without capturing group 1 and keeps the default dispersion;
        // "negbin:2.5" captures "2.5". The group needs at least one character, so "negbin:" falls
        // through to the error.
        static const QRegularExpression negbin(QStringLiteral("^negbin(?::(.+))?$"));
        const QRegularExpressionMatch match = negbin.match(args.Likelihood);
        if (args.Likelihood == QLatin1String("poisson")) {
            posterior.Likelihood = TCountLikelihood::Poisson;
        } else if (match.hasMatch()) {
            posterior.Likelihood = TCountLikelihood::NegativeBinomial;
            if (match.hasCaptured(1)) {
                // Zero and negative dispersions are refused, e.g. "negbin:0"; isfinite refuses
                // infinity and NaN.
                const std::optional<double> k = ParseDecimal(match.captured(1).toStdString(), '.');
                if (!k || !std::isfinite(*k) || !(*k > 0))
                    return QStringLiteral("--likelihood negbin:K needs a dispersion K above 0, not \"%1\"")
                        .arg(match.captured(1));
                posterior.Dispersion = *k;
            }
        } else {
            return QStringLiteral("--likelihood must be poisson, negbin or negbin:K, not \"%1\"").arg(args.Likelihood);
        }
    }

    if (!args.Checkpoint.isEmpty()) {
        if (posterior.Method != TPosteriorMethod::Imis)
            return QStringLiteral("--checkpoint needs --posterior imis");
        posterior.CheckpointFile = args.Checkpoint.toStdString();
    }
    // No message means every given option was accepted.
    return std::nullopt;
}

// The bytes hashed are each value's bit pattern in little-endian order, so the hash does not
// depend on the host's byte order. The two series are hashed one after the other with no lengths
// between them.
std::string HistorySha256(const TModelWorkspace& workspace)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const TSeries* series : {&workspace.NonDrugUsersData, &workspace.DrugUsersData})
        for (std::uint32_t i = 0; i < series->Length(); ++i) {
            char bytes[8];
            qToLittleEndian(series->Data()[i], bytes);
            hash.addData(QByteArrayView(bytes, 8));
        }
    return hash.result().toHex().toStdString();
}

std::string ObservationsSha256(const std::vector<TObservation>& observations)
{
    std::vector<std::string> lines;
    for (const TObservation& o : observations) {
        // A missing bound becomes an empty field, so an absent bound ("…,,") differs from any
        // number written there.
        const auto number = [](const std::optional<double>& value) {
            return value ? FormatRoundTrip(*value) : std::string();
        };
        // The kind enters as its integer value, so renumbering the enum changes every observation
        // hash.
        lines.push_back(CalendarMonthLabel(o.Period.First) + ',' + CalendarMonthLabel(o.Period.Last) + ',' +
                        ObservedGroupName(o.Group) + ',' + ObservedIndicatorName(o.Indicator) + ',' +
                        std::to_string(static_cast<int>(o.Kind)) + ',' + FormatRoundTrip(o.Value) + ',' +
                        number(o.Low) + ',' + number(o.High) + '\n');
    }
    // Sorting makes the hash independent of the order the observations were read in; duplicate
    // lines stay, so a repeated observation changes the hash.
    std::sort(lines.begin(), lines.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const std::string& line : lines)
        hash.addData(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
    return hash.result().toHex().toStdString();
}

std::string FittedDataSha256(const TModelWorkspace& workspace, const std::vector<TObservation>& observations)
{
    return observations.empty() ? HistorySha256(workspace) : ObservationsSha256(observations);
}

// An empty hash (not known) or one equal to the history's counts as the same data. Otherwise the
// draws are from other data unless observations are at hand and their hash matches. Example: no
// observations and a hash unlike the history's gives true.
bool FittedToOtherData(const std::string& dataSha256, const TModelWorkspace& workspace,
                       const std::vector<TObservation>& observations)
{
    if (dataSha256.empty() || dataSha256 == HistorySha256(workspace))
        return false;
    return observations.empty() || dataSha256 != ObservationsSha256(observations);
}

TScenarioPosterior ScenarioPosteriorOf(const TPosteriorResult& result)
{
    TScenarioPosterior posterior;
    posterior.Method = PosteriorMethodName(result.Method);
    posterior.Names = result.Names;
    posterior.Draws = result.Draws;
    posterior.Weights = result.DrawWeights;
    posterior.Seed = result.Seed;
    posterior.DataSha256 = result.DataSha256;
    posterior.EffectiveSampleSize = result.EffectiveSampleSize;
    posterior.MaxWeight = result.MaxWeight;
    posterior.ExpectedUnique = result.ExpectedUnique;
    // A non-finite log marginal likelihood leaves the scenario's optional empty instead of storing
    // it.
    if (std::isfinite(result.LogMarginalLikelihood))
        posterior.LogMarginalLikelihood = result.LogMarginalLikelihood;
    posterior.ModelRuns = result.ModelRuns;
    return posterior;
}

TPosteriorResult PosteriorOfScenario(const TScenarioPosterior& posterior)
{
    TPosteriorResult result;
    // Any method name other than "laplace" is read as IMIS.
    result.Method = posterior.Method == "laplace" ? TPosteriorMethod::Laplace : TPosteriorMethod::Imis;
    // Converged is set, not read from the scenario; Steps and Cancelled keep their defaults.
    result.Converged = true;
    result.Names = posterior.Names;
    result.Draws = posterior.Draws;
    result.DrawWeights = posterior.Weights;
    result.Seed = posterior.Seed;
    result.DataSha256 = posterior.DataSha256;
    result.EffectiveSampleSize = posterior.EffectiveSampleSize;
    result.MaxWeight = posterior.MaxWeight;
    result.ExpectedUnique = posterior.ExpectedUnique;
    if (posterior.LogMarginalLikelihood)
        result.LogMarginalLikelihood = *posterior.LogMarginalLikelihood;
    result.ModelRuns = posterior.ModelRuns;
    // Rebuilds Marginals and Correlation from the draws, which WritePosteriorJson and
    // WritePosteriorSummary index by parameter.
    SummarisePosterior(result);
    return result;
}

void WriteDrawsCsv(std::ostream& out, const TPosteriorResult& result)
{
    out << "Draw";
    for (const std::string& name : result.Names)
        out << ',' << name;
    out << ",Weight\n";
    // DrawWeights is indexed with each draw's row number, so it needs at least as many entries as
    // Draws; rows are numbered from 0.
    for (std::size_t r = 0; r < result.Draws.size(); ++r) {
        out << r;
        for (double v : result.Draws[r])
            out << ',' << FormatRoundTrip(v);
        out << ',' << FormatRoundTrip(result.DrawWeights[r]) << '\n';
    }
}

void WritePosteriorJson(std::ostream& out, const TCalibrationPosterior& posterior, const TPosteriorResult& result)
{
    out << "\"Posterior\": {\"Method\": \"" << PosteriorMethodName(result.Method) << "\", \"Likelihood\": \""
        << CountLikelihoodName(posterior.Likelihood) << '"';
    if (posterior.Likelihood == TCountLikelihood::NegativeBinomial)
        out << ", \"Dispersion\": " << JsonNumber(result.Dispersion);
    // B0, B, J and R are the settings asked for, taken from posterior, while the counts that
    // follow come from the result.
    if (result.Method == TPosteriorMethod::Imis)
        out << ", \"B0\": " << posterior.Imis.InitialDraws << ", \"B\": " << posterior.Imis.StepDraws
            << ", \"J\": " << posterior.Imis.MaxSteps << ", \"R\": " << posterior.Imis.Resampled;
    out << ", \"Draws\": " << result.Draws.size() << ", \"ModelRuns\": " << result.ModelRuns
        << ", \"Steps\": " << result.Steps << ", \"Converged\": " << (result.Converged ? "true" : "false")
        << ", \"Cancelled\": " << (result.Cancelled ? "true" : "false")
        << ", \"EffectiveSampleSize\": " << JsonNumber(result.EffectiveSampleSize)
        << ", \"MaxWeight\": " << JsonNumber(result.MaxWeight)
        << ", \"ExpectedUnique\": " << JsonNumber(result.ExpectedUnique)
        << ", \"LogMarginalLikelihood\": " << JsonNumber(result.LogMarginalLikelihood) << ",\n  \"Params\": [";
    for (std::size_t k = 0; k < result.Names.size(); ++k) {
        const TMarginal& m = result.Marginals[k];
        // When posterior holds fewer priors than the result names parameters, the missing ones
        // show as the default prior.
        const TPrior prior = k < posterior.Priors.size() ? posterior.Priors[k] : TPrior{};
        out << (k != 0 ? ",\n   " : "\n   ") << "{\"Name\": \"" << result.Names[k] << "\", \"Prior\": \""
            << PriorText(prior) << "\", \"Median\": " << JsonNumber(m.Median) << ", \"Low\": " << JsonNumber(m.Low)
            << ", \"High\": " << JsonNumber(m.High) << '}';
    }
    out << "],\n  \"Correlation\": [";
    const std::size_t n = result.Names.size();
    for (std::size_t a = 0; a < n; ++a) {
        out << (a != 0 ? ", [" : "[");
        for (std::size_t b = 0; b < n; ++b)
            out << (b != 0 ? ", " : "") << JsonNumber(result.Correlation[a * n + b]);
        out << ']';
    }
    out << "]}";
}

void WritePosteriorSummary(std::ostream& out, const TCalibrationPosterior& posterior, const TPosteriorResult& result)
{
    out << "Posterior (" << PosteriorMethodName(result.Method) << ", " << CountLikelihoodName(posterior.Likelihood)
        << " likelihood): " << result.Draws.size() << " draws from " << result.ModelRuns << " model runs";
    if (result.Method == TPosteriorMethod::Imis)
        out << ", " << result.Steps << " steps" << (result.Converged ? "" : " (the step limit, not converged)");
    out << '\n';
    for (std::size_t k = 0; k < result.Names.size(); ++k) {
        std::string name = result.Names[k];
        // Pads the name to 24 characters, or adds one space when it is longer: "rate" becomes 24
        // characters, a 30-character name 31, so the median column always follows a space.
        name.resize(std::max<std::size_t>(name.size() + 1, 24), ' ');
        const TMarginal& m = result.Marginals[k];
        out << "  " << name << "median " << FormatGeneral(m.Median, '.') << "  (95 % " << FormatGeneral(m.Low, '.')
            << " to " << FormatGeneral(m.High, '.') << ")\n";
    }
    out << "  Effective sample size " << FormatGeneral(result.EffectiveSampleSize, '.') << ", largest weight "
        << FormatGeneral(result.MaxWeight, '.') << ", log marginal likelihood "
        << FormatGeneral(result.LogMarginalLikelihood, '.') << '\n';
    // Only the first failing check is named: the effective sample size is tested before the
    // largest weight.
    if (result.EffectiveSampleSize < MinTrustedSampleSize || result.MaxWeight > MaxTrustedWeight)
        out << "  Warning: do not trust these draws: "
            << (result.EffectiveSampleSize < MinTrustedSampleSize ? "the effective sample size is below 200"
                                                                  : "one draw carries more than a tenth of the weight")
            << "; give more draws or steps with --imis\n";
}
