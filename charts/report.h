#pragma once
// The report of a scenario: an A4 PDF document that explains itself. Title
// page, the parameters of both runs, the results and the outcome table, the
// ten charts, the analyses that were made, and a closing page with the data
// files, the model's constants and the batch-runner line that gives the same
// numbers. Everything is drawn as vectors: texts are text, lines are lines.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/ensemble.h"
#include "analysis/sensitivity.h"
#include "model/presets.h"
#include "model/workspace.h"

// An uncertainty analysis of the report's scenario: its plan and what it gave.
// The bands are drawn around the user-defined run when the report has one,
// else around the preset run.
struct TReportUncertainty {
    TSamplingPlan Plan;
    TEnsembleResult Result;
};

// A one-way sensitivity analysis of the report's scenario.
struct TReportTornado {
    TSensitivityResult Result;
};

struct TReportInput {
    QString Caption; // the scenario window's caption
    QDate Date;
    QString Version;
    // The period, the constants and the two history series. Its runs are not
    // read: the report makes its own runs of the parameters below.
    const TModelWorkspace* Workspace = nullptr;
    TPreset Preset = TPreset::Baseline; // the preset the user-defined run is compared with
    TScenarioParams PresetParams;
    std::optional<TScenarioParams> UserParams; // absent: a report of the preset run alone
    bool ShowGridlines = true;
    QStringList DataFiles; // the history files the workspace was loaded from, full names
    // The sections of the analyses; absent ones are left out.
    std::optional<TReportUncertainty> Uncertainty;
    std::optional<TReportTornado> Tornado;
    // The batch-runner command that gives the report's figures, one option a
    // line as it is printed; empty: a one-line command made from the input.
    std::vector<std::string> ReproduceLines;
};

// Given the step done and the number of steps; returns false to cancel.
using TReportProgress = std::function<bool(int done, int total)>;

struct TReportResult {
    QByteArray Pdf; // empty on failure or cancel
    int Pages = 0;
    bool Cancelled = false;
    QString Error; // why there is no document (a sentence); empty otherwise
};

// The document in memory. Needs a QGuiApplication. A run that stops on an
// arithmetic failure gives an Error naming the run.
TReportResult MakeReportPdf(const TReportInput& input, const TReportProgress& progress = {});

// Makes the document and writes it to fileName atomically: an older file
// stays as it was unless the whole document reached the disk. Returns an
// empty string on success, else the reason (empty too when cancelled).
QString WriteReportPdf(const TReportInput& input, const QString& fileName, const TReportProgress& progress = {},
                       int* pages = nullptr);

// The velmora-cli command line that runs the same scenario (and the same
// uncertainty analysis) and prints the same present values. The data folder is
// that of the first data file.
QString ReproduceCommandLine(const TReportInput& input);

// The Russian name of a preset as the scenario window's tab shows it.
QString PresetCaption(TPreset preset);

// The preset whose parameter set equals params, if any (the user-defined set
// is not looked at).
std::optional<TPreset> PresetOfParams(const TScenarioParams& params);

// The SHA-256 of a file's bytes in lower-case hex, empty when it cannot be read.
QString FileSha256(const QString& fileName);
