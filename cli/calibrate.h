#pragma once
// The batch runner's calibration: the options that ask for it, the fit before
// the run, and its outputs (the fit as JSON, the two fit charts, a summary).
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/calibration.h"
#include "analysis/likelihood.h"
#include "model/observations.h"

// What the calibration options give, each as typed (empty or unset when not given).
struct TCliCalibrationArgs {
    QString Names;                // --calibrate NAME[,NAME...]
    QString Hindcast;             // --hindcast K
    QString Objective;            // --objective poisson|logyear
    QStringList Bounds;           // --bound NAME=LOW:HIGH, in order
    QString Starts;               // --starts N
    QString Seed;                 // --seed N
    bool Separate = false;        // --separate
    QStringList ObservationFiles; // --observations FILE, in order
};

// The observations of every file, in order, into sets (one per file) and all
// (every observation); the message of the first file refused (naming its
// sheet, row and column) or of an observation given by two files.
std::optional<QString> LoadObservationFiles(const QStringList& files, std::vector<TObservationSet>& sets,
                                            std::vector<TObservation>& all);

// The settings the arguments ask for, or the message of the first bad one.
// Threads are left to every core; progress and cancel are not used.
std::optional<QString> ParseCalibrationArgs(const TCliCalibrationArgs& args, TCalibrationSettings& settings);

// The fit as JSON: the settings, every fitted parameter with its interval and
// flags, the objective, the error of the yearly sums and the observed and
// fitted registered cases of every hindcast month, labelled "YYYY-MM".
// extra: further members of the object ("\"Name\": value"), written last; may be empty.
// A fit of observations adds the files ("ObservationFiles": name and SHA-256)
// and every observation with where it was read, its period, the model's value
// of the period, its share of the objective and where the period lies
// ("Observations").
void WriteCalibrationJson(std::ostream& out, const TCalibrationSettings& settings, const TCalibrationResult& result,
                          int startMonth, int startYear, const std::string& extra = {},
                          const std::vector<TObservationSet>& sets = {});

// A few lines for people: the fitted values with their intervals and flags,
// the objective and the error of the yearly sums.
void WriteCalibrationSummary(std::ostream& out, const TCalibrationSettings& settings, const TCalibrationResult& result,
                             int startMonth, int startYear);

// The two fit charts, drug users first: file name and PNG bytes; empty on a
// failure to draw. Needs a QGuiApplication.
QString FitChartFileName(bool drugUsers);
// One of the two, drugUsers or non-users; a null image on a failure to draw.
QImage RenderFitChart(const TCalibrationResult& result, int startMonth, int startYear, bool drugUsers,
                      bool showGridlines, QSize size, const TPosteriorBands* bands = nullptr);
struct TFitChartFile {
    QString Name;
    QByteArray Png;
};
std::vector<TFitChartFile> RenderFitCharts(const TCalibrationResult& result, int startMonth, int startYear,
                                           bool showGridlines, QSize size);
