/*
 * Converts between a scenario window and a scenario file, and runs the File menu's scenario
 * commands. DocumentScenario reads the window's boxes, period labels, ranges, observations,
 * posterior and definitions into a TScenarioDoc, starting from the one the window was opened with
 * so that fields the window has no control for survive. FillDocumentScenario does the reverse,
 * into the window and its workspace. LoadScenarioFile reads and checks a file before any window
 * exists, and OpenScenarioFile then creates the window, fills it and shows the warnings. Saving
 * goes through SaveFileTellingFailure, so it is atomic and a failure is told.
 */
#include "app/scenariocommands.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>

#include "app/mainform.h"
#include "cli/posterior.h"
#include "app/mdichild.h"
#include "app/paramentry.h"
#include "app/savefile.h"
#include "app/scenariofile.h"
#include "platform/caption.h"
#include "platform/observationfile.h"
#include "platform/seams.h"
#include "model/modelrun.h"
#include "model/resultsio.h"

namespace {

// A scenario file's ranges as the window's uncertainty ranges, in field order, and back.
std::vector<TParamRange> WindowRanges(const TScenarioDoc& scenario)
{
    // Unset ranges are skipped, so the result keeps field order but not field positions.
    std::vector<TParamRange> ranges;
    for (const std::optional<TParamRange>& range : scenario.Ranges)
        if (range)
            ranges.push_back(*range);
    return ranges;
}

void SetFileRanges(TScenarioDoc& scenario, const std::vector<TParamRange>& ranges)
{
    // Cleared first, so a range removed in the window is not kept from the opened file.
    scenario.Ranges = {};
    // A scenario file holds a range per constant; the ranges on the knots of a path stay with the window.
    for (const TParamRange& range : ranges)
        if (range.Field < scenario.Ranges.size() && range.Target == TRangeTarget::Constant)
            scenario.Ranges[range.Field] = range;
}

void ShowError(QWidget* parent, const QString& text)
{
    Messages().ShowMessage(parent, ProgramCaption(), text, TMessageSeam::TKind::Error);
}

// The month of a start label ("October          2002"): the name in the first
// 17 characters, the year after them.
bool ParseStartLabel(const QString& label, std::int32_t& month, std::int32_t& year)
{
    // For "October          2002" the name is "October" and the year 2002; a name matching none of
    // MonthNames leaves month 0, and the label is refused even when the year reads.
    const QString name = label.left(17).trimmed();
    bool isNumber = false;
    year = label.mid(17).trimmed().toInt(&isNumber);
    month = 0;
    for (int i = 0; i < 12; ++i)
        if (name == QLatin1String(MonthNames[i]))
            month = i + 1;
    return isNumber && month > 0;
}

bool IsScenarioDocCaption(const QString& caption)
{
    return caption.endsWith(QLatin1String(ScenarioDocExtension), Qt::CaseInsensitive);
}

QString Native(const QString& fileName) { return QDir::toNativeSeparators(fileName); }

// The window's controls by their object names.
template <class T>
T& Control(const TMDIChild& document, const QString& name)
{
    // Looks the child up by object name among all the window's descendants.
    T* control = document.findChild<T*>(name);
    Q_ASSERT(control);
    return *control;
}
QComboBox& NumberedBox(const TMDIChild& document, int n)
{
    return Control<QComboBox>(document, QStringLiteral("ComboBox%1").arg(n));
}
QLineEdit& PresetBoxOf(const TMDIChild& document, const TParameterRow& row)
{
    return Control<QLineEdit>(document, QString::fromLatin1(row.PresetBox));
}
QLineEdit& StartBox(const TMDIChild& document) { return Control<QLineEdit>(document, QStringLiteral("Edit2")); }

} // namespace

QString ScenarioDocFilter() { return QStringLiteral("Velmora scenarios (*.vsc)"); }

void DefaultForecastStart(const QDate& today, std::int32_t& month, std::int32_t& year)
{
    // The forecast starts in the month before today: today in month 3 gives month 2 of the same
    // year, and today in January gives December of the year before.
    month = today.month() == 1 ? 12 : today.month() - 1;
    year = today.month() == 1 ? today.year() - 1 : today.year();
}

QString ParameterBoxText(double value)
{
    // The locale's general form is used when it reads back as the same value; otherwise the
    // shortest round-trip form with the locale's decimal separator, so saving and reopening lose
    // no digits.
    const QString general = FormatNumber(value);
    if (ParseNumber(general) == value)
        return general;
    QString shortest = QString::fromStdString(FormatRoundTrip(value));
    shortest.replace(QLatin1Char('.'), QLatin1Char(LocaleDecimalSeparator()));
    return shortest;
}

std::optional<TScenarioDoc> DocumentScenario(const TMDIChild& document, QString& problem)
{
    // Starts from the file the window was opened with, if any, so its name and the fields the
    // window has no box for stay as they were.
    TScenarioDoc scenario = document.State().ScenarioFile.value_or(TScenarioDoc{});
    SetFileRanges(scenario, document.UncertaintyRanges());
    for (const TParameterRow& row : ParameterRows) {
        const QComboBox& box = NumberedBox(document, row.UserBox);
        // Every user box must parse; the first that does not stops the save and names the box and
        // its text.
        const std::optional<double> value = ParseNumber(box.currentText());
        if (!value) {
            problem =
                QStringLiteral("The box %1 does not hold a number: \"%2\".").arg(box.objectName(), box.currentText());
            return std::nullopt;
        }
        scenario.Params.*row.Field = *value;
    }
    std::int32_t startMonth = 0, startYear = 0;
    if (!ParseStartLabel(StartBox(document).text(), startMonth, startYear)) {
        problem = QStringLiteral("The start of the period cannot be read: \"%1\".").arg(StartBox(document).text());
        return std::nullopt;
    }
    scenario.StartMonth = startMonth;
    scenario.StartYear = startYear;
    const QString endMonth = NumberedBox(document, 1).currentText();
    const QString endYear = NumberedBox(document, 2).currentText();
    // Starts at 0, so a text matching no month name fails the check below.
    scenario.EndMonth = 0;
    for (int i = 0; i < 12; ++i)
        if (endMonth == QLatin1String(MonthNames[i]))
            scenario.EndMonth = i + 1;
    bool isNumber = false;
    scenario.EndYear = endYear.trimmed().toInt(&isNumber);
    // The period is checked against the start just read from the label; any error it returns
    // refuses the save.
    if (scenario.EndMonth == 0 || !isNumber || CheckScenarioDocPeriod(scenario, startMonth, startYear)) {
        problem = QStringLiteral("The end of the period is not a valid one: \"%1\" \"%2\".").arg(endMonth, endYear);
        return std::nullopt;
    }
    // The window's observations; the file's own sets while the window still
    // holds what it was opened with (a file of several sources stays so).
    if (JoinedObservations(scenario.Observations) != document.Observations())
        scenario.Observations.clear();
    if (scenario.Observations.empty() && !document.Observations().Observations.empty())
        scenario.Observations = {document.Observations()};
    // Reset first, so a posterior the window no longer holds is not carried over from the file; a
    // saved one is tied to the SHA-256 of the workspace's history.
    scenario.Posterior.reset();
    if (const auto& posterior = document.UncertaintyPosterior())
        scenario.Posterior = ScenarioPosteriorOf(*posterior, HistorySha256(document.Workspace()));
    // Definitions of their own only: a scenario under the defaults stays a file every version reads.
    scenario.HealthEconomics.reset();
    if (document.HealthEconomics() != THealthEconomicsSettings{})
        scenario.HealthEconomics = document.HealthEconomics();
    // The compared preset is the last, in Pessimistic, Optimistic, Baseline order, whose values
    // equal every preset box, so Baseline wins a tie; with no match it stays Baseline.
    scenario.ComparedPreset = TPreset::Baseline;
    for (TPreset preset : {TPreset::Pessimistic, TPreset::Optimistic, TPreset::Baseline}) {
        bool shown = true;
        for (const TParameterRow& row : ParameterRows)
            shown = shown && ParseNumber(PresetBoxOf(document, row).text()) == PresetParams(preset).*row.Field;
        if (shown)
            scenario.ComparedPreset = preset;
    }
    return scenario;
}

void FillDocumentScenario(TMDIChild& document, const TScenarioDoc& scenario)
{
    // The whole file is kept in the window's state, so a later save starts from it.
    document.State().ScenarioFile = scenario;
    document.SetUncertaintyRanges(WindowRanges(scenario));
    document.SetHealthEconomics(scenario.HealthEconomics.value_or(THealthEconomicsSettings{}));
    TModelWorkspace& workspace = document.Workspace();
    // A file without a start leaves the window's start as it is.
    if (scenario.HasStart()) {
        workspace.StartMonth = *scenario.StartMonth;
        workspace.StartYear = *scenario.StartYear;
        SetBoxText(StartBox(document), StartLabel(workspace.StartMonth, workspace.StartYear));
    }
    // MonthNames is indexed with EndMonth - 1, so EndMonth must be 1 … 12 on entry.
    SetBoxText(NumberedBox(document, 1), QString::fromLatin1(MonthNames[scenario.EndMonth - 1]));
    SetBoxText(NumberedBox(document, 2), QString::number(scenario.EndYear));
    workspace.EndMonth = scenario.EndMonth;
    workspace.EndYear = scenario.EndYear;
    // Recomputed only after both ends are set, since it is derived from them.
    workspace.MonthCount = ComputeMonthCount(workspace);
    workspace.UserParams = scenario.Params;
    document.SetUncertaintyPosterior(
        scenario.Posterior ? std::make_shared<const TPosteriorResult>(PosteriorOfScenario(*scenario.Posterior))
                           : nullptr);
    document.SetObservations(JoinedObservations(scenario.Observations));
    // Each user box gets its value in the form that reads back exactly.
    for (const TParameterRow& row : ParameterRows)
        SetBoxText(NumberedBox(document, row.UserBox), ParameterBoxText(scenario.Params.*row.Field));
    // The preset tabs come first, in preset order.
    if (scenario.ComparedPreset != TPreset::Baseline)
        Control<QTabBar>(document, QStringLiteral("TabControl1"))
            .setCurrentIndex(static_cast<int>(scenario.ComparedPreset));
}

TObservationSet JoinedObservations(const std::vector<TObservationSet>& sets)
{
    // One set is returned as it is, name included; otherwise the observations are concatenated in
    // set order and the names joined, so sets "a.csv" and "b.csv" become one set named "a.csv,
    // b.csv"; no sets give an empty one.
    if (sets.size() == 1)
        return sets.front();
    TObservationSet joined;
    QStringList names;
    for (const TObservationSet& set : sets) {
        names << QString::fromStdString(set.FileName);
        joined.Observations.insert(joined.Observations.end(), set.Observations.begin(), set.Observations.end());
    }
    joined.FileName = names.join(QStringLiteral(", ")).toStdString();
    return joined;
}

QStringList ObservationSourceWarnings(const TScenarioDoc& scenario, const QString& fileName)
{
    QStringList warnings;
    for (const TObservationSet& set : scenario.Observations) {
        // Each set's source is checked with the scenario file's name; only a missing or changed
        // source yields a warning.
        const TObservationSourceCheck check = CheckObservationSource(set, fileName);
        const QString name = QString::fromStdString(set.FileName);
        if (check.State == TObservationSourceCheck::TState::Missing)
            warnings << QString::fromUtf8("Файл наблюдений «%1» не найден (%2: %3). Сценарий открыт с наблюдениями, "
                                          "сохранёнными в нём.")
                            .arg(name, check.Path, check.Problem);
        else if (check.State == TObservationSourceCheck::TState::Changed)
            warnings << QString::fromUtf8("Файл наблюдений «%1» (%2) изменился после сохранения сценария: SHA-256 был "
                                          "%3, теперь %4. Сценарий открыт с наблюдениями, сохранёнными в нём; чтобы "
                                          "взять новые, импортируйте файл заново.")
                            .arg(name, check.Path, QString::fromStdString(set.Sha256), check.Sha256);
    }
    return warnings;
}

std::optional<TScenarioDoc> LoadScenarioFile(const QString& fileName, const QDate& today, QString& message)
{
    // Messages use the native form of the name; the file is opened through the bytes from
    // QFile::encodeName.
    const std::string shownName = Native(fileName).toStdString();
    const TScenarioDocReading reading =
        LoadScenarioDoc(std::filesystem::path(QFile::encodeName(fileName).toStdString()));
    if (const auto* error = std::get_if<TScenarioDocError>(&reading)) {
        message = QString::fromStdString(ScenarioDocMessage(shownName, *error));
        return std::nullopt;
    }
    const TScenarioDoc& scenario = std::get<TScenarioDoc>(reading);
    std::int32_t month = 0, year = 0;
    // The period is checked against the default start, the month before today.
    DefaultForecastStart(today, month, year);
    if (const auto error = CheckScenarioDocPeriod(scenario, month, year)) {
        message = QString::fromStdString(ScenarioDocMessage(shownName, *error));
        return std::nullopt;
    }
    // A successful load may still leave in message a warning about values outside their domains;
    // the caller shows it once the window is filled.
    message = QString::fromStdString(OutOfDomainWarning(shownName, scenario.Params));
    return scenario;
}

// ---- The scenario commands of the main window ----

namespace {

bool SaveScenarioDocument(QWidget* parent, TMDIChild& document, const QString& fileName)
{
    QString problem;
    std::optional<TScenarioDoc> scenario = DocumentScenario(document, problem);
    if (!scenario) {
        ShowError(parent, QStringLiteral("The scenario cannot be saved. %1").arg(problem));
        return false;
    }
    // An unnamed scenario takes the chosen file's base name.
    if (scenario->Name.empty())
        scenario->Name = QFileInfo(fileName).completeBaseName().toStdString();
    return SaveFileTellingFailure(parent, fileName, QByteArray::fromStdString(WriteScenarioDoc(*scenario)));
}

} // namespace

void SaveScenarioFile(TMainForm& form)
{
    const QPointer<TMDIChild> document = form.ActiveDocument();
    if (!document)
        return;
    const QString caption = document->windowTitle();
    TFileDialogSeam::TRequest request;
    request.Title = QString::fromUtf8("Сохранить сценарий");
    request.Filter = ScenarioDocFilter();
    request.DefaultSuffix = QStringLiteral("vsc");
    request.InitialFolder = CaptionFolder(caption);
    // A window already named as a scenario file is offered under its own name; any other caption
    // gets its base name with .vsc.
    request.FileName = IsScenarioDocCaption(caption) ? caption : QFileInfo(caption).completeBaseName() + ".vsc";
    const QString chosen = AskSaveFileName(&form, request);
    if (chosen.isEmpty() || !document) // the dialog ran an event loop
        return;
    SaveScenarioDocument(&form, *document, QFileInfo(chosen).absoluteFilePath());
}

void OpenScenarioFile(TMainForm& form)
{
    TFileDialogSeam::TRequest request;
    request.Title = QString::fromUtf8("Открыть сценарий");
    request.Filter = ScenarioDocFilter();
    const QString chosen = FileDialogs().OpenFileName(&form, request);
    if (chosen.isEmpty())
        return;
    const QString fileName = QFileInfo(chosen).absoluteFilePath();
    // Everything is checked before the window exists: a refused file leaves none.
    QString message;
    const std::optional<TScenarioDoc> scenario = LoadScenarioFile(fileName, Dates().Today(), message);
    if (!scenario) {
        ShowError(&form, message);
        return;
    }
    // When no window is created, nothing more is done.
    TMDIChild* document = form.NewDocumentWindow(fileName);
    if (!document)
        return;
    FillDocumentScenario(*document, *scenario);
    // Values outside their domains: the file opens with them, after one warning.
    if (!message.isEmpty())
        Messages().ShowMessage(&form, ProgramCaption(), message, TMessageSeam::TKind::Warning);
    // Never a reason to refuse the scenario: its saved observations are used.
    if (const QStringList warnings = ObservationSourceWarnings(*scenario, fileName); !warnings.isEmpty())
        Messages().ShowMessage(&form, ProgramCaption(), warnings.join(QStringLiteral("\n\n")),
                               TMessageSeam::TKind::Warning);
}

bool SaveOpenedScenario(QWidget* parent, TMDIChild& document)
{
    // Only a window opened from a scenario file and still named after it: the
    // recent-entry lists must not overwrite a scenario.
    const QString caption = document.windowTitle();
    // False tells the caller nothing was saved here; true means a save was tried, even if it
    // failed and the user was told.
    if (!document.State().ScenarioFile || !IsScenarioDocCaption(caption))
        return false;
    SaveScenarioDocument(parent, document, caption);
    return true;
}
