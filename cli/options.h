#pragma once
// Command-line options of the batch runner, parsed and checked before any run.
#include <QDate>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "analysis/calibration.h"
#include "analysis/likelihood.h"
#include "analysis/sampling.h"
#include "analysis/sensitivity.h"
#include "model/healtheconomics.h"
#include "model/csvdialect.h"
#include "model/presets.h"
#include "scenario/scenariodoc.h"

// Exit statuses of velmora-cli.
enum TCliExit : int {
    CliSuccess = 0,
    CliBadArguments = 2,   // bad option, unknown --set name, bad period, unwritable output, unusable calibration
    CliDataFileError = 3,  // a data file missing or not acceptable
    CliArithmeticError = 4 // a run stopped on an arithmetic failure
};

// One run: a parameter set and the --set overrides written over it, or the
// parameters of a scenario file.
struct TCliRun {
    TPreset Preset = TPreset::Baseline;
    QStringList Overrides;           // "NAME=VALUE" as given, in order
    TScenarioParams Params;          // the set with the overrides applied
    QString Name;                    // a scenario file's name (or its file name); empty for a preset
    QString FileName;                // the scenario file it came from; empty for a preset
    std::optional<TScenarioDoc> Doc; // what that file holds
};

// An uncertainty ensemble: many runs of the scenario with sampled parameters.
struct TCliEnsemble {
    std::uint64_t Runs = 1000;
    bool RunsGiven = false; // false: over a posterior's draws, one run a draw
    std::uint64_t Seed = DefaultSeed;
    TSamplingMethod Sampling = TSamplingMethod::LatinHypercube;
    unsigned Threads = 0;            // 0: every core
    std::vector<TParamRange> Ranges; // --vary-all, then --vary, one per parameter, in field order
    QString RunsCsvFile;             // empty: none; "-": standard output
    std::uint64_t ShardIndex = 1;    // --shard K/M: K, 1-based
    std::uint64_t ShardCount = 1;    // M
    bool Sharded = false;            // --shard given: the rows file starts with the ensemble's identity
    QString ShardSource;             // --shard auto: where K and M came from, for standard error
    bool Quiet = false;              // no progress nor RangeNote on standard error
    std::string RangeNote;           // what the +- % filler clipped or left fixed (PercentFillMessage)
};

// A one-way sensitivity analysis of one outcome: each parameter of Ranges
// moved alone to the low and to the high end of its range.
struct TCliTornado {
    TOutcome Outcome = TOutcome::GdpPresentValue;
    std::vector<TParamRange> Ranges; // --vary-all (default 10 %), then --vary, one per parameter, in field order
    unsigned Threads = 0;            // 0: every core
    std::string RangeNote;           // what the +- % filler clipped or left fixed (PercentFillMessage)
    bool Quiet = false;              // RangeNote not on standard error
};

// The cost-effectiveness analysis of the comparison against a reference row
// (--reference), under the definitions of the first scenario file's
// "healthEconomics" section or the defaults, with the options' changes.
struct TCliCea {
    std::size_t Reference = 0; // the row of Compared
    THealthEconomicsSettings Settings;
    QString CsvFile; // --cea-csv: the paired ensemble's plane and curves; empty for none
};

// --merge-shards: the shards' rows files merged into the whole ensemble's.
struct TCliMerge {
    QString OutFile;
    QStringList Parts; // in shard order
};

// Most runs an ensemble may have: with statistics (--csv, --json, --charts),
// and with per-run rows only.
inline constexpr std::uint64_t MaxStatisticsRuns = 10000;
inline constexpr std::uint64_t MaxRowRuns = 10000000;

struct TCliOptions {
    TCliRun Scenario;
    std::optional<TCliRun> Versus; // --vs: the second run of a compare chart
    std::int32_t StartMonth = 1;
    std::int32_t StartYear = 0;
    std::int32_t EndMonth = 12;
    std::int32_t EndYear = 0;
    std::int32_t MonthCount = 0;
    QString DataDir = QStringLiteral(".");
    bool DataDirGiven = false; // false: the installed data folder stands in when DataDir lacks the files
    QString CsvFile;           // empty: none; "-": standard output
    QString JsonFile;          // empty: none; "-": standard output
    QString ChartsDir;         // empty: no chart images
    QString ReportFile;        // empty: no PDF report
    // The rows of the comparison table: every --scenario-file in order, then
    // the --scenario run when it was asked for (or when no file was given).
    // Scenario is the first of them.
    std::vector<TCliRun> Compared;
    QString SaveScenarioFile;                    // --save-scenario: empty for none
    QString SummaryFile;                         // --summary: empty for none; "-": standard output
    QString XlsxFile;                            // --xlsx: empty for none
    TCsvDialect CsvDialect = TCsvDialect::Plain; // of --csv and --summary
    QSize ChartSize{204, 184};                   // a chart's size in the chart window at start-up with six charts
    bool ChartSizeGiven = false;                 // --size was given (the tornado chart has a size of its own otherwise)
    bool ShowGridlines = true;
    // --calibrate: the scenario's run is the calibrated one; --json writes the
    // fit and --charts the two fit charts instead of the run's.
    std::optional<TCalibrationSettings> Calibration;
    QStringList ObservationFiles;                   // --observations as given, the files the sets were read from
    std::vector<TObservationSet> ObservationSets;   // --observations: the files read, in order
    bool ObservationsFromScenarioFile = false;      // the sets are those saved in --scenario-file
    std::optional<TCalibrationPosterior> Posterior; // --posterior: sampled after the best fit
    QString DrawsCsvFile;                           // --draws-csv: empty for none; "-": standard output
    std::optional<TCliEnsemble> Ensemble;           // --runs or --vary or --vary-all
    std::optional<TCliTornado> Tornado;             // --tornado (its --vary and --vary-all are not an ensemble)
    std::optional<TCliCea> Cea;                     // --reference
    std::optional<TCliMerge> Merge;                 // --merge-shards: no run, only the merge
    QDate Today;                                    // the date the arguments were read on (the report's date)
};

struct TCliParseResult {
    enum class TKind { Run, Help, Error } Kind = TKind::Error;
    TCliOptions Options;
    int ExitCode = CliBadArguments;
    QString Text; // help, version or manual page text, or the error message
};

// arguments[0] is the program name. today decides the default period: the
// forecast starts with the calendar month before today's.
TCliParseResult ParseCliArguments(const QStringList& arguments, const QDate& today);

// The part of a command an option belongs to. A command is a plain run, or
// one analysis (an ensemble, a sensitivity analysis or a calibration) chosen
// by the options that open it; the options of the run, of the outputs and of
// the comparison go with every command unless their row says otherwise.
enum class TCliMode { Run, Ensemble, Merge, Sensitivity, Calibration, Comparison, Output };

// What the options give that depends on other options and is put together
// after every option was read: the period, the scenario files, the ensemble's,
// the sensitivity analysis's and the calibration's settings as given.
struct TCliGiven;

// One option of the batch runner. The parser, --help, the manual page, the
// checks of which options go together and the reproduce line are made from
// the table of these rows.
struct TCliOption {
    const char* Name;      // without the leading "--"
    const char* ValueName; // "" for a switch
    // The help text; {presets}, {seed}, {outcomes}, {calibrated},
    // {tornado-percent}, {hindcast} and {max-runs} are filled from their tables.
    const char* Help;
    TCliMode Mode;
    unsigned GoesWith;           // the commands it goes with: bits of CliCommand*
    bool Opens = false;          // giving it makes the command its mode's analysis
    const char* Needs = nullptr; // another option it needs, if any
    // Reads the option's values (every value of a repeatable option, in order)
    // into options or given; flag is "--name" for messages. Called only when
    // the option is given, in the order of the table.
    std::optional<QString> (*Read)(const QString& flag, const QStringList& values, TCliOptions& options,
                                   TCliGiven& given) = nullptr;
    // The values that give options again (one line of the reproduce line
    // each; an empty string for a switch); nullptr when the option does not
    // change the figures.
    QStringList (*Write)(const TCliOptions& options) = nullptr;
    // The figures this output prints when its value is "-": bits of
    // CliCommand*, for the reproduce line.
    unsigned PrintsFiguresOf = 0;
    bool StandardOutput = false; // its file may be "-", standard output
    // The arguments after the options it takes ("PART..."), given to Read
    // after its value; nullptr when the command takes none.
    const char* Arguments = nullptr;
};

// Bits of TCliOption::GoesWith and PrintsFiguresOf.
inline constexpr unsigned CliCommandRun = 1, CliCommandEnsemble = 2, CliCommandSensitivity = 4,
                          CliCommandCalibration = 8, CliCommandMerge = 16;
// The commands that run the model (the merge of shards runs nothing).
inline constexpr unsigned CliCommandAny = 15;

// Every option, in the order --help shows them.
const std::vector<TCliOption>& CliOptionTable();

// The command the options make: one of CliCommand*.
unsigned CliCommandOf(const TCliOptions& options);

// NAME=LOW:HIGH or NAME=LOW:MODE:HIGH, as --vary takes the range; NAME@K=...
// for a range on knot K of a path, as --vary (its value) or --vary-month
// (its month) takes it.
QString RangeOptionText(const TParamRange& range);

// A run's name in the comparison: a scenario file's name, else the preset's
// title, with its --set overrides in brackets.
QString RunLabelOf(const TCliRun& run);
