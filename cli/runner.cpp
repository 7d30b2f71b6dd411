#include "cli/runner.h"
#include "platform/observationfile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <iostream>
#include <memory>
#include <sstream>

#include <chrono>
#include <csignal>
#include <functional>
#include <stdexcept>

#include "analysis/costeffectiveness.h"
#include "analysis/ensemble.h"
#include "cli/posterior.h"
#include "analysis/ensembleio.h"
#include "charts/chartpaint.h"
#include "charts/report.h"
#include "charts/tornado.h"
#include "cli/calibrate.h"
#include "cli/reproduce.h"
#include "cli/shards.h"
#include "model/chartquantities.h"
#include "model/datafile.h"
#include "model/comparison.h"
#include "model/csvdialect.h"
#include "model/errors.h"
#include "model/modelrun.h"
#include "model/numtext.h"
#include "model/resultsio.h"
#include "platform/atomicfile.h"
#include "scenario/scenariodoc.h"
#include "scenario/workbook.h"
#include "velmora/version.h"

namespace {

std::string Local(const QString& text) { return text.toLocal8Bit().toStdString(); }

// A scenario file's name, else the preset's title.
QString RunTitle(const TCliRun& run)
{
    return run.Name.isEmpty() ? QString::fromUtf8(PresetTitle(run.Preset)) : run.Name;
}

QString RunLabel(const TCliRun& run) { return RunLabelOf(run); }

void WriteSummary(std::ostream& out, const char* heading, const TCliRun& run, const TRunResults& results,
                  const TResultsPeriod& period)
{
    const std::int32_t last = period.MonthCount - 1;
    out << heading << ": " << Local(RunLabel(run)) << '\n'
        << "  GDP present value: " << FormatGeneral(results.GdpPresentValue, '.') << '\n'
        << "  Last month (" << PeriodMonthLabel(period, last) << "):\n";
    for (const TChartQuantity& quantity : ChartQuantities) {
        std::string name = quantity.Name;
        name.resize(18, ' ');
        out << "    " << name << FormatGeneral((results.*quantity.Member)[last], '.') << "  " << quantity.Unit << '\n';
    }
}

// The status of a command whose reader went away (a closed pipe), as a
// shell reports a program that SIGPIPE ended.
constexpr int ClosedPipeStatus = 128 + SIGPIPE;

// What the batch runner says when standard output does not take its bytes;
// the status to end with (the message is on err unless the pipe was closed).
int StandardOutputFailed(TStreamWrite written, const QString& reason, std::ostream& err)
{
    if (written == TStreamWrite::ClosedPipe)
        return ClosedPipeStatus;
    err << "velmora-cli: cannot write to standard output: " << Local(reason) << '\n';
    return CliBadArguments;
}

bool HasDataFiles(const QDir& dir)
{
    return QFileInfo(dir.filePath(QLatin1String(NonDrugUsersFileName))).isFile() &&
           QFileInfo(dir.filePath(QLatin1String(DrugUsersFileName))).isFile();
}

// The folder the data files come from. Without --data: the working directory
// when it has both files, else the data installed beside the program, saying on
// err which one it took; when neither has them, the working directory, whose
// missing file the loader then names.
QDir ChooseDataDir(const TCliOptions& options, std::ostream& err)
{
    const QDir given(options.DataDir);
    if (options.DataDirGiven)
        return given;
    const QString where = QDir::toNativeSeparators(given.absolutePath());
    if (!HasDataFiles(given) && QCoreApplication::instance()) {
        const QDir installed(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                             QLatin1String(VELMORA_DATA_FROM_BINDIR));
        if (HasDataFiles(installed)) {
            err << "velmora-cli: the data files are not in the working directory " << Local(where)
                << "; using the installed ones in " << Local(QDir::toNativeSeparators(installed.canonicalPath()))
                << '\n';
            return installed;
        }
        err << "velmora-cli: the data files are neither in the working directory " << Local(where)
            << " nor in the installed data folder " << Local(QDir::toNativeSeparators(installed.absolutePath()))
            << '\n';
        return given;
    }
    err << "velmora-cli: data files from the working directory " << Local(where) << '\n';
    return given;
}

// A PNG of image, empty when it cannot be encoded.
QByteArray PngBytes(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return {};
    return png;
}

// The scenario the options describe: the run written, its period and the
// preset it is compared with (Baseline when --vs is the user-defined set).
TScenarioDoc OptionsScenario(const TCliOptions& options)
{
    TScenarioDoc doc = options.Scenario.Doc.value_or(TScenarioDoc{});
    doc.Name = RunLabel(options.Scenario).toStdString();
    if (options.Scenario.Doc && options.Scenario.Overrides.isEmpty())
        doc.Name = options.Scenario.Name.toStdString();
    doc.Params = options.Scenario.Params;
    doc.StartMonth = options.StartMonth;
    doc.StartYear = options.StartYear;
    doc.EndMonth = options.EndMonth;
    doc.EndYear = options.EndYear;
    doc.ComparedPreset = TPreset::Baseline;
    if (options.Versus && options.Versus->Preset != TPreset::UserDefined && options.Versus->Overrides.isEmpty())
        doc.ComparedPreset = options.Versus->Preset;
    // The observations a fit read (given, or the scenario file's own) go with it.
    if (!options.ObservationSets.empty())
        doc.Observations = options.ObservationSets;
    return doc;
}

// A file or the standard output that the per-run rows stream into; a file is
// its scratch file until the command's outputs are published together.
class TRowsOutput {
public:
    struct TWriteFailure {
        QString Reason;
        TStreamWrite Kind = TStreamWrite::Failed;
    };

    TRowsOutput(const QString& target, std::ostream& out) : target_(target), out_(out)
    {
        if (target != QLatin1String("-"))
            file_ = std::make_unique<TAtomicFileWriter>(target);
    }

    bool Open(QString& error) { return !file_ || file_->Open(error); }

    // Throws TWriteFailure when the file or standard output cannot take the text.
    void Add(const std::string& text)
    {
        buffer_ += text;
        if (buffer_.size() >= FlushSize)
            Flush();
    }

    // The rows still held written out; false with the failure.
    bool Finish(TWriteFailure& failure)
    {
        try {
            Flush();
            return true;
        } catch (const TWriteFailure& caught) {
            failure = caught;
            return false;
        }
    }

    // The file's writer; nullptr for standard output.
    TAtomicFileWriter* File() const { return file_.get(); }

private:
    static constexpr std::size_t FlushSize = 1 << 20;

    void Flush()
    {
        QString error;
        if (!file_) {
            const TStreamWrite written = WriteStream(out_, buffer_.data(), buffer_.size(), error);
            if (written != TStreamWrite::Written)
                throw TWriteFailure{error, written};
        } else if (!file_->Write(buffer_.data(), static_cast<qint64>(buffer_.size()), error)) {
            throw TWriteFailure{error};
        }
        buffer_.clear();
    }

    QString target_;
    std::ostream& out_;
    std::unique_ptr<TAtomicFileWriter> file_;
    std::string buffer_;
};

std::string Band(const TQuantiles& q)
{
    return "median " + FormatGeneral(q.P50, '.') + ", 90 % band " + FormatGeneral(q.P5, '.') + " to " +
           FormatGeneral(q.P95, '.') + ", mean " + FormatGeneral(q.Mean, '.');
}

// Progress on standard error once an ensemble has taken a second, as
// "velmora-cli: D of N runs" rewritten in place.
class TProgressLine {
public:
    TProgressLine(std::ostream& err, bool quiet) : err_(err), quiet_(quiet) { }
    ~TProgressLine()
    {
        if (shown_)
            err_ << '\n';
    }

    bool Report(std::uint64_t done, std::uint64_t total)
    {
        if (quiet_ || (!shown_ && std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)))
            return true;
        shown_ = true;
        err_ << "\rvelmora-cli: " << done << " of " << total << " runs" << std::flush;
        return true;
    }

private:
    std::ostream& err_;
    bool quiet_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// What the command's mode made, for the outputs to be written from.
struct TCliProducts {
    TCliRun Scenario; // the run written: after a calibration, the fitted scenario
    bool RunFailed = false;
    std::optional<TCalibrationResult> Fit;
    std::optional<TPosteriorResult> Posterior;
    std::optional<TPosteriorBands> PosteriorBands; // of the fit charts, over Posterior's draws
    std::optional<TPosteriorResult> FileDraws;     // a scenario file's posterior, made into draws for the ensemble
    std::optional<TEnsembleSettings> EnsembleSettings;
    TEnsembleResult Ensemble;
    std::string FirstFailure; // of the ensemble: "run N: message"
    std::unique_ptr<TRowsOutput> Rows;
    std::optional<TSensitivityResult> Tornado;
    std::vector<TComparisonRow> Comparison;
    std::optional<TCeaTable> Cea;              // with --reference
    std::optional<TPsaDraws> Psa;              // with --reference and --runs
    std::optional<TDecisionAnalysis> Decision; // the same
};

// One output of a command: the target and how its content is made. Every step
// is prepared before any is written, so a command that fails writes nothing.
struct TOutputStep {
    using TPrepare = std::function<bool(QByteArray& bytes, std::ostream& err)>;
    TOutputStep(QString target, TPrepare prepare, QString folder = {})
        : Target(std::move(target)), Prepare(std::move(prepare)), Folder(std::move(folder))
    { }

    QString Target;                  // a file, or "-" for standard output
    TPrepare Prepare;                // makes the content; false with the reason on err when it cannot be made
    QString Folder;                  // made before the file is written, when not empty
    TRowsOutput* Streamed = nullptr; // content already in its scratch file: committed instead of written
    bool Summary = false;            // the lines for people: on standard output unless an output takes it
};

std::function<bool(QByteArray&, std::ostream&)> Text(std::function<void(std::ostream&)> write)
{
    return [write = std::move(write)](QByteArray& bytes, std::ostream&) {
        std::ostringstream text;
        write(text);
        bytes = QByteArray::fromStdString(text.str());
        return true;
    };
}

// Text(write) for a CSV output: the plain CSV write makes, in dialect.
std::function<bool(QByteArray&, std::ostream&)> CsvText(TCsvDialect dialect, std::function<void(std::ostream&)> write)
{
    return Text([dialect, write = std::move(write)](std::ostream& out) {
        std::ostringstream plain;
        write(plain);
        out << CsvInDialect(plain.str(), dialect);
    });
}

// Writes every step's output, all or nothing: prepares every content, makes
// the folders, writes each file into its scratch file and checks them all
// complete, then writes "-" to out, then renames the files over their
// targets, then writes the summary to out (or to err when an output went to
// out). On any failure every scratch file and every folder made goes, and the
// old files stay. Returns a TCliExit status.
int RunOutputPipeline(const std::vector<TOutputStep>& steps, std::ostream& out, std::ostream& err)
{
    std::vector<QByteArray> contents(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].Prepare && !steps[i].Prepare(contents[i], err))
            return CliBadArguments;
    // "NAME: reason" for a file of the set.
    const auto cannotWrite = [&err](const QString& what) {
        err << "velmora-cli: cannot write " << Local(what) << '\n';
        return CliBadArguments;
    };
    TOutputSet set;
    QString error;
    for (const TOutputStep& step : steps)
        if (!step.Folder.isEmpty() && !set.MakeFolder(step.Folder, error)) {
            err << "velmora-cli: cannot create the folder " << Local(QDir::toNativeSeparators(step.Folder)) << ": "
                << Local(error) << '\n';
            return CliBadArguments;
        }
    std::vector<std::size_t> toStdout;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TOutputStep& step = steps[i];
        if (step.Summary)
            continue;
        if (step.Target == QLatin1String("-")) {
            toStdout.push_back(i);
        } else if (step.Streamed) {
            if (TRowsOutput::TWriteFailure failure; !step.Streamed->Finish(failure))
                return cannotWrite(QDir::toNativeSeparators(step.Target) + QStringLiteral(": ") + failure.Reason);
            set.Include(*step.Streamed->File());
        } else if (!set.Add(step.Target, contents[i], error)) {
            return cannotWrite(QDir::toNativeSeparators(step.Target) + QStringLiteral(": ") + error);
        }
    }
    if (!set.Prepare(error))
        return cannotWrite(error);
    for (const std::size_t i : toStdout) {
        TStreamWrite written = TStreamWrite::Written;
        if (TRowsOutput* rows = steps[i].Streamed) {
            if (TRowsOutput::TWriteFailure failure; !rows->Finish(failure)) {
                written = failure.Kind;
                error = failure.Reason;
            }
        } else {
            written = WriteStream(out, contents[i].constData(), static_cast<std::size_t>(contents[i].size()), error);
        }
        if (written != TStreamWrite::Written)
            return StandardOutputFailed(written, error, err);
    }
    if (!set.Publish(error))
        return cannotWrite(error);
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].Summary) {
            if (!toStdout.empty()) {
                err.write(contents[i].constData(), contents[i].size());
                continue;
            }
            const TStreamWrite written =
                WriteStream(out, contents[i].constData(), static_cast<std::size_t>(contents[i].size()), error);
            if (written != TStreamWrite::Written)
                return StandardOutputFailed(written, error, err);
        }
    return CliSuccess;
}

bool HasGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

std::string PeriodLine(const TResultsPeriod& period)
{
    return "Period: " + PeriodMonthLabel(period, 0) + " to " + PeriodMonthLabel(period, period.MonthCount - 1) + ", " +
           std::to_string(period.MonthCount) + " months\n";
}

TResultsPeriod PeriodOf(const TModelWorkspace& ws) { return {ws.StartMonth, ws.StartYear, ws.MonthCount}; }

// Runs params over the workspace's period into results; false with the failure on err.
bool RunOne(const TModelWorkspace& ws, const TCliRun& choice, const TScenarioParams& params, TRunResults& results,
            std::ostream& err)
{
    try {
        RunModel(ws, params, results);
        return true;
    } catch (const TArithmeticError& error) {
        err << "velmora-cli: the " << Local(RunTitle(choice)) << " run failed in "
            << PeriodMonthLabel(PeriodOf(ws), error.Month()) << ": " << error.what() << '\n';
        return false;
    }
}

// The modes. Each runs what its command asks for into products and returns a
// TCliExit status; a failed run of the scenario is not an end (the comparison
// may still be written) but is marked in products.

int RunPlain(const TCliOptions& options, TModelWorkspace& ws, TCliProducts& products, std::ostream& err)
{
    products.RunFailed = !RunOne(ws, products.Scenario, ws.ScenarioParams, ws.ScenarioRun, err) ||
                         (options.Versus && !RunOne(ws, *options.Versus, ws.UserParams, ws.UserRun, err));
    return CliSuccess;
}

// The calibration's fit, then its posterior when one is asked for; the
// scenario becomes the fitted one.
int FitCalibration(const TCliOptions& options, TModelWorkspace& ws, TCliProducts& products, std::ostream& err)
{
    // The scenario file's saved observations are fitted whatever became of
    // their source files; a missing or changed one is only said.
    if (options.ObservationsFromScenarioFile)
        for (const TObservationSet& set : options.ObservationSets) {
            const TObservationSourceCheck check = CheckObservationSource(set, options.Scenario.FileName);
            if (check.State == TObservationSourceCheck::TState::Missing)
                err << "velmora-cli: warning: the observations file \"" << set.FileName << "\" of "
                    << Local(QDir::toNativeSeparators(options.Scenario.FileName)) << " is not found ("
                    << Local(check.Path) << ": " << Local(check.Problem)
                    << "); the observations saved in the scenario file are fitted\n";
            else if (check.State == TObservationSourceCheck::TState::Changed)
                err << "velmora-cli: warning: the observations file " << Local(check.Path)
                    << " has changed since it was saved in "
                    << Local(QDir::toNativeSeparators(options.Scenario.FileName)) << " (SHA-256 " << set.Sha256
                    << ", now " << Local(check.Sha256) << "); the observations saved in the scenario file are fitted\n";
        }
    // Without an epidemic there are no registered cases to fit. Said in the
    // terms of the command when the user did not name the Multiplier.
    const TCalibrationSettings& settings = *options.Calibration;
    const auto named = [](const QStringList& names) {
        return std::any_of(names.begin(), names.end(),
                           [](const QString& n) { return n.startsWith(QLatin1String("Multiplier=")); });
    };
    const bool fitsMultiplier = std::any_of(settings.Params.begin(), settings.Params.end(), [](const TParamRange& p) {
        return std::string_view(p.Name()) == "Multiplier";
    });
    if (!(ws.ScenarioParams.Multiplier > 0) && !fitsMultiplier && !named(products.Scenario.Overrides)) {
        const QString what =
            products.Scenario.FileName.isEmpty()
                ? QStringLiteral("the %1 preset").arg(PresetTitle(products.Scenario.Preset))
                : QStringLiteral("the scenario file %1").arg(QDir::toNativeSeparators(products.Scenario.FileName));
        err << "velmora-cli: --calibrate: " << Local(what) << " has no epidemic (Multiplier "
            << FormatGeneral(ws.ScenarioParams.Multiplier, '.')
            << "), so there are no registered cases to fit; use --scenario pessimistic, or give --set "
               "Multiplier=... (real cases per registered case)\n";
        return CliBadArguments;
    }
    try {
        products.Fit = Calibrate(ws, ws.ScenarioParams, *options.Calibration);
    } catch (const std::invalid_argument& error) {
        err << "velmora-cli: " << error.what() << '\n';
        return CliBadArguments;
    }
    if (products.Fit->AllRunsFailed) {
        err << "velmora-cli: every hindcast run of the calibration failed on an arithmetic error";
        if (!products.Fit->Failure.empty()) {
            QStringList values;
            for (const TParamRange& p : settings.Params)
                values << QStringLiteral("%1=%2").arg(QLatin1String(p.Name()),
                                                      QString::fromStdString(
                                                          FormatGeneral(ws.ScenarioParams.*p.Member(), '.')));
            err << "; the hindcast at the scenario's own values (" << Local(values.join(QStringLiteral(", ")))
                << ") fails: " << products.Fit->Failure;
        }
        err << '\n';
        return CliArithmeticError;
    }
    if (options.Posterior) {
        TParallelControl parallel;
        TProgressLine progress(err, false);
        parallel.Progress = [&progress](std::uint64_t done, std::uint64_t total) {
            return progress.Report(done, total);
        };
        try {
            products.Posterior = SampleCalibrationPosterior(ws, ws.ScenarioParams, *options.Calibration, *products.Fit,
                                                            *options.Posterior, options.Calibration->Seed, parallel);
            TParallelControl quiet;
            quiet.Threads = parallel.Threads;
            products.PosteriorBands = PosteriorFitBands(ws, ws.ScenarioParams, *options.Calibration, *products.Fit,
                                                        *products.Posterior, quiet);
        } catch (const std::invalid_argument& error) {
            err << "velmora-cli: " << error.what() << '\n';
            return CliBadArguments;
        } catch (const std::runtime_error& error) {
            err << "velmora-cli: the posterior cannot be sampled: " << error.what() << '\n';
            return CliArithmeticError;
        }
    }
    ws.ScenarioParams = products.Fit->Fitted;
    products.Scenario.Params = products.Fit->Fitted;
    for (const TFittedParam& p : products.Fit->Params)
        products.Scenario.Overrides << QStringLiteral("%1=%2 fitted")
                                           .arg(QLatin1String(p.Name()),
                                                QString::fromStdString(FormatGeneral(p.Value, '.')));
    return CliSuccess;
}

// A calibration fits the scenario's parameters first; its run is then the fitted scenario.
int RunCalibration(const TCliOptions& options, TModelWorkspace& ws, TCliProducts& products, std::ostream& err)
{
    if (const int status = FitCalibration(options, ws, products, err); status != CliSuccess)
        return status;
    return RunPlain(options, ws, products, err);
}

int RunEnsembleMode(const TCliOptions& options, TModelWorkspace& ws, const QDir& dataDir, TCliProducts& products,
                    std::ostream& out, std::ostream& err)
{
    const TCliEnsemble& ensemble = *options.Ensemble;
    if (!ensemble.ShardSource.isEmpty())
        err << "velmora-cli: " << Local(ensemble.ShardSource) << '\n';
    // Over a posterior's draws: the fit first, then run r takes draw r.
    if (options.Calibration)
        if (const int status = FitCalibration(options, ws, products, err); status != CliSuccess)
            return status;
    const bool statistics = !options.CsvFile.isEmpty() || !options.JsonFile.isEmpty() || !options.ChartsDir.isEmpty() ||
                            !options.ReportFile.isEmpty();
    // The line the band charts draw their bands around: the scenario itself.
    if (!options.ChartsDir.isEmpty() && !RunOne(ws, products.Scenario, ws.ScenarioParams, ws.ScenarioRun, err))
        return CliArithmeticError;

    TEnsembleSettings& settings = products.EnsembleSettings.emplace();
    settings.Sampling = TSamplingPlan{ensemble.Ranges, ensemble.Runs, ensemble.Seed, ensemble.Sampling};
    std::tie(settings.FirstRun, settings.EndRun) = ShardRuns(ensemble.Runs, ensemble.ShardIndex, ensemble.ShardCount);
    settings.KeepStatistics = statistics;
    settings.Parallel.Threads = ensemble.Threads;
    settings.Parallel.ProgressInterval = std::chrono::milliseconds(200);
    // A scenario file's posterior draws, unless a fit made its own.
    if (!products.Posterior && options.Scenario.Doc && options.Scenario.Doc->Posterior) {
        products.FileDraws = PosteriorOfScenario(*options.Scenario.Doc->Posterior);
        if (const std::string& sha = options.Scenario.Doc->Posterior->DataSha256;
            !sha.empty() && sha != HistorySha256(ws))
            err << "velmora-cli: the posterior draws of " << Local(QDir::toNativeSeparators(options.Scenario.FileName))
                << " were fitted to other registered data than the files read now\n";
    }
    const TPosteriorResult* drawn = products.Posterior   ? &*products.Posterior
                                    : products.FileDraws ? &*products.FileDraws
                                                         : nullptr;
    if (drawn)
        settings.SetDrawn = [&posterior = *drawn](std::uint64_t run, TScenarioParams& params) {
            params = PosteriorDrawParams(posterior, params, run % posterior.Draws.size());
        };
    std::optional<TSampler> sampler;
    try {
        sampler.emplace(settings.Sampling);
    } catch (const std::invalid_argument& error) {
        err << "velmora-cli: " << error.what() << '\n';
        return CliBadArguments;
    }

    if (!ensemble.RunsCsvFile.isEmpty()) {
        products.Rows = std::make_unique<TRowsOutput>(ensemble.RunsCsvFile, out);
        if (QString error; !products.Rows->Open(error)) {
            err << "velmora-cli: cannot write " << Local(QDir::toNativeSeparators(ensemble.RunsCsvFile)) << ": "
                << Local(error) << '\n';
            return CliBadArguments;
        }
        // A shard's rows say which ensemble and which slice of it they are, for the merge.
        if (ensemble.Sharded)
            products.Rows->Add(ShardIdentityLine(EnsembleIdentity(ensemble, ws, ws.ScenarioParams, drawn, dataDir)));
        if (ensemble.ShardIndex == 1)
            products.Rows->Add(RunRowsHeader(ensemble.Ranges));
        settings.Rows = [rows = products.Rows.get(), line = std::string()](const TRunRow& row) mutable {
            line.clear();
            AppendRunRow(line, row);
            rows->Add(line);
        };
    }

    TProgressLine progress(err, ensemble.Quiet);
    settings.Parallel.Progress = [&progress](std::uint64_t done, std::uint64_t total) {
        return progress.Report(done, total);
    };
    try {
        products.Ensemble = RunEnsemble(ws, ws.ScenarioParams, *sampler, settings);
    } catch (const TRowsOutput::TWriteFailure& failure) {
        if (!products.Rows->File())
            return StandardOutputFailed(failure.Kind, failure.Reason, err);
        err << "velmora-cli: cannot write " << Local(QDir::toNativeSeparators(ensemble.RunsCsvFile)) << ": "
            << Local(failure.Reason) << '\n';
        return CliBadArguments;
    }
    settings.Parallel.Progress = nullptr;
    settings.Rows = nullptr;

    const TEnsembleResult& result = products.Ensemble;
    if (result.FirstFailure)
        products.FirstFailure = "run " + std::to_string(result.FirstFailure->Run) + ": " + result.FirstFailure->Message;
    // Rows of failures alone are no result: the rows file is not written either.
    if ((result.Failed > 0 && result.Completed == 0) || (statistics && !result.Statistics)) {
        err << "velmora-cli: every run of the ensemble failed; the first, " << products.FirstFailure << '\n';
        return CliArithmeticError;
    }
    return CliSuccess;
}

int RunSensitivityMode(const TCliOptions& options, TModelWorkspace& ws, TCliProducts& products, std::ostream& err)
{
    TSensitivitySettings settings;
    settings.Outcome = options.Tornado->Outcome;
    settings.Ranges = options.Tornado->Ranges;
    settings.Parallel.Threads = options.Tornado->Threads;
    try {
        products.Tornado = RunSensitivity(ws, ws.ScenarioParams, settings);
    } catch (const std::invalid_argument& error) {
        err << "velmora-cli: " << error.what() << '\n';
        return CliBadArguments;
    }
    return CliSuccess;
}

// The comparison's rows, each run over the command's period; a failed row keeps its error.
void RunComparisonRows(const TCliOptions& options, const TModelWorkspace& ws, TCliProducts& products, std::ostream& err)
{
    std::vector<TComparisonRow>& rows = products.Comparison;
    rows.resize(options.Compared.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].Name = RunLabel(options.Compared[i]).toStdString();
        rows[i].Params = options.Compared[i].Params;
    }
    RunComparison(ws, rows);
    for (const TComparisonRow& row : rows)
        if (!row.Ok())
            err << "velmora-cli: the comparison run of " << row.Name << " failed: " << row.Error << '\n';
}

// The comparison's rows run on the same sampled parameter sets: the draws for
// the workbook's PSA sheet and the decision analysis of --cea-csv.
int RunPairedRows(const TCliOptions& options, const TModelWorkspace& ws, TCliProducts& products, std::ostream& err)
{
    const TCliEnsemble& ensemble = *options.Ensemble;
    std::vector<TScenarioParams> scenarios;
    for (const TCliRun& run : options.Compared)
        scenarios.push_back(run.Params);
    TPairedSettings settings;
    settings.Sampling = TSamplingPlan{ensemble.Ranges, ensemble.Runs, ensemble.Seed, ensemble.Sampling};
    settings.Economics = options.Cea->Settings;
    settings.Parallel.Threads = ensemble.Threads;
    settings.Parallel.ProgressInterval = std::chrono::milliseconds(200);
    TProgressLine progress(err, ensemble.Quiet);
    settings.Parallel.Progress = [&progress](std::uint64_t done, std::uint64_t total) {
        return progress.Report(done, total);
    };
    TPairedDraws draws;
    try {
        draws = RunPairedEnsemble(ws, scenarios, settings);
    } catch (const std::invalid_argument& error) {
        err << "velmora-cli: " << error.what() << '\n';
        return CliBadArguments;
    }
    products.Psa = CompletedDraws(draws);
    if (products.Psa->Draws.empty()) {
        err << "velmora-cli: every draw of the paired runs failed; the first, draw " << draws.FirstFailure->Run << ": "
            << draws.FirstFailure->Message << '\n';
        return CliArithmeticError;
    }
    if (draws.Failed != 0)
        err << "velmora-cli: " << draws.Failed << " draws of the paired runs failed and are left out; the first, draw "
            << draws.FirstFailure->Run << ": " << draws.FirstFailure->Message << '\n';
    products.Decision = AnalyseDecision(*products.Psa, options.Cea->Reference, options.Cea->Settings);
    return CliSuccess;
}

// The PDF report of the command's runs and analysis.
bool MakeReport(const TCliOptions& options, const TModelWorkspace& ws, const QDir& dataDir,
                const TCliProducts& products, QByteArray& pdf, std::ostream& err)
{
    // The report is Russian: the presets by their Russian names.
    const auto name = [](const TCliRun& run) {
        QString label = run.Name.isEmpty() ? QString::fromUtf8(PresetCaption(run.Preset)) : run.Name;
        if (!run.Overrides.isEmpty())
            label += QStringLiteral(" (") + run.Overrides.join(QStringLiteral(", ")) + QLatin1Char(')');
        return label;
    };
    TReportContent content;
    content.ScenarioName = name(products.Scenario);
    if (options.Versus)
        content.ScenarioName += QStringLiteral(" — ") + name(*options.Versus);
    content.Date = options.Today.isValid() ? options.Today : QDate::currentDate();
    content.Version = QLatin1String(VELMORA_RELEASE);
    content.Workspace = &ws;
    content.Preset = products.Scenario.Preset;
    std::optional<TScenarioParams> user;
    if (options.Versus && !options.Ensemble && !options.Tornado)
        user = options.Versus->Params;
    content.Runs = ReportRunRows(products.Scenario.Preset, products.Scenario.Params, user);
    try {
        RunComparison(ws, content.Runs);
    } catch (const std::exception& error) {
        content.Runs.front().Error = error.what();
    }
    content.ShowGridlines = options.ShowGridlines;
    content.DataFiles = {dataDir.absoluteFilePath(QLatin1String(NonDrugUsersFileName)),
                         dataDir.absoluteFilePath(QLatin1String(DrugUsersFileName))};
    if (products.EnsembleSettings)
        content.Uncertainty = TReportUncertainty{products.EnsembleSettings->Sampling, products.Ensemble,
                                                 options.Ensemble ? options.Ensemble->RangeNote : std::string()};
    if (products.Tornado)
        content.Tornado =
            TReportTornado{*products.Tornado, options.Tornado ? options.Tornado->RangeNote : std::string()};
    if (products.Posterior && products.Fit && options.Calibration && options.Posterior)
        content.Calibration =
            TReportCalibration{*options.Calibration,    *products.Fit,
                               *options.Posterior,      *products.Posterior,
                               products.PosteriorBands, ObservationSourceLines(options.ObservationSets)};
    if (products.Cea) {
        TReportCea& cea = content.Cea.emplace();
        for (const TCliRun& run : options.Compared)
            cea.Names.push_back(name(run));
        cea.Settings = options.Cea->Settings;
        cea.Table = *products.Cea;
        cea.Decision = products.Decision;
    }
    // The figures again: the scenario as it was run (a calibration's fitted
    // values as they are) from the data folder that was read.
    TCliOptions again = options;
    again.Scenario = products.Scenario;
    again.Calibration.reset();
    again.DataDir = dataDir.absolutePath();
    content.ReproduceLines = ReproduceLines(again);
    const TReportResult report = MakeReportPdf(content);
    if (!report.Error.isEmpty()) {
        err << "velmora-cli: cannot make the report " << Local(QDir::toNativeSeparators(options.ReportFile)) << ": "
            << Local(report.Error) << '\n';
        return false;
    }
    pdf = report.Pdf;
    return true;
}

// The chart images' file names of the command, in the order they are drawn.
QStringList ChartFileNames(const TCliOptions& options)
{
    switch (CliCommandOf(options)) {
    case CliCommandSensitivity:
        return {QStringLiteral("tornado.png")};
    case CliCommandCalibration:
        return {FitChartFileName(true), FitChartFileName(false)};
    default: {
        QStringList names;
        for (int n = 1; n <= ChartCount; ++n)
            names << QLatin1String(ChartQuantity(n).FileStem) + QStringLiteral(".png");
        return names;
    }
    }
}

// A file the command reads or writes, and how a message names its role.
struct TNamedFile {
    QString What; // "--csv", "the data file", ...
    QString Path;
};

std::vector<TNamedFile> OutputFiles(const TCliOptions& options)
{
    std::vector<TNamedFile> files = {
        {QStringLiteral("--summary"), options.SummaryFile},
        {QStringLiteral("--xlsx"), options.XlsxFile},
        {QStringLiteral("--save-scenario"), options.SaveScenarioFile},
        {QStringLiteral("--runs-csv"), options.Ensemble ? options.Ensemble->RunsCsvFile : QString()},
        {QStringLiteral("--csv"), options.CsvFile},
        {QStringLiteral("--json"), options.JsonFile},
        {QStringLiteral("--report"), options.ReportFile},
        {QStringLiteral("--draws-csv"), options.DrawsCsvFile},
        {QStringLiteral("--cea-csv"), options.Cea ? options.Cea->CsvFile : QString()},
        // Read and written: no other output may be it, nor may it be an input.
        {QStringLiteral("--checkpoint"),
         options.Posterior ? QString::fromStdString(options.Posterior->CheckpointFile) : QString()},
    };
    if (!options.ChartsDir.isEmpty())
        for (const QString& name : ChartFileNames(options))
            files.push_back({QStringLiteral("--charts"), QDir(options.ChartsDir).filePath(name)});
    std::erase_if(files, [](const TNamedFile& f) { return f.Path.isEmpty() || f.Path == QLatin1String("-"); });
    return files;
}

std::vector<TNamedFile> InputFiles(const TCliOptions& options, const QDir& dataDir)
{
    std::vector<TNamedFile> files = {
        {QStringLiteral("the data file"), dataDir.filePath(QLatin1String(NonDrugUsersFileName))},
        {QStringLiteral("the data file"), dataDir.filePath(QLatin1String(DrugUsersFileName))},
    };
    for (const TCliRun& run : options.Compared)
        if (!run.FileName.isEmpty())
            files.push_back({QStringLiteral("the scenario file"), run.FileName});
    for (const QString& file : options.ObservationFiles)
        files.push_back({QStringLiteral("the observation file"), file});
    return files;
}

// Before anything runs: no output may be a file the command reads, nor the
// file of another output (by its path or, through a link, the file itself);
// false with the message naming both.
bool OutputsApart(const TCliOptions& options, const QDir& dataDir, std::ostream& err)
{
    const std::vector<TNamedFile> outputs = OutputFiles(options), inputs = InputFiles(options, dataDir);
    const auto name = [](const TNamedFile& file) {
        return Local(file.What + QLatin1Char(' ') + QDir::toNativeSeparators(file.Path));
    };
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        for (const TNamedFile& input : inputs)
            if (SameFile(outputs[o].Path, input.Path)) {
                err << "velmora-cli: " << name(outputs[o]) << " is " << name(input)
                    << ", which the command reads; an output never replaces an input\n";
                return false;
            }
        for (std::size_t other = o + 1; other < outputs.size(); ++other)
            if (SameFile(outputs[o].Path, outputs[other].Path)) {
                err << "velmora-cli: " << name(outputs[o]) << " and " << name(outputs[other])
                    << " are the same file; each output needs a file of its own\n";
                return false;
            }
    }
    return true;
}

// The chart images of the command, one step each, in options.ChartsDir.
void AddChartSteps(const TCliOptions& options, const TModelWorkspace& ws, const TCliProducts& products,
                   std::vector<TOutputStep>& steps)
{
    const auto image = [&](const QString& name, const std::string& what, std::function<QImage()> render) {
        steps.push_back({QDir(options.ChartsDir).filePath(name),
                         [render = std::move(render), what](QByteArray& bytes, std::ostream& err) {
                             RegisterChartFonts();
                             bytes = PngBytes(render());
                             if (bytes.isEmpty())
                                 err << "velmora-cli: cannot draw " << what << '\n';
                             return !bytes.isEmpty();
                         },
                         options.ChartsDir});
    };
    const QStringList names = ChartFileNames(options);
    if (products.Tornado) {
        image(names[0], "the tornado chart", [&options, &products] {
            const TTornadoChart chart = TornadoChartOf(*products.Tornado);
            return RenderTornadoImage(chart,
                                      options.ChartSizeGiven ? options.ChartSize : TornadoChartSize(chart.Bars.size()));
        });
        return;
    }
    if (products.Fit && !products.Fit->ObservationFits.empty()) {
        for (const TObservationFitChart& chart :
             ObservationFitCharts(*products.Fit, options.Calibration->Observations,
                                  products.PosteriorBands ? &*products.PosteriorBands : nullptr))
            image(chart.FileStem + QStringLiteral(".png"), "the fit charts", [&options, chart] {
                return RenderObservationChartImage(chart, options.ShowGridlines, options.ChartSize);
            });
        return;
    }
    if (products.Fit) {
        for (const bool drugUsers : {true, false})
            image(names[drugUsers ? 0 : 1], "the fit charts", [&, drugUsers] {
                return RenderFitChart(*products.Fit, ws.StartMonth, ws.StartYear, drugUsers, options.ShowGridlines,
                                      options.ChartSize, products.PosteriorBands ? &*products.PosteriorBands : nullptr);
            });
        return;
    }
    for (int n = 1; n <= ChartCount; ++n)
        image(names[n - 1], "chart " + std::to_string(n), [&, n] {
            if (products.EnsembleSettings)
                return RenderBandChartImage(n, ws, products.Ensemble.Statistics->Charts[std::size_t(n - 1)],
                                            options.ShowGridlines, options.ChartSize);
            return RenderChartImage(n, ws, options.ShowGridlines, options.ChartSize);
        });
}

// The lines for people: the period, then what the command made.
void WriteCommandSummary(std::ostream& out, const TCliOptions& options, const TModelWorkspace& ws,
                         const TCliProducts& products)
{
    const TResultsPeriod period = PeriodOf(ws);
    out << PeriodLine(period);
    if (options.Ensemble) {
        const TCliEnsemble& ensemble = *options.Ensemble;
        const TEnsembleSettings& settings = *products.EnsembleSettings;
        const TEnsembleResult& result = products.Ensemble;
        if (products.Fit)
            WriteCalibrationSummary(out, *options.Calibration, *products.Fit, ws.StartMonth, ws.StartYear);
        if (products.Posterior)
            WritePosteriorSummary(out, *options.Posterior, *products.Posterior);
        out << "Ensemble: " << Local(RunLabel(products.Scenario)) << ", " << ensemble.Ranges.size()
            << " parameters varied, " << ensemble.Runs << " runs ("
            << (ensemble.Sampling == TSamplingMethod::LatinHypercube ? "Latin hypercube" : "random sampling")
            << ", seed " << ensemble.Seed << ")\n";
        if (products.Posterior)
            out << "  Over the posterior's " << products.Posterior->Draws.size() << " draws of the fitted parameters\n";
        else if (products.FileDraws)
            out << "  Over the scenario file's " << products.FileDraws->Draws.size() << " posterior draws of "
                << PosteriorParamList(*products.FileDraws) << '\n';
        if (ensemble.ShardCount > 1)
            out << "  Shard " << ensemble.ShardIndex << " of " << ensemble.ShardCount << ": runs " << settings.FirstRun
                << " to " << (settings.EndRun == 0 ? 0 : settings.EndRun - 1) << '\n';
        out << "  Completed: " << result.Completed << ", failed: " << result.Failed << '\n';
        if (result.FirstFailure)
            out << "  First failure: " << products.FirstFailure << '\n';
        if (result.Statistics)
            for (std::size_t o = 0; o < EnsembleOutcomeCount; ++o) {
                std::string name = OutcomeInfo(EnsembleOutcomes[o]).Name;
                name.resize(22, ' ');
                out << "    " << name << Band(result.Statistics->Outcomes[static_cast<std::size_t>(o)]) << '\n';
            }
        if (products.Decision) {
            const TDecisionAnalysis& decision = *products.Decision;
            out << "Paired runs: " << options.Compared.size() << " scenarios on the same " << decision.Draws
                << " completed draws of " << decision.Parameters.size() << " shared parameters\n"
                << "  EVPI at " << FormatGeneral(decision.Wtp, '.')
                << " roubles per DALY: " << FormatGeneral(decision.EvpiAtWtp, '.') << " billion roubles\n";
        }
        return;
    }
    if (products.Tornado) {
        const TSensitivityResult& result = *products.Tornado;
        out << "Sensitivity of " << OutcomeInfo(result.Outcome).Name << ": " << Local(RunLabel(products.Scenario))
            << ", " << result.Rows.size() << " parameters, " << result.RunsMade << " runs\n";
        if (result.Base.Completed)
            out << "  Base: " << FormatGeneral(result.Base.Outcome, '.') << '\n';
        else
            out << "  Base run failed: " << result.Base.Message << '\n';
        for (const std::size_t i : SensitivityOrder(result.Rows)) {
            const TSensitivityRow& row = result.Rows[i];
            std::string name = RangeLabel(row.Moved());
            name.resize(std::max<std::size_t>(name.size() + 1, 24), ' ');
            out << "  " << (row.Failed ? std::string("-") : std::to_string(row.Rank)) << ". " << name;
            if (row.Failed)
                out << row.Message << '\n';
            else
                out << FormatGeneral(row.Low.Outcome, '.') << " to " << FormatGeneral(row.High.Outcome, '.')
                    << " (swing " << FormatGeneral(row.Swing, '.') << ")\n";
        }
        return;
    }
    if (products.Fit)
        WriteCalibrationSummary(out, *options.Calibration, *products.Fit, ws.StartMonth, ws.StartYear);
    if (products.Posterior)
        WritePosteriorSummary(out, *options.Posterior, *products.Posterior);
    WriteSummary(out, "Scenario", products.Scenario, ws.ScenarioRun, period);
    if (options.Versus)
        WriteSummary(out, "Compared with", *options.Versus, ws.UserRun, period);
}

// Every output the options ask for, as steps of the one pipeline. After a
// failed run only what does not need it is left: the comparison and the
// scenario file.
std::vector<TOutputStep> CommandOutputs(const TCliOptions& options, const TModelWorkspace& ws, const QDir& dataDir,
                                        const TCliProducts& products)
{
    std::vector<TOutputStep> steps;
    const TResultsPeriod period = PeriodOf(ws);
    // What the comparison was made against, beside its figures.
    auto source = std::make_shared<TComparisonSource>();
    source->Period = PeriodMonthLabel(period, 0) + " to " + PeriodMonthLabel(period, period.MonthCount - 1);
    for (const char* name : {NonDrugUsersFileName, DrugUsersFileName})
        source->DataFiles.emplace_back(name, FileSha256(dataDir.absoluteFilePath(QLatin1String(name))).toStdString());
    source->Version = VELMORA_RELEASE;
    const std::optional<std::size_t> reference =
        options.Cea ? std::optional<std::size_t>(options.Cea->Reference) : std::nullopt;
    if (!options.SummaryFile.isEmpty())
        steps.push_back(
            {options.SummaryFile, CsvText(options.CsvDialect, [&products, source, reference](std::ostream& out) {
                 out << (products.Cea ? SummaryCsv(products.Comparison, reference, *products.Cea, source.get())
                                      : SummaryCsv(products.Comparison, std::nullopt, source.get()));
             })});
    if (!options.XlsxFile.isEmpty())
        steps.push_back(
            {options.XlsxFile, [&products, period, source, reference](QByteArray& bytes, std::ostream& err) {
                 std::string content, error;
                 const TWorkbookCea cea{products.Cea ? &*products.Cea : nullptr,
                                        products.Psa ? &*products.Psa : nullptr};
                 if (!ComparisonWorkbook(products.Comparison, reference, period, content, error, source.get(), cea)) {
                     err << "velmora-cli: cannot make the workbook: " << error << '\n';
                     return false;
                 }
                 bytes = QByteArray::fromStdString(content);
                 return true;
             }});
    if (!options.SaveScenarioFile.isEmpty())
        steps.push_back({options.SaveScenarioFile, Text([&](std::ostream& out) {
                             TScenarioDoc doc = OptionsScenario(options);
                             doc.Params = products.Scenario.Params; // after a calibration, the fitted scenario
                             if (products.Posterior)
                                 doc.Posterior = ScenarioPosteriorOf(*products.Posterior, HistorySha256(ws));
                             out << WriteScenarioDoc(doc);
                         })});
    if (products.Decision && !options.Cea->CsvFile.isEmpty())
        steps.push_back({options.Cea->CsvFile, Text([&](std::ostream& out) {
                             std::vector<std::string> names;
                             for (const TCliRun& run : options.Compared)
                                 names.push_back(RunLabel(run).toStdString());
                             out << DecisionCsv(*products.Decision, names);
                         })});
    if (products.RunFailed)
        return steps;

    if (products.Rows) {
        steps.emplace_back(options.Ensemble->RunsCsvFile, nullptr);
        steps.back().Streamed = products.Rows.get();
    }
    const bool statistics = products.Ensemble.Statistics.has_value();
    if (!options.CsvFile.isEmpty())
        steps.push_back({options.CsvFile, CsvText(options.CsvDialect, [&, period, statistics](std::ostream& out) {
                             if (products.Tornado)
                                 WriteSensitivityCsv(out, *products.Tornado);
                             else if (statistics)
                                 WriteEnsembleCsv(out, period, *products.Ensemble.Statistics);
                             else
                                 WriteResultsCsv(out, period, {{"", &ws.ScenarioRun}});
                         })});
    if (!options.JsonFile.isEmpty())
        steps.push_back({options.JsonFile, Text([&, period, statistics](std::ostream& out) {
                             if (statistics) {
                                 const TCliEnsemble& e = *options.Ensemble;
                                 const TEnsembleResult& r = products.Ensemble;
                                 WriteEnsembleJson(out, period,
                                                   TEnsembleFacts{e.Runs, e.Seed, e.Sampling, r.Completed, r.Failed},
                                                   *r.Statistics);
                             } else if (products.Fit) {
                                 std::ostringstream posterior;
                                 if (products.Posterior)
                                     WritePosteriorJson(posterior, *options.Posterior, *products.Posterior);
                                 WriteCalibrationJson(out, *options.Calibration, *products.Fit, ws.StartMonth,
                                                      ws.StartYear, posterior.str(), options.ObservationSets);
                             } else {
                                 WriteResultsJson(out, period, ws.ScenarioRun);
                             }
                         })});
    if (!options.DrawsCsvFile.isEmpty() && products.Posterior)
        steps.push_back(
            {options.DrawsCsvFile, Text([&](std::ostream& out) { WriteDrawsCsv(out, *products.Posterior); })});
    if (!options.ChartsDir.isEmpty())
        AddChartSteps(options, ws, products, steps);
    if (!options.ReportFile.isEmpty())
        steps.push_back({options.ReportFile, [&, dataDir](QByteArray& bytes, std::ostream& err) {
                             return MakeReport(options, ws, dataDir, products, bytes, err);
                         }});
    TOutputStep summary{QString(), Text([&](std::ostream& out) { WriteCommandSummary(out, options, ws, products); })};
    summary.Summary = true;
    steps.push_back(std::move(summary));
    return steps;
}

// The workspace of the options: the period, the constants, the runs'
// parameters and the history from the data folder.
std::unique_ptr<TModelWorkspace> MakeWorkspace(const TCliOptions& options, const QDir& dataDir, std::ostream& err)
{
    auto ws = std::make_unique<TModelWorkspace>();
    ws->StartMonth = options.StartMonth;
    ws->StartYear = options.StartYear;
    ws->EndMonth = options.EndMonth;
    ws->EndYear = options.EndYear;
    ws->MonthCount = ComputeMonthCount(*ws);
    ws->Constants = ModelConstants();
    ws->ScenarioParams = options.Scenario.Params;
    if (options.Versus) {
        ws->UserParams = options.Versus->Params;
        ws->CompareMode = 1;
    }
    // The program reads the '.'-separated files in the same order: non-users first.
    try {
        LoadHistoryFiles(QFile::encodeName(dataDir.path()).toStdString(), *ws, '.');
    } catch (const TDataFileError& error) {
        err << "velmora-cli: " << error.what() << '\n';
        return nullptr;
    }
    return ws;
}

} // namespace

int RunCli(const TCliOptions& options, std::ostream& out, std::ostream& err)
{
    if (options.Merge)
        return MergeShards(options.Merge->OutFile, options.Merge->Parts, out, err);
    if ((!options.ChartsDir.isEmpty() || !options.ReportFile.isEmpty()) && !HasGuiApplication()) {
        err << "velmora-cli: " << (options.ChartsDir.isEmpty() ? "the report needs" : "chart images need")
            << " a QGuiApplication\n";
        return CliBadArguments;
    }
    // What the +- % fillers clipped or left fixed, and the values of the
    // scenario files outside their domains: each said once.
    QStringList said;
    // --quiet keeps the filler's notes to the report.
    for (const std::string* note :
         {options.Ensemble && !options.Ensemble->Quiet ? &options.Ensemble->RangeNote : nullptr,
          options.Tornado && !options.Tornado->Quiet ? &options.Tornado->RangeNote : nullptr})
        if (note && !note->empty())
            said << QString::fromStdString(*note).split(QLatin1Char('\n'));
    std::vector<const TCliRun*> runs = {&options.Scenario};
    if (options.Versus)
        runs.push_back(&*options.Versus);
    for (const TCliRun& run : options.Compared)
        runs.push_back(&run);
    for (const TCliRun* run : runs)
        if (run->Doc)
            said << QString::fromStdString(
                OutOfDomainWarning(QDir::toNativeSeparators(run->FileName).toStdString(), run->Params));
    said.removeAll(QString());
    said.removeDuplicates();
    for (const QString& line : said)
        err << "velmora-cli: " << Local(line) << '\n';
    const QDir dataDir = ChooseDataDir(options, err);
    if (!OutputsApart(options, dataDir, err))
        return CliBadArguments;
    const std::unique_ptr<TModelWorkspace> workspace = MakeWorkspace(options, dataDir, err);
    if (!workspace)
        return CliDataFileError;
    TModelWorkspace& ws = *workspace;

    TCliProducts products;
    products.Scenario = options.Scenario;
    int status = CliSuccess;
    switch (CliCommandOf(options)) {
    case CliCommandEnsemble:
        status = RunEnsembleMode(options, ws, dataDir, products, out, err);
        break;
    case CliCommandSensitivity:
        status = RunSensitivityMode(options, ws, products, err);
        break;
    case CliCommandCalibration:
        status = RunCalibration(options, ws, products, err);
        break;
    default:
        status = RunPlain(options, ws, products, err);
        break;
    }
    if (status != CliSuccess)
        return status;
    const bool ceaReport = options.Cea && !options.ReportFile.isEmpty();
    if (!options.SummaryFile.isEmpty() || !options.XlsxFile.isEmpty() || ceaReport) {
        RunComparisonRows(options, ws, products, err);
        if (options.Cea)
            products.Cea =
                ComparisonCea(products.Comparison, options.Cea->Reference, ws.MonthCount, options.Cea->Settings);
    }
    if (options.Cea && options.Ensemble &&
        (!options.XlsxFile.isEmpty() || !options.Cea->CsvFile.isEmpty() || ceaReport))
        if (const int paired = RunPairedRows(options, ws, products, err); paired != CliSuccess)
            return paired;
    const bool comparisonFailed = std::any_of(products.Comparison.begin(), products.Comparison.end(),
                                              [](const TComparisonRow& row) { return !row.Ok(); });
    if (products.RunFailed && options.SummaryFile.isEmpty() && options.XlsxFile.isEmpty())
        return CliArithmeticError;
    status = RunOutputPipeline(CommandOutputs(options, ws, dataDir, products), out, err);
    if (status == CliSuccess && (products.RunFailed || comparisonFailed))
        return CliArithmeticError;
    return status;
}

int RunCliArguments(const QStringList& arguments, const QDate& today, std::ostream& out, std::ostream& err)
{
    const TCliParseResult parsed = ParseCliArguments(arguments, today);
    switch (parsed.Kind) {
    case TCliParseResult::TKind::Help: {
        const std::string text = Local(parsed.Text);
        QString error;
        const TStreamWrite written = WriteStream(out, text.data(), text.size(), error);
        return written == TStreamWrite::Written ? CliSuccess : StandardOutputFailed(written, error, err);
    }
    case TCliParseResult::TKind::Error:
        err << "velmora-cli: " << Local(parsed.Text) << '\n';
        return parsed.ExitCode;
    case TCliParseResult::TKind::Run:
        break;
    }
    return RunCli(parsed.Options, out, err);
}

int VelmoraCliMain(int argc, char** argv)
{
    // A reader that goes away ends the batch runner as it ends any tool
    // (a parent may have left SIGPIPE ignored); a file larger than the
    // system allows is a write error with its reason, not the end.
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_IGN);
    bool wantsCharts = false;
    bool platformAsked = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        wantsCharts = wantsCharts || argument == "--charts" || argument.startsWith("--charts=") ||
                      argument == "--report" || argument.startsWith("--report=");
        platformAsked = platformAsked || argument == "-platform" || argument == "--platform";
    }

    // Qt's fonts and platform look for the user's runtime folder and warn on
    // standard error where the session has none (a cron job, a container):
    // a private one of the run's own, removed at the end, keeps the output clean.
    std::unique_ptr<QTemporaryDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velmora-cli-XXXXXX"));
        if (runtime->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    std::unique_ptr<QCoreApplication> app;
    if (wantsCharts) {
        // Images are drawn off screen anyway; without a display there is nothing else to use.
        if (!platformAsked && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return RunCliArguments(app->arguments(), QDate::currentDate(), std::cout, std::cerr);
}
