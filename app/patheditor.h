#pragma once
// The editor of a parameter's path over the forecast: a table of knots (month,
// year, value, the shape of the segment that starts at the knot), rows added
// and removed, a shortcut for a linear transition, and a small chart of the
// path beside the constant. Every cell is checked when OK is pressed; nothing
// is applied until all are sound.
#include <QDialog>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

#include "model/parampath.h"
#include "model/workspace.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TPathChartView;

// "0 → 50, 2026-11 … 2030-12, linear": a path in one line, for tool tips.
QString PathSummary(const TParamPath& path);

// A cell of the knot table that does not hold what it must: the message names
// the row (from 1) and the field.
struct TKnotCellFault {
    int Row;
    QString Message;
};

// The knots as typed: month (1 ... 12) and year boxes, value, shape index.
struct TKnotRowText {
    QString Month;
    QString Year;
    QString Value;
    int Shape = 0; // TPathShape order
};

// The path the rows make, or the first fault in row order, then field order
// (month, year, value), then the order of the months.
std::variant<TParamPath, TKnotCellFault> ReadKnotRows(const std::vector<TKnotRowText>& rows);

// One parameter of the editor of the whole set: its caption, its constant and
// its path (none: it holds its constant).
struct TPathEditorEntry {
    QString Name;
    double TScenarioParams::*Member = nullptr;
    double Constant = 0;
    std::optional<TParamPath> Path;
};

class TPathEditor : public QDialog {
    Q_OBJECT
public:
    // name: the parameter's caption; constant: its value without a path;
    // path: its path, if it has one; firstMonth and monthCount: the forecast
    // (calendar months, see CalendarMonth).
    TPathEditor(const QString& name, double constant, const TParamPath* path, std::int32_t firstMonth,
                std::int32_t monthCount, QWidget* parent = nullptr);
    // The editor of the whole set: a box chooses the parameter shown (first:
    // entries[shown]); each parameter keeps what was made of it while another
    // is shown, and a parameter whose knots were not touched keeps its path or
    // its constant. OK checks the rows shown; then Entries() holds the set.
    TPathEditor(std::vector<TPathEditorEntry> entries, std::size_t shown, std::int32_t firstMonth,
                std::int32_t monthCount, QWidget* parent = nullptr);

    // The whole set's parameters as they stand (the editor of the whole set).
    const std::vector<TPathEditorEntry>& Entries() const { return entries_; }
    // Shows parameter i of the whole set, once the rows shown are sound
    // (otherwise tells what is wrong and stays); false when it stays.
    bool ShowEntry(std::size_t i);
    // "Убрать путь" of the whole set: the parameter shown holds its constant again.
    void RemovePath();

    // The knots shown, as rows.
    void SetKnots(const TParamPath& path);
    // Accepted only when every row is sound; then the path.
    const TParamPath& Path() const { return path_; }
    int RowCount() const;

    void AddRow();
    void RemoveRow();
    // "Линейный переход...": from the constant in month A to value B by month C.
    void LinearTransition();
    void accept() override;

private:
    struct TRowWidgets {
        QComboBox* Month;
        QLineEdit* Year;
        QLineEdit* Value;
        QComboBox* Shape;
    };
    void Build(const QString& name, const TParamPath* path);
    void InsertRow(int row, const TPathKnot& knot);
    void NameRows();
    std::vector<TKnotRowText> RowTexts() const;
    void Redraw();
    void Edited();
    // The rows as a path, or false after telling the first fault.
    bool ReadRows();
    void ShowPeriod();
    void NameEntries();

    double constant_;
    std::int32_t firstMonth_, monthCount_;
    TParamPath path_;
    QTableWidget* table_ = nullptr;
    TPathChartView* chart_ = nullptr;
    std::vector<TRowWidgets> rows_;
    // The editor of the whole set: the parameters, the one shown, and
    // whether its rows were changed since it was shown.
    std::vector<TPathEditorEntry> entries_;
    std::size_t shown_ = 0;
    bool touched_ = false;
    QComboBox* parameterBox_ = nullptr;
    QLabel* period_ = nullptr;
};

// The small dialog of the linear transition: the month it starts in, the
// value it reaches, the month it reaches it by.
class TLinearTransitionDialog : public QDialog {
    Q_OBJECT
public:
    TLinearTransitionDialog(double from, std::int32_t firstMonth, std::int32_t lastMonth, QWidget* parent = nullptr);
    void accept() override;
    // Once accepted: the two knots.
    const TParamPath& Path() const { return path_; }

private:
    double from_;
    QComboBox *startMonth_, *endMonth_;
    QLineEdit *startYear_, *endYear_, *target_;
    TParamPath path_;
};
