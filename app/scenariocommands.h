#pragma once
// Whole scenarios (".vsc") in the program: what a scenario window's scenario
// is, filling a new window from one, and the File menu's "Сохранить сценарий..."
// and "Открыть сценарий..." (SaveScenarioFile, OpenScenarioFile). The ".hiv" recent-entry files are another matter
// (scenariofile.h).
#include <QString>
#include <QStringList>
#include <optional>

#include "scenario/scenariodoc.h"

class QDate;
class TMDIChild;
class TMainForm;

class QByteArray;
class QWidget;

// Filter of the scenario-file dialogs.
QString ScenarioDocFilter();

// The first forecast month a scenario window created on that day has: the
// calendar month before it.
void DefaultForecastStart(const QDate& today, std::int32_t& month, std::int32_t& year);

// A value as a user box shows it: the general form when that reads back as the
// same number, otherwise the shortest form that does; the locale's separator.
QString ParameterBoxText(double value);

// The scenario a window holds: its user boxes, the start it shows, its period
// boxes and the preset its preset boxes show (Baseline when they show none of
// the three), with the name, note and ranges of the file it came from. When a
// box does not hold a value, problem names it and nothing is returned.
std::optional<TScenarioDoc> DocumentScenario(const TMDIChild& document, QString& problem);

// Fills a new window from a checked scenario: start (when the scenario fixes
// one), period boxes, user boxes and UserParams; the compared preset's tab is
// chosen as a user would choose it. The recent-entries lists stay as they are.
void FillDocumentScenario(TMDIChild& document, const TScenarioDoc& scenario);
// The observations of a scenario file's sets as the one set a window keeps:
// a single set as it is, several in their order under their names joined.
TObservationSet JoinedObservations(const std::vector<TObservationSet>& sets);
// For each observation file of the scenario (opened from fileName) that is
// not found or no longer has its saved SHA-256, a warning in Russian saying
// that the saved observations are used.
QStringList ObservationSourceWarnings(const TScenarioDoc& scenario, const QString& fileName);

// Reads and checks a scenario file for a window or a comparison started today:
// the file's own checks, and its period against today's start when it fixes
// none. On a refusal, message holds the text to show (naming the file and key);
// a file opened with values outside their domains leaves the warning to show
// there (OutOfDomainWarning), else it is empty.
std::optional<TScenarioDoc> LoadScenarioFile(const QString& fileName, const QDate& today, QString& message);

// "Сохранить сценарий...": the active window's scenario to a file chosen.
// "Открыть сценарий...": a checked scenario file into a new window, with its ranges.
void SaveScenarioFile(TMainForm& form);
void OpenScenarioFile(TMainForm& form);
// Save on a window opened from a scenario file and still named after it writes
// the scenario back; false (nothing written) for any other window.
bool SaveOpenedScenario(QWidget* parent, TMDIChild& document);
