#pragma once
// The batch runner's posterior of a calibration: its options, the draws file,
// its part of the fit's JSON and its lines for people.
#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>

#include "analysis/likelihood.h"
#include "scenario/scenariodoc.h"

// What the posterior options give, each as typed (empty when not given).
struct TCliPosteriorArgs {
    QString Method;     // --posterior laplace|imis
    QStringList Priors; // --prior NAME=PRIOR, in order
    QString Imis;       // --imis B0,B,J,R
    QString Likelihood; // --likelihood poisson|negbin|negbin:K
    QString Checkpoint; // --checkpoint FILE
};

// The posterior the arguments ask for over the calibration's parameters, or
// the message of the first bad one (naming the option).
std::optional<QString> ParsePosteriorArgs(const TCliPosteriorArgs& args, const TCalibrationSettings& calibration,
                                          TCalibrationPosterior& posterior);

// One row per draw: "Draw", the parameters, "Weight" (the draw's normalised
// importance weight before resampling); exact values.
void WriteDrawsCsv(std::ostream& out, const TPosteriorResult& result);

// The "Posterior" member of the fit's JSON object, without a separator.
void WritePosteriorJson(std::ostream& out, const TCalibrationPosterior& posterior, const TPosteriorResult& result);

// The SHA-256 (lower-case hex) of the registered history a fit is made on:
// the non-users' then the drug users' monthly values as little-endian doubles.
std::string HistorySha256(const TModelWorkspace& workspace);
// The SHA-256 (lower-case hex) of what a set of observations says, wherever
// and in whatever order it was read: one line per observation (its months,
// group, indicator, kind, value and bounds, numbers exact), the lines sorted,
// each ending in a line feed.
std::string ObservationsSha256(const std::vector<TObservation>& observations);
// The hash of the data a calibration fits: its observations' when there are
// any, otherwise the registered history's.
std::string FittedDataSha256(const TModelWorkspace& workspace, const std::vector<TObservation>& observations);
// Whether draws fitted to the data of hash dataSha256 were fitted to other
// data than the history and the observations at hand (an empty hash: not known,
// never other).
bool FittedToOtherData(const std::string& dataSha256, const TModelWorkspace& workspace,
                       const std::vector<TObservation>& observations);

// A posterior as a scenario file carries it, with the hash of the data it was
// fitted to, and back (the marginals and correlations made again from the draws).
TScenarioPosterior ScenarioPosteriorOf(const TPosteriorResult& result);
TPosteriorResult PosteriorOfScenario(const TScenarioPosterior& posterior);

// The posterior's lines for people: method, medians with their intervals, diagnostics.
void WritePosteriorSummary(std::ostream& out, const TCalibrationPosterior& posterior, const TPosteriorResult& result);
