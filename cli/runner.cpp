#include "cli/runner.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <iostream>
#include <memory>
#include <sstream>

#include <chrono>
#include <functional>
#include <stdexcept>

#include "analysis/ensemble.h"
#include "analysis/ensembleio.h"
#include "charts/chartpaint.h"
#include "charts/report.h"
#include "charts/tornado.h"
#include "cli/calibrate.h"
#include "model/chartquantities.h"
#include "model/datafile.h"
#include "model/comparison.h"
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
QString RunTitle(const TCliRun& run) { return run.Name.isEmpty() ? PresetTitle(run.Preset) : run.Name; }

QString RunLabel(const TCliRun& run)
{
    QString label = RunTitle(run);
    if (!run.Overrides.isEmpty())
        label += QStringLiteral(" (") + run.Overrides.join(QStringLiteral(", ")) + QLatin1Char(')');
    return label;
}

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

// Writes bytes to a file atomically: the old file stays as it was unless the
// whole new content reached the disk.
bool SaveAtomically(const QString& fileName, const QByteArray& bytes, std::ostream& err)
{
    QString error;
    if (SaveFileAtomically(fileName, bytes, error))
        return true;
    err << "velmora-cli: cannot write " << Local(QDir::toNativeSeparators(fileName)) << ": " << Local(error) << '\n';
    return false;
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

struct TOutput {
    QString Target; // file name or "-"
    QByteArray Bytes;
};

// Writes every output, a file atomically, "-" to out (toStdout then becomes
// true); false after the first file that cannot be written, with the message on err.
bool WriteOutputs(const std::vector<TOutput>& outputs, std::ostream& out, std::ostream& err, bool& toStdout)
{
    for (const TOutput& output : outputs) {
        if (output.Target == QLatin1String("-")) {
            out.write(output.Bytes.constData(), output.Bytes.size());
            toStdout = true;
        } else if (!SaveAtomically(output.Target, output.Bytes, err)) {
            return false;
        }
    }
    return true;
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
    return doc;
}

// The ten chart images render(n) draws, as PNG outputs named after their
// quantities in options.ChartsDir, which is made if need be.
bool AddChartImages(const TCliOptions& options, const std::function<QImage(int)>& render, std::vector<TOutput>& outputs,
                    std::ostream& err)
{
    RegisterChartFonts();
    const QDir chartsDir(options.ChartsDir);
    for (int n = 1; n <= ChartCount; ++n) {
        const QByteArray png = PngBytes(render(n));
        if (png.isEmpty()) {
            err << "velmora-cli: cannot draw chart " << n << '\n';
            return false;
        }
        const QString name = QLatin1String(ChartQuantity(n).FileStem) + QStringLiteral(".png");
        outputs.push_back({chartsDir.filePath(name), png});
    }
    if (!QDir().mkpath(options.ChartsDir)) {
        err << "velmora-cli: cannot create the folder " << Local(QDir::toNativeSeparators(options.ChartsDir)) << '\n';
        return false;
    }
    return true;
}

// A file or the standard output that the per-run rows stream into; a file is
// replaced atomically when Commit succeeds and left untouched otherwise.
class TRowsOutput {
public:
    TRowsOutput(const QString& target, std::ostream& out) : target_(target), out_(out)
    {
        if (target != QLatin1String("-"))
            file_ = std::make_unique<TAtomicFileWriter>(target);
    }

    bool Open(QString& error) { return !file_ || file_->Open(error); }

    // Throws TWriteFailure when the file cannot take the text.
    void Add(const std::string& text)
    {
        buffer_ += text;
        if (buffer_.size() >= FlushSize)
            Flush();
    }

    bool Commit(QString& error)
    {
        try {
            Flush();
        } catch (const TWriteFailure& failure) {
            error = failure.Reason;
            return false;
        }
        return !file_ || file_->Commit(error);
    }

    struct TWriteFailure {
        QString Reason;
    };

private:
    static constexpr std::size_t FlushSize = 1 << 20;

    void Flush()
    {
        if (!file_) {
            out_ << buffer_;
            out_.flush();
        } else if (QString error; !file_->Write(buffer_.data(), static_cast<qint64>(buffer_.size()), error)) {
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

// The PDF report of the run(s) the options describe, added to outputs; false
// with the reason on err when it cannot be made.
bool AddReport(const TCliOptions& options, const TModelWorkspace& ws, const QDir& dataDir,
               std::optional<TReportUncertainty> uncertainty, std::optional<TReportTornado> tornado,
               std::vector<TOutput>& outputs, std::ostream& err)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        err << "velmora-cli: the report needs a QGuiApplication\n";
        return false;
    }
    TReportInput input;
    input.Caption = RunLabel(options.Scenario);
    if (options.Versus)
        input.Caption += QStringLiteral(" — ") + RunLabel(*options.Versus);
    input.Date = options.Today.isValid() ? options.Today : QDate::currentDate();
    input.Version = QLatin1String(VELMORA_RELEASE);
    input.Workspace = &ws;
    input.Preset = options.Scenario.Preset;
    input.PresetParams = options.Scenario.Params;
    if (options.Versus)
        input.UserParams = options.Versus->Params;
    input.ShowGridlines = options.ShowGridlines;
    input.DataFiles = {dataDir.absoluteFilePath(QLatin1String(NonDrugUsersFileName)),
                       dataDir.absoluteFilePath(QLatin1String(DrugUsersFileName))};
    input.Uncertainty = std::move(uncertainty);
    input.Tornado = std::move(tornado);
    const TReportResult report = MakeReportPdf(input);
    if (!report.Error.isEmpty()) {
        err << "velmora-cli: cannot make the report " << Local(QDir::toNativeSeparators(options.ReportFile)) << ": "
            << Local(report.Error) << '\n';
        return false;
    }
    outputs.push_back({options.ReportFile, report.Pdf});
    return true;
}

int RunEnsembleCli(const TCliOptions& options, TModelWorkspace& ws, const QDir& dataDir, std::ostream& out,
                   std::ostream& err)
{
    const TCliEnsemble& ensemble = *options.Ensemble;
    const TResultsPeriod period{ws.StartMonth, ws.StartYear, ws.MonthCount};
    const bool statistics = !options.CsvFile.isEmpty() || !options.JsonFile.isEmpty() || !options.ChartsDir.isEmpty() ||
                            !options.ReportFile.isEmpty();
    if (!options.ChartsDir.isEmpty() && !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        err << "velmora-cli: chart images need a QGuiApplication\n";
        return CliBadArguments;
    }

    // The line the band charts draw their bands around: the scenario itself.
    if (!options.ChartsDir.isEmpty()) {
        try {
            RunModel(ws, ws.ScenarioParams, ws.ScenarioRun);
        } catch (const TArithmeticError& error) {
            err << "velmora-cli: the " << Local(PresetTitle(options.Scenario.Preset)) << " run failed in "
                << PeriodMonthLabel(period, error.Month()) << ": " << error.what() << '\n';
            return CliArithmeticError;
        }
    }

    TEnsembleSettings settings;
    settings.Sampling = TSamplingPlan{ensemble.Ranges, ensemble.Runs, ensemble.Seed, ensemble.Sampling};
    std::tie(settings.FirstRun, settings.EndRun) = ShardRuns(ensemble.Runs, ensemble.ShardIndex, ensemble.ShardCount);
    settings.KeepStatistics = statistics;
    settings.Parallel.Threads = ensemble.Threads;
    settings.Parallel.ProgressInterval = std::chrono::milliseconds(200);
    std::optional<TSampler> sampler;
    try {
        sampler.emplace(settings.Sampling);
    } catch (const std::invalid_argument& error) {
        err << "velmora-cli: " << error.what() << '\n';
        return CliBadArguments;
    }

    std::unique_ptr<TRowsOutput> rows;
    if (!ensemble.RunsCsvFile.isEmpty()) {
        rows = std::make_unique<TRowsOutput>(ensemble.RunsCsvFile, out);
        if (QString error; !rows->Open(error)) {
            err << "velmora-cli: cannot write " << Local(QDir::toNativeSeparators(ensemble.RunsCsvFile)) << ": "
                << Local(error) << '\n';
            return CliBadArguments;
        }
        if (ensemble.ShardIndex == 1)
            rows->Add(RunRowsHeader(ensemble.Ranges));
        settings.Rows = [&rows, line = std::string()](const TRunRow& row) mutable {
            line.clear();
            AppendRunRow(line, row);
            rows->Add(line);
        };
    }

    TProgressLine progress(err, ensemble.Quiet);
    settings.Parallel.Progress = [&progress](std::uint64_t done, std::uint64_t total) {
        return progress.Report(done, total);
    };
    TEnsembleResult result;
    try {
        result = RunEnsemble(ws, ws.ScenarioParams, *sampler, settings);
    } catch (const TRowsOutput::TWriteFailure& failure) {
        err << "velmora-cli: cannot write " << Local(QDir::toNativeSeparators(ensemble.RunsCsvFile)) << ": "
            << Local(failure.Reason) << '\n';
        return CliBadArguments;
    }
    settings.Parallel.Progress = nullptr;

    std::string firstFailure;
    if (result.FirstFailure)
        firstFailure = "run " + std::to_string(result.FirstFailure->Run) + ": " + result.FirstFailure->Message;
    // Rows of failures alone are no result: the rows file is not written either.
    if ((result.Failed > 0 && result.Completed == 0) || (statistics && !result.Statistics)) {
        err << "velmora-cli: every run of the ensemble failed; the first, " << firstFailure << '\n';
        return CliArithmeticError;
    }

    // The statistics' outputs are made in memory before anything is written.
    std::vector<TOutput> outputs;
    if (!options.CsvFile.isEmpty()) {
        std::ostringstream text;
        WriteEnsembleCsv(text, period, *result.Statistics);
        outputs.push_back({options.CsvFile, QByteArray::fromStdString(text.str())});
    }
    if (!options.JsonFile.isEmpty()) {
        std::ostringstream text;
        const TEnsembleFacts facts{ensemble.Runs, ensemble.Seed, ensemble.Sampling, result.Completed, result.Failed};
        WriteEnsembleJson(text, period, facts, *result.Statistics);
        outputs.push_back({options.JsonFile, QByteArray::fromStdString(text.str())});
    }
    if (!options.ChartsDir.isEmpty()) {
        const auto render = [&](int n) {
            return RenderBandChartImage(n, ws, result.Statistics->Charts[static_cast<std::size_t>(n - 1)],
                                        options.ShowGridlines, options.ChartSize);
        };
        if (!AddChartImages(options, render, outputs, err))
            return CliBadArguments;
    }
    if (!options.ReportFile.isEmpty() &&
        !AddReport(options, ws, dataDir, TReportUncertainty{settings.Sampling, result}, std::nullopt, outputs, err))
        return CliBadArguments;
    if (rows) {
        if (QString error; !rows->Commit(error)) {
            err << "velmora-cli: cannot write " << Local(QDir::toNativeSeparators(ensemble.RunsCsvFile)) << ": "
                << Local(error) << '\n';
            return CliBadArguments;
        }
    }
    bool toStdout = ensemble.RunsCsvFile == QLatin1String("-");
    if (!WriteOutputs(outputs, out, err, toStdout))
        return CliBadArguments;

    std::ostream& summary = toStdout ? err : out;
    summary << "Period: " << PeriodMonthLabel(period, 0) << " to " << PeriodMonthLabel(period, period.MonthCount - 1)
            << ", " << period.MonthCount << " months\n"
            << "Ensemble: " << Local(RunLabel(options.Scenario)) << ", " << ensemble.Ranges.size()
            << " parameters varied, " << ensemble.Runs << " runs ("
            << (ensemble.Sampling == TSamplingMethod::LatinHypercube ? "Latin hypercube" : "random sampling")
            << ", seed " << ensemble.Seed << ")\n";
    if (ensemble.ShardCount > 1)
        summary << "  Shard " << ensemble.ShardIndex << " of " << ensemble.ShardCount << ": runs " << settings.FirstRun
                << " to " << (settings.EndRun == 0 ? 0 : settings.EndRun - 1) << '\n';
    summary << "  Completed: " << result.Completed << ", failed: " << result.Failed << '\n';
    if (result.FirstFailure)
        summary << "  First failure: " << firstFailure << '\n';
    if (result.Statistics)
        for (int o = 0; o < OutcomeCount; ++o) {
            std::string name = OutcomeNames[o];
            name.resize(22, ' ');
            summary << "    " << name << Band(result.Statistics->Outcomes[static_cast<std::size_t>(o)]) << '\n';
        }
    out.flush();
    return CliSuccess;
}

int RunTornadoCli(const TCliOptions& options, TModelWorkspace& ws, const QDir& dataDir, std::ostream& out,
                  std::ostream& err)
{
    const TCliTornado& tornado = *options.Tornado;
    if (!options.ChartsDir.isEmpty() && !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        err << "velmora-cli: chart images need a QGuiApplication\n";
        return CliBadArguments;
    }
    TSensitivitySettings settings;
    settings.Outcome = tornado.Outcome;
    settings.Ranges = tornado.Ranges;
    settings.Parallel.Threads = tornado.Threads;
    TSensitivityResult result;
    try {
        result = RunSensitivity(ws, ws.ScenarioParams, settings);
    } catch (const std::invalid_argument& error) {
        err << "velmora-cli: " << error.what() << '\n';
        return CliBadArguments;
    }

    std::vector<TOutput> outputs;
    if (!options.CsvFile.isEmpty()) {
        std::ostringstream text;
        WriteSensitivityCsv(text, result);
        outputs.push_back({options.CsvFile, QByteArray::fromStdString(text.str())});
    }
    if (!options.ChartsDir.isEmpty()) {
        RegisterChartFonts();
        const TTornadoChart chart = TornadoChartOf(result);
        const QSize size = options.ChartSizeGiven ? options.ChartSize : TornadoChartSize(chart.Bars.size());
        const QByteArray png = PngBytes(RenderTornadoImage(chart, size));
        if (png.isEmpty()) {
            err << "velmora-cli: cannot draw the tornado chart\n";
            return CliBadArguments;
        }
        outputs.push_back({QDir(options.ChartsDir).filePath(QStringLiteral("tornado.png")), png});
        if (!QDir().mkpath(options.ChartsDir)) {
            err << "velmora-cli: cannot create the folder " << Local(QDir::toNativeSeparators(options.ChartsDir))
                << '\n';
            return CliBadArguments;
        }
    }
    if (!options.ReportFile.isEmpty() &&
        !AddReport(options, ws, dataDir, std::nullopt, TReportTornado{result}, outputs, err))
        return CliBadArguments;
    bool toStdout = false;
    if (!WriteOutputs(outputs, out, err, toStdout))
        return CliBadArguments;

    const TResultsPeriod period{ws.StartMonth, ws.StartYear, ws.MonthCount};
    std::ostream& summary = toStdout ? err : out;
    summary << "Period: " << PeriodMonthLabel(period, 0) << " to " << PeriodMonthLabel(period, period.MonthCount - 1)
            << ", " << period.MonthCount << " months\n"
            << "Sensitivity of " << SensitivityOutcomeNames[static_cast<std::size_t>(tornado.Outcome)] << ": "
            << Local(RunLabel(options.Scenario)) << ", " << result.Rows.size() << " parameters, " << result.RunsMade
            << " runs\n";
    if (result.Base.Completed)
        summary << "  Base: " << FormatGeneral(result.Base.Outcome, '.') << '\n';
    else
        summary << "  Base run failed: " << result.Base.Message << '\n';
    for (const std::size_t i : SensitivityOrder(result.Rows)) {
        const TSensitivityRow& row = result.Rows[i];
        std::string name = ScenarioParamFields[row.Field].Name;
        name.resize(24, ' ');
        summary << "  " << (row.Failed ? std::string("-") : std::to_string(row.Rank)) << ". " << name;
        if (row.Failed)
            summary << row.Message << '\n';
        else
            summary << FormatGeneral(row.Low.Outcome, '.') << " to " << FormatGeneral(row.High.Outcome, '.')
                    << " (swing " << FormatGeneral(row.Swing, '.') << ")\n";
    }
    out.flush();
    return CliSuccess;
}

} // namespace

int RunCli(const TCliOptions& options, std::ostream& out, std::ostream& err)
{
    auto workspace = std::make_unique<TModelWorkspace>();
    TModelWorkspace& ws = *workspace;
    ws.StartMonth = options.StartMonth;
    ws.StartYear = options.StartYear;
    ws.EndMonth = options.EndMonth;
    ws.EndYear = options.EndYear;
    ws.MonthCount = ComputeMonthCount(ws);
    ws.Constants = ModelConstants();
    ws.ScenarioParams = options.Scenario.Params;
    if (options.Versus) {
        ws.UserParams = options.Versus->Params;
        ws.CompareMode = 1;
    }

    // The program reads the '.'-separated files in the same order: non-users first.
    const QDir dataDir = ChooseDataDir(options, err);
    try {
        LoadHistoryFiles(QFile::encodeName(dataDir.path()).toStdString(), ws, '.');
    } catch (const TDataFileError& error) {
        err << "velmora-cli: " << error.what() << '\n';
        return CliDataFileError;
    }

    if (options.Ensemble)
        return RunEnsembleCli(options, ws, dataDir, out, err);
    if (options.Tornado)
        return RunTornadoCli(options, ws, dataDir, out, err);

    // A calibration fits the scenario's parameters first; its run is then the fitted scenario.
    TCliRun scenario = options.Scenario;
    std::optional<TCalibrationResult> fit;
    if (options.Calibration) {
        try {
            fit = Calibrate(ws, ws.ScenarioParams, *options.Calibration);
        } catch (const std::invalid_argument& error) {
            err << "velmora-cli: " << error.what() << '\n';
            return CliBadArguments;
        }
        if (fit->AllRunsFailed) {
            err << "velmora-cli: every hindcast run of the calibration failed on an arithmetic error\n";
            return CliArithmeticError;
        }
        ws.ScenarioParams = fit->Fitted;
        scenario.Params = fit->Fitted;
        for (const TFittedParam& p : fit->Params)
            scenario.Overrides << QStringLiteral("%1=%2 fitted")
                                      .arg(QLatin1String(p.Name()),
                                           QString::fromStdString(FormatGeneral(p.Value, '.')));
    }

    const TResultsPeriod period{ws.StartMonth, ws.StartYear, ws.MonthCount};
    auto run = [&](const TCliRun& choice, const TScenarioParams& params, TRunResults& results) {
        try {
            RunModel(ws, params, results);
            return true;
        } catch (const TArithmeticError& error) {
            err << "velmora-cli: the " << Local(RunTitle(choice)) << " run failed in "
                << PeriodMonthLabel(period, error.Month()) << ": " << error.what() << '\n';
            return false;
        }
    };
    if (!run(scenario, ws.ScenarioParams, ws.ScenarioRun))
        return CliArithmeticError;
    if (options.Versus && !run(*options.Versus, ws.UserParams, ws.UserRun))
        return CliArithmeticError;

    // Everything is produced in memory first, so a failure writes nothing half-way.
    std::vector<TOutput> outputs;
    if (!options.SummaryFile.isEmpty() || !options.XlsxFile.isEmpty()) {
        std::vector<TComparisonRow> rows(options.Compared.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i].Name = RunLabel(options.Compared[i]).toStdString();
            rows[i].Params = options.Compared[i].Params;
        }
        RunComparison(ws, rows);
        for (const TComparisonRow& row : rows)
            if (!row.Ok()) {
                err << "velmora-cli: the comparison run of " << row.Name << " failed: " << row.Error << '\n';
                return CliArithmeticError;
            }
        if (!options.SummaryFile.isEmpty())
            outputs.push_back({options.SummaryFile, QByteArray::fromStdString(SummaryCsv(rows, std::nullopt))});
        if (!options.XlsxFile.isEmpty()) {
            std::string bytes, error;
            if (!ComparisonWorkbook(rows, std::nullopt, period, bytes, error)) {
                err << "velmora-cli: cannot make the workbook: " << error << '\n';
                return CliBadArguments;
            }
            outputs.push_back({options.XlsxFile, QByteArray::fromStdString(bytes)});
        }
    }
    if (!options.SaveScenarioFile.isEmpty()) {
        TScenarioDoc doc = OptionsScenario(options);
        doc.Params = scenario.Params; // after a calibration, the fitted scenario
        outputs.push_back({options.SaveScenarioFile, QByteArray::fromStdString(WriteScenarioDoc(doc))});
    }
    if (!options.CsvFile.isEmpty()) {
        std::ostringstream text;
        WriteResultsCsv(text, period, {{"", &ws.ScenarioRun}});
        outputs.push_back({options.CsvFile, QByteArray::fromStdString(text.str())});
    }
    if (!options.JsonFile.isEmpty()) {
        std::ostringstream text;
        if (fit)
            WriteCalibrationJson(text, *options.Calibration, *fit, ws.StartMonth, ws.StartYear);
        else
            WriteResultsJson(text, period, ws.ScenarioRun);
        outputs.push_back({options.JsonFile, QByteArray::fromStdString(text.str())});
    }
    if (!options.ChartsDir.isEmpty()) {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            err << "velmora-cli: chart images need a QGuiApplication\n";
            return CliBadArguments;
        }
        if (fit) {
            RegisterChartFonts();
            const std::vector<TFitChartFile> files =
                RenderFitCharts(*fit, ws.StartMonth, ws.StartYear, options.ShowGridlines, options.ChartSize);
            if (files.empty()) {
                err << "velmora-cli: cannot draw the fit charts\n";
                return CliBadArguments;
            }
            const QDir chartsDir(options.ChartsDir);
            for (const TFitChartFile& file : files)
                outputs.push_back({chartsDir.filePath(file.Name), file.Png});
            if (!QDir().mkpath(options.ChartsDir)) {
                err << "velmora-cli: cannot create the folder " << Local(QDir::toNativeSeparators(options.ChartsDir))
                    << '\n';
                return CliBadArguments;
            }
        } else if (!AddChartImages(
                       options,
                       [&](int n) { return RenderChartImage(n, ws, options.ShowGridlines, options.ChartSize); },
                       outputs, err))
            return CliBadArguments;
    }
    if (!options.ReportFile.isEmpty() && !AddReport(options, ws, dataDir, std::nullopt, std::nullopt, outputs, err))
        return CliBadArguments;

    bool toStdout = false;
    if (!WriteOutputs(outputs, out, err, toStdout))
        return CliBadArguments;

    std::ostream& summary = toStdout ? err : out;
    summary << "Period: " << PeriodMonthLabel(period, 0) << " to " << PeriodMonthLabel(period, period.MonthCount - 1)
            << ", " << period.MonthCount << " months\n";
    if (fit)
        WriteCalibrationSummary(summary, *options.Calibration, *fit, ws.StartMonth, ws.StartYear);
    WriteSummary(summary, "Scenario", scenario, ws.ScenarioRun, period);
    if (options.Versus)
        WriteSummary(summary, "Compared with", *options.Versus, ws.UserRun, period);
    out.flush();
    return CliSuccess;
}

int RunCliArguments(const QStringList& arguments, const QDate& today, std::ostream& out, std::ostream& err)
{
    const TCliParseResult parsed = ParseCliArguments(arguments, today);
    switch (parsed.Kind) {
    case TCliParseResult::TKind::Help:
        out << Local(parsed.Text);
        return CliSuccess;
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
    bool wantsCharts = false;
    bool platformAsked = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        wantsCharts = wantsCharts || argument == "--charts" || argument.startsWith("--charts=") ||
                      argument == "--report" || argument.startsWith("--report=");
        platformAsked = platformAsked || argument == "-platform" || argument == "--platform";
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
