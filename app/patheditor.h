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

class TPathEditor : public QDialog {
    Q_OBJECT
public:
    // name: the parameter's caption; constant: its value without a path;
    // path: its path, if it has one; firstMonth and monthCount: the forecast
    // (calendar months, see CalendarMonth).
    TPathEditor(const QString& name, double constant, const TParamPath* path, std::int32_t firstMonth,
                std::int32_t monthCount, QWidget* parent = nullptr);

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
    void InsertRow(int row, const TPathKnot& knot);
    void NameRows();
    std::vector<TKnotRowText> RowTexts() const;
    void Redraw();

    double constant_;
    std::int32_t firstMonth_, monthCount_;
    TParamPath path_;
    QTableWidget* table_ = nullptr;
    TPathChartView* chart_ = nullptr;
    std::vector<TRowWidgets> rows_;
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
