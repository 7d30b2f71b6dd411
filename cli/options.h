#pragma once
// Command-line options of the batch runner, parsed and checked before any run.
#include <QDate>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "analysis/calibration.h"
#include "model/presets.h"

// Exit statuses of velmora-cli.
enum TCliExit : int {
    CliSuccess = 0,
    CliBadArguments = 2,   // bad option, unknown --set name, bad period, unwritable output, unusable calibration
    CliDataFileError = 3,  // a data file missing or not acceptable
    CliArithmeticError = 4 // a run stopped on an arithmetic failure
};

// One run: a parameter set and the --set overrides written over it.
struct TCliRun {
    TPreset Preset = TPreset::Baseline;
    QStringList Overrides;  // "NAME=VALUE" as given, in order
    TScenarioParams Params; // the set with the overrides applied
};

struct TCliOptions {
    TCliRun Scenario;
    std::optional<TCliRun> Versus; // --vs: the second run of a compare chart
    std::int32_t StartMonth = 1;
    std::int32_t StartYear = 0;
    std::int32_t EndMonth = 12;
    std::int32_t EndYear = 0;
    std::int32_t MonthCount = 0;
    QString DataDir = QStringLiteral(".");
    QString CsvFile;           // empty: none; "-": standard output
    QString JsonFile;          // empty: none; "-": standard output
    QString ChartsDir;         // empty: no chart images
    QSize ChartSize{204, 184}; // a chart's size in the chart window at start-up with six charts
    bool ShowGridlines = true;
    // --calibrate: the scenario's run is the calibrated one; --json writes the
    // fit and --charts the two fit charts instead of the run's.
    std::optional<TCalibrationSettings> Calibration;
};

struct TCliParseResult {
    enum class TKind { Run, Help, Error } Kind = TKind::Error;
    TCliOptions Options;
    int ExitCode = CliBadArguments;
    QString Text; // help text, or the error message
};

// arguments[0] is the program name. today decides the default period: the
// forecast starts with the calendar month before today's.
TCliParseResult ParseCliArguments(const QStringList& arguments, const QDate& today);

// "baseline", "optimistic", "pessimistic", "user".
std::optional<TPreset> PresetFromKey(const QString& key);
// "Baseline", "Optimistic", "Pessimistic", "User-defined".
QString PresetTitle(TPreset preset);
