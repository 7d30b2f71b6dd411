#include "cli/runner.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "charts/atomicfile.h"
#include "charts/chartpaint.h"
#include "cli/calibrate.h"
#include "model/datafile.h"
#include "model/errors.h"
#include "model/modelrun.h"
#include "model/numtext.h"
#include "model/resultsio.h"

namespace {

// The ten charts in chart-window order: the quantity each draws and its unit.
struct TChartedQuantity {
    const char* Name;
    TSeries TRunResults::*Member;
    const char* Unit;
};
constexpr TChartedQuantity ChartedQuantities[10] = {
    {"GdpLevel", &TRunResults::GdpLevel, "trillion roubles"},
    {"EffectiveLabour", &TRunResults::EffectiveLabour, "index, month 0 = 1"},
    {"HivInfected", &TRunResults::HivInfected, "million people"},
    {"BudgetBalance", &TRunResults::BudgetBalance, "% of GDP"},
    {"HivTreatmentCost", &TRunResults::HivTreatmentCost, "trillion roubles per year"},
    {"FixedCapital", &TRunResults::FixedCapital, "trillion roubles"},
    {"GdpGrowth", &TRunResults::GdpGrowth, "% per year"},
    {"HivDeaths", &TRunResults::HivDeaths, "hundred thousand people per month"},
    {"Investment", &TRunResults::Investment, "trillion roubles"},
    {"Consumption", &TRunResults::Consumption, "trillion roubles"},
};

const char* const NonDrugUsersFile = "HIV_NonDrugUsers.txt";
const char* const DrugUsersFile = "HIV_DrugUsers.txt";

std::string Local(const QString& text) { return text.toLocal8Bit().toStdString(); }

QString RunLabel(const TCliRun& run)
{
    QString label = PresetTitle(run.Preset);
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
    for (const TChartedQuantity& quantity : ChartedQuantities) {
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

struct TOutput {
    QString Target; // file name or "-"
    QByteArray Bytes;
};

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
    const QDir dataDir(options.DataDir);
    try {
        LoadDataFile(QFile::encodeName(dataDir.filePath(QLatin1String(NonDrugUsersFile))).toStdString(),
                     ws.NonDrugUsersData, '.');
        LoadDataFile(QFile::encodeName(dataDir.filePath(QLatin1String(DrugUsersFile))).toStdString(), ws.DrugUsersData,
                     '.');
    } catch (const TDataFileError& error) {
        err << "velmora-cli: " << error.what() << '\n';
        return CliDataFileError;
    }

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
            err << "velmora-cli: the " << Local(PresetTitle(choice.Preset)) << " run failed in "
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
        RegisterChartFonts();
        const QDir chartsDir(options.ChartsDir);
        if (fit) {
            const std::vector<TFitChartFile> files =
                RenderFitCharts(*fit, ws.StartMonth, ws.StartYear, options.ShowGridlines, options.ChartSize);
            if (files.empty()) {
                err << "velmora-cli: cannot draw the fit charts\n";
                return CliBadArguments;
            }
            for (const TFitChartFile& file : files)
                outputs.push_back({chartsDir.filePath(file.Name), file.Png});
        }
        for (int n = 1; n <= 10 && !fit; ++n) {
            const QImage image = RenderChartImage(n, ws, options.ShowGridlines, options.ChartSize);
            QByteArray png;
            {
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                if (image.isNull() || !image.save(&buffer, "PNG")) {
                    err << "velmora-cli: cannot draw chart " << n << '\n';
                    return CliBadArguments;
                }
            }
            const QString name = QStringLiteral("%1-%2.png")
                                     .arg(n, 2, 10, QLatin1Char('0'))
                                     .arg(QLatin1String(ChartedQuantities[n - 1].Name));
            outputs.push_back({chartsDir.filePath(name), png});
        }
        if (!QDir().mkpath(options.ChartsDir)) {
            err << "velmora-cli: cannot create the folder " << Local(QDir::toNativeSeparators(options.ChartsDir))
                << '\n';
            return CliBadArguments;
        }
    }

    bool toStdout = false;
    for (const TOutput& output : outputs) {
        if (output.Target == QLatin1String("-")) {
            out.write(output.Bytes.constData(), output.Bytes.size());
            toStdout = true;
        } else if (!SaveAtomically(output.Target, output.Bytes, err)) {
            return CliBadArguments;
        }
    }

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
        wantsCharts = wantsCharts || argument == "--charts" || argument.startsWith("--charts=");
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
