#pragma once
// Taking over typed values: the user boxes of the user-defined scenario with their
// recent-entries lists, and the two boxes that end the forecast period.
#include <QString>
#include <array>
#include <optional>

#include "model/workspace.h"

class QComboBox;
class QLineEdit;
class QWidget;

// One parameter of the scenario window: the user box ComboBox<UserBox>, the
// read-only preset box beside it, the UserParams field the user box fills, and
// where the row sits in its group of the scroll box.
struct TParameterRow {
    int UserBox;                       // n of ComboBoxn, 3 ... 19
    const char* PresetBox;             // object name of the preset box
    double TScenarioParams::*Field;    // stored into UserParams, shown from ScenarioParams
    int Group;                         // n of GroupBoxn that holds the row
    std::array<const char*, 3> Labels; // label lines above the boxes (ScenarioParameters); unused: nullptr
    int PresetTop;                     // tops within the group, in pixels
    int UserTop;
};

// The seventeen rows, group by group from the top of the scroll box down.
extern const std::array<TParameterRow, 17> ParameterRows;
// The row of user box n (3 ... 19), or nullptr for any other n.
const TParameterRow* RowOfUserBox(int n);

// "January" ... "December": the end-month list and the start label use the
// English names whatever the locale.
extern const std::array<const char*, 12> MonthNames;

// Caption of every input-error message.
inline constexpr const char* InputErrorCaption = "Non-correct initial data";
// An accepted entry keeps at most this many entries in a recent-entries list.
inline constexpr int RecentEntriesKept = 7;

// The decimal separator of the user's locale (the default QLocale).
char LocaleDecimalSeparator();
// The general decimal form with the locale's separator: 7.5 or 7,5, 47.2, -0.2, 100.
QString FormatNumber(double value);
// The same form rounded to five significant digits, as the windows show
// fitted values and statistics: more than the model can claim is noise.
QString FormatSignificant(double value);
// A number in the locale's syntax, or nothing.
std::optional<double> ParseNumber(const QString& text);

// Sets a box's edit text from the program, showing it from its first character.
void SetBoxText(QComboBox& box, const QString& text);
// The same for a plain text box (preset boxes, present values, the start label).
void SetBoxText(QLineEdit& box, const QString& text);

// Records an accepted edit text in the box's list: inserted at the top unless an
// entry equals it exactly; then, in every case, the entry at position 7 (the
// eighth) is removed if there is one. The edit text is left as it was.
void AcceptRecentEntry(QComboBox& userBox, const QString& text);

// The value of a user box: its edit text when that is a number (recorded in the
// recent list), otherwise the preset box's value after the message
// "!!! You can use only numbers. Please re-enter!!!", with the box showing the
// preset box's text and the list unchanged.
double ReadParameterBox(QComboBox& userBox, const QLineEdit& presetBox, QWidget* messageParent);

// The two boxes that end the forecast period (ComboBox1: month, ComboBox2: year).
struct TPeriodBoxes {
    QComboBox& EndMonth;
    QComboBox& EndYear;
    QWidget* MessageParent;
};
// ComboBox1Exit: takes the end month, resets the end to December of the start
// year + 10 when the period leaves 2 ... 600 months; stores MonthCount.
void EndMonthExit(TModelWorkspace& workspace, const TPeriodBoxes& boxes);
// ComboBox2Exit: takes the end year with the same period rule.
void EndYearExit(TModelWorkspace& workspace, const TPeriodBoxes& boxes);

// The start label of Edit2: the month name padded with blanks to 17 characters,
// then the year ("October          2002").
QString StartLabel(int month, int year);
