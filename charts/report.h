#pragma once
// The report of a scenario: an A4 PDF document that explains itself. Title
// page, the parameters of both runs, the results and the outcome table, the
// ten charts with their yearly figures, the analyses that were made, and a
// closing page with the data files, the model's constants and the
// batch-runner line that gives the same numbers. Everything is drawn as
// vectors: texts are text, lines are lines.
//
// The report only lays out what it is given: the runs are made, the analyses
// done and the command line written by the caller. Its figures are rounded for
// people to read (the exact values are in the CSV, JSON and workbook exports).
#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/calibration.h"
#include "analysis/costeffectiveness.h"
#include "analysis/likelihood.h"
#include "analysis/ensemble.h"
#include "analysis/sensitivity.h"
#include "charts/figures.h"
#include "model/comparison.h"
#include "model/presets.h"
#include "model/workspace.h"

// An uncertainty analysis of the report's scenario: its plan and what it gave.
// The bands are drawn around the user-defined run when the report has one,
// else around the preset run.
struct TReportUncertainty {
    TSamplingPlan Plan;
    TEnsembleResult Result;
    // What the "+- %" filler of the ranges clipped to their domains or left
    // fixed (PercentFillMessage); empty: nothing, or the ranges were typed.
    std::string RangeNote;
};

// A one-way sensitivity analysis of the report's scenario.
struct TReportTornado {
    TSensitivityResult Result;
    std::string RangeNote; // as TReportUncertainty::RangeNote
};

// The cost-effectiveness analysis of a comparison: its rows' names, the
// definitions, the table and, with paired runs, the decision under uncertainty.
struct TReportCea {
    std::vector<QString> Names; // one per row of Table
    // The comparison's period when it is not the report's: start month and
    // year, end month and year (none: the report's period).
    std::optional<std::array<std::int32_t, 4>> Period;
    THealthEconomicsSettings Settings;
    TCeaTable Table;
    std::optional<TDecisionAnalysis> Decision;
};

// A calibration with a posterior: what was fitted to which data, how the
// posterior was sampled and what it gave, and the band of its fit charts.
struct TReportCalibration {
    TCalibrationSettings Settings; // the fitted parameters with their bounds, the hindcast, the observations
    TCalibrationResult Fit;
    TCalibrationPosterior Asked; // the method, the priors, the sizes, the likelihood
    TPosteriorResult Posterior;
    std::optional<TPosteriorBands> Bands; // of the fit charts
    // The data fitted, one line each: the history files or the observation
    // files with their SHA-256 (empty: the report says only what was fitted).
    QStringList DataSources;
};

// The lines of TReportCalibration::DataSources for observation files: each
// file's name and the SHA-256 of the bytes it was read from.
QStringList ObservationSourceLines(const std::vector<TObservationSet>& sets);

// What the title page names besides the scenario. Empty fields are left out
// (an empty Title: DefaultReportTitle()).
struct TReportTitle {
    QString Title;
    QString Organisation;
    QString Author;
};
QString DefaultReportTitle();

// Everything the report shows, finished.
struct TReportContent {
    TReportTitle Heading;
    QString ScenarioName; // the scenario's name for the title page and the page header
    QDate Date;
    QString Version;
    // The figures' number format: a Russian locale gives decimal commas.
    QLocale Locale = QLocale(QLocale::Russian, QLocale::Russia);
    // The period, the constants and the two history series. Its runs are not
    // read: the runs shown are those below.
    const TModelWorkspace* Workspace = nullptr;
    TPreset Preset = TPreset::Baseline; // the preset of the first run
    // The preset run, then the user-defined run when the report compares the
    // two; each run already made (RunComparison) and completed.
    std::vector<TComparisonRow> Runs;
    bool ShowGridlines = true;
    QStringList DataFiles; // the history files the workspace was loaded from, full names
    // The sections of the analyses; absent ones are left out.
    std::optional<TReportUncertainty> Uncertainty;
    std::optional<TReportTornado> Tornado;
    std::optional<TReportCea> Cea;
    std::optional<TReportCalibration> Calibration;
    // The batch-runner command that gives the report's figures, one option a
    // line as it is printed: the first line names the program, every line but
    // the last ends in " \" as a shell continues a line. Empty: left out.
    std::vector<std::string> ReproduceLines;
};

// The rows of the report's runs before they are made: the preset's parameters
// named by the preset, then the user-defined set when there is one.
std::vector<TComparisonRow> ReportRunRows(TPreset preset, const TScenarioParams& presetParams,
                                          const std::optional<TScenarioParams>& userParams);

// The numbered titles of the sections the content has, in order ("1. Параметры
// сценария", ...): the table of contents and the headings alike.
QStringList ReportSectionTitles(const TReportContent& content);

// Given the step done and the number of steps; returns false to cancel.
using TReportProgress = std::function<bool(int done, int total)>;

struct TReportResult {
    QByteArray Pdf; // empty on failure or cancel
    int Pages = 0;
    bool Cancelled = false;
    QString Error; // why there is no document (a sentence); empty otherwise
};

// The document in memory. Needs a QGuiApplication. Content without a
// workspace or with a run that did not complete gives an Error.
TReportResult MakeReportPdf(const TReportContent& content, const TReportProgress& progress = {});

// Makes the document and writes it to fileName atomically: an older file
// stays as it was unless the whole document reached the disk. Returns an
// empty string on success, else the reason (empty too when cancelled).
QString WriteReportPdf(const TReportContent& content, const QString& fileName, const TReportProgress& progress = {},
                       int* pages = nullptr);

// The preset whose parameter set equals params, if any (the user-defined set
// is not looked at).
std::optional<TPreset> PresetOfParams(const TScenarioParams& params);

// The SHA-256 of a file's bytes in lower-case hex, empty when it cannot be read.
QString FileSha256(const QString& fileName);
