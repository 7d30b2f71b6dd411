#pragma once
// The dialog of a one-way sensitivity analysis: the outcome to follow, how far
// each parameter moves (± % of its value, or the ranges of the uncertainty
// analysis when there are any) and which parameters take part.
#include <QDialog>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/ranges.h"
#include "analysis/sensitivity.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class TSensitivityDialog : public QDialog {
    Q_OBJECT
public:
    // base: the user-defined parameters the ± % apply to; ranges: those of the
    // uncertainty analysis (none: only ± % is offered).
    TSensitivityDialog(const TScenarioParams& base, std::vector<TParamRange> ranges, QWidget* parent = nullptr);

    // Empty when the boxes make an analysis, otherwise the message that names the field.
    QString Validate() const;
    // The outcome and the ranges of the parameters that take part; valid after Validate() gives "".
    TSensitivitySettings Settings() const;
    // What the ± % filler clipped to the domains or left fixed among the
    // parameters that take part (PercentFillMessage); empty with the
    // uncertainty analysis's ranges.
    std::string RangeNote() const;

    // OK: closes the dialog when Validate() is empty, otherwise shows its message
    // (through the message seam) and stays open.
    void accept() override;

private:
    void UpdateParameterBoxes();
    void UpdateRangeNote();
    // The ± % filler of the boxes' percentage (none when it is not a number).
    std::optional<TPercentFill> Fill() const;

    TScenarioParams base_;
    std::vector<TParamRange> ranges_;
    QComboBox* outcomeBox_ = nullptr;
    QRadioButton* percentRadio_ = nullptr;
    QRadioButton* rangesRadio_ = nullptr;
    QLineEdit* percentEdit_ = nullptr;
    std::array<QCheckBox*, 17> parameterBoxes_{}; // by index in ScenarioParameters
    QLabel* rangeNoteLabel_ = nullptr;
};
