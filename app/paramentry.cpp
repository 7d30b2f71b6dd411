/*
 * Turns the text of the scenario window's boxes into numbers and back with the locale's decimal
 * separator, keeps the recent-entries lists of the user boxes and checks the end of the forecast
 * period. ParameterRows is a fixed table that ties each user box number to its preset box, its
 * TScenarioParams field and its place in a group, and RowOfUserBox searches it. ReadParameterBox,
 * EndMonthExit and EndYearExit are called when a box is left. Each either takes the typed text or
 * shows a warning and puts a fallback back into the box. The two period functions then store a
 * fresh MonthCount in the workspace.
 */
#include "app/paramentry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "model/modelrun.h"
#include "model/numtext.h"
#include "model/parameters.h"
#include "platform/seams.h"

namespace {

// A row with the label lines of its field.
TParameterRow Row(int userBox, const char* presetBox, double TScenarioParams::*field, int group, int presetTop,
                  int userTop)
{
    // The labels come from the parameter description that FindParameter returns for the same
    // field, and that result is dereferenced, so every field listed below must be one
    // FindParameter finds.
    return {userBox, presetBox, field, group, FindParameter(field)->Labels, presetTop, userTop};
}

} // namespace

// The order is the display order. Group holds the n of GroupBoxn (5, 3, 4, 2, 6), not a position,
// and each pair of tops is measured within its own group.
const std::array<TParameterRow, 17> ParameterRows = {{
    // HIV spread: annual transmission rates.
    Row(13, "Edit13", &TScenarioParams::TransmissionIdu, 5, 84, 108),
    Row(14, "Edit14", &TScenarioParams::TransmissionNonIdu, 5, 164, 189),
    Row(15, "Edit15", &TScenarioParams::TransmissionIduToNonIdu, 5, 261, 293),
    // Cost of HIV treatment.
    Row(4, "Edit4", &TScenarioParams::ArvCoverage, 3, 56, 86),
    Row(5, "Edit5", &TScenarioParams::ArvMonthlyCost, 3, 144, 166),
    Row(6, "Edit6", &TScenarioParams::CareCoverage, 3, 224, 254),
    Row(7, "Edit7", &TScenarioParams::CareMonthlyCost, 3, 312, 334),
    // Population.
    Row(18, "Var2Edit", &TScenarioParams::PopulationGrowth, 4, 42, 64),
    Row(12, "Edit12", &TScenarioParams::LabourForceShare, 4, 128, 150),
    Row(16, "Edit16", &TScenarioParams::IduGrowth, 4, 192, 216),
    Row(17, "Var1Edit", &TScenarioParams::Multiplier, 4, 302, 328),
    // Economy.
    Row(10, "Edit10", &TScenarioParams::PublicInvestmentShare, 2, 48, 70),
    Row(11, "Edit11", &TScenarioParams::PrivateSavingsShare, 2, 132, 154),
    Row(19, "Var3Edit", &TScenarioParams::InterestRate, 2, 206, 232),
    Row(9, "Edit9", &TScenarioParams::TaxRate, 2, 286, 310),
    // Other.
    Row(3, "Edit3", &TScenarioParams::PreventionBudget, 6, 64, 84),
    Row(8, "Edit8", &TScenarioParams::MinPublicSpending, 6, 148, 172),
}};

// A linear search returning the first row whose UserBox is n; the user box numbers in the table
// are distinct, so at most one row matches.
const TParameterRow* RowOfUserBox(int n)
{
    for (const auto& row : ParameterRows)
        if (row.UserBox == n)
            return &row;
    return nullptr;
}

const std::array<const char*, 12> MonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                                "July",    "August",   "September", "October", "November", "December"};

char LocaleDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    // The number routines take one ASCII character; a locale with any other
    // separator is read and written with the point.
    if (point.size() == 1 && point.at(0).unicode() < 128)
        return static_cast<char>(point.at(0).unicode());
    // The point is the fallback whenever the separator is longer than one character or is not
    // ASCII.
    return '.';
}

QString FormatNumber(double value) { return QString::fromStdString(FormatGeneral(value, LocaleDecimalSeparator())); }

// Rounds by printing in scientific form with four digits after the point (five significant in all)
// and parsing that back. For example, 123456.7 prints as 1.2346e+05, which parses as 123460 and is
// shown as 123460. Zero and non-finite values skip the rounding and go straight to the general
// form.
QString FormatSignificant(double value)
{
    if (!std::isfinite(value) || value == 0.0)
        return FormatNumber(value);
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 4).ptr;
    double rounded = value;
    // If parsing fails, from_chars leaves rounded unchanged, so the unrounded value is shown.
    std::from_chars(buffer, end, rounded);
    return FormatNumber(rounded);
}

std::optional<double> ParseNumber(const QString& text)
{
    return ParseDecimal(text.toStdString(), LocaleDecimalSeparator());
}

void SetBoxText(QComboBox& box, const QString& text)
{
    // The cursor goes back to 0 so that a text longer than the box shows its first characters.
    box.setEditText(text);
    box.lineEdit()->setCursorPosition(0);
}

void SetBoxText(QLineEdit& box, const QString& text)
{
    box.setText(text);
    box.setCursorPosition(0);
}

void AcceptRecentEntry(QComboBox& userBox, const QString& text)
{
    // Qt moves the current item (and with it the edit text) when the list
    // changes under it; the user's text must stay as typed.
    const QString editText = userBox.currentText();
    // The match is exact and case-sensitive, so "7,5" and "7.5" are different entries; an entry
    // that already exists is neither inserted again nor moved to the top.
    if (userBox.findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
        userBox.insertItem(0, text);
    // One insertion adds at most one entry, so one removal brings a full list back to size: seven
    // entries plus a new text make eight, and the entry at index 7 goes.
    if (userBox.count() > RecentEntriesKept)
        userBox.removeItem(RecentEntriesKept);
    if (userBox.currentText() != editText)
        userBox.setEditText(editText);
}

namespace {

void ShowInputError(QWidget* parent, const char* text)
{
    // Every input warning uses the one caption and goes through the message seam, not straight to
    // a Qt message box.
    Messages().ShowMessage(parent, InputErrorCaption, text, TMessageSeam::TKind::Warning);
}

bool PeriodInRange(const TModelWorkspace& workspace)
{
    // Both bounds are inclusive, and the check reads MonthCount as last stored, so the caller must
    // compute it first.
    return workspace.MonthCount >= MinMonthCount && workspace.MonthCount <= MaxMonthCount;
}

// The period message, then the end back to December of the start year + 10.
void ResetPeriodEnd(TModelWorkspace& workspace, const TPeriodBoxes& boxes)
{
    ShowInputError(boxes.MessageParent, "!!!Forecasting period is from 2 months to 50 years!!!");
    SetBoxText(boxes.EndMonth, QString::fromLatin1(MonthNames[11]));
    workspace.EndMonth = 12;
    // The new end year is capped at MaxPeriodYear; for a start in 2002, the end becomes December
    // 2012.
    workspace.EndYear = std::min(workspace.StartYear + 10, MaxPeriodYear);
    SetBoxText(boxes.EndYear, QString::number(workspace.EndYear));
}

} // namespace

// A text that parses is recorded in the box's recent list and returned. Otherwise the box shows
// the preset text and the result is the preset's parsed value, or 0.0 if the preset text does not
// parse either.
double ReadParameterBox(QComboBox& userBox, const QLineEdit& presetBox, QWidget* messageParent)
{
    const QString text = userBox.currentText();
    if (const auto value = ParseNumber(text)) {
        AcceptRecentEntry(userBox, text);
        return *value;
    }
    ShowInputError(messageParent, "!!! You can use only numbers. Please re-enter!!!");
    SetBoxText(userBox, presetBox.text());
    return ParseNumber(presetBox.text()).value_or(0.0);
}

void EndMonthExit(TModelWorkspace& workspace, const TPeriodBoxes& boxes)
{
    const QString text = boxes.EndMonth.currentText();
    int month = 0;
    // Names match exactly and with case, only against the English names; anything else falls back
    // to December, the twelfth list item.
    for (int i = 0; i < 12 && month == 0; ++i)
        if (text == QLatin1String(MonthNames[i]))
            month = i + 1;
    if (month == 0) {
        ShowInputError(boxes.MessageParent, "!!! Month is not entered correctly !!!");
        SetBoxText(boxes.EndMonth, boxes.EndMonth.itemText(11));
        month = 12;
    }
    workspace.EndMonth = month;
    // MonthCount must be current before PeriodInRange reads it.
    workspace.MonthCount = ComputeMonthCount(workspace);
    if (!PeriodInRange(workspace))
        ResetPeriodEnd(workspace, boxes);
    // ResetPeriodEnd changes EndMonth and EndYear but not MonthCount, so it is computed again
    // whichever branch ran.
    workspace.MonthCount = ComputeMonthCount(workspace);
}

void EndYearExit(TModelWorkspace& workspace, const TPeriodBoxes& boxes)
{
    bool isNumber = false;
    const int year = boxes.EndYear.currentText().trimmed().toInt(&isNumber, 10);
    // A text that is not a number sets only the year, to the start year + 10, and leaves the end
    // month as it is.
    if (!isNumber) {
        ShowInputError(boxes.MessageParent, "!!!Year must be in numerical format!!!");
        workspace.EndYear = workspace.StartYear + 10;
        SetBoxText(boxes.EndYear, QString::number(workspace.EndYear));
    } else {
        workspace.EndYear = year;
        // A year this far from the start is outside 2 ... 600 months whatever the
        // months are; it is kept away from the month arithmetic, which would overflow.
        const bool farAway = std::llabs(static_cast<long long>(year) - workspace.StartYear) > 100 ||
                             year < MinPeriodYear || year > MaxPeriodYear;
        if (!farAway)
            workspace.MonthCount = ComputeMonthCount(workspace);
        if (farAway || !PeriodInRange(workspace))
            ResetPeriodEnd(workspace, boxes);
    }
    // Brings MonthCount up to date after either branch, including the resets that do not store it.
    workspace.MonthCount = ComputeMonthCount(workspace);
}

QString StartLabel(int month, int year)
{
    // month must be 1 ... 12, since it indexes MonthNames from 0.
    return QString::fromLatin1(MonthNames[month - 1]).leftJustified(17, QLatin1Char(' ')) + QString::number(year);
}
