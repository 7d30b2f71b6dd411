#pragma once
// The uncertainty analysis of a scenario window's user-defined scenario: the
// dialog that takes a range for any of the seventeen parameters, makes the
// runs away from the user-interface thread with progress and Cancel, and hands
// the bands to the chart window.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "analysis/ensemble.h"
#include "analysis/posterior.h"
#include "app/jobrunner.h"
#include "app/paramentry.h"
#include "model/parameters.h"
#include "model/ranges.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TMDIChild;
class TPaletteForm;
struct TEnsembleBands;
struct TEnsembleOrigin;

// The number of runs the dialog offers and accepts.
inline constexpr int DefaultRunCount = 1000;
inline constexpr int MinRunCount = 10;
inline constexpr int MaxRunCount = 10000;

// The texts typed for one parameter: empty low and high ends leave it fixed.
struct TRangeTexts {
    TDistributionKind Kind = TDistributionKind::Uniform;
    QString Low;
    QString Mode; // read for a triangular distribution only
    QString High;
};

// The range typed for parameter `field` (its index in ScenarioParameters),
// nothing for a fixed parameter, or the message that tells what is wrong,
// naming the parameter by its caption and its name.
using TRangeReading = std::variant<std::monostate, TParamRange, QString>;
TRangeReading ReadRangeTexts(std::size_t field, const TRangeTexts& texts);
// The same for what target moves (a constant, or a knot's value or month; its
// ends are not read), the message naming it by its caption and its name.
TRangeReading ReadRangeTexts(const TParamRange& target, const TRangeTexts& texts);

class TUncertaintyDialog : public QDialog {
    Q_OBJECT
public:
    // For the user-defined scenario of document, whose workspace the chart
    // window palette owns; the boxes show the scenario's values.
    TUncertaintyDialog(TMDIChild& document, TPaletteForm& palette, QWidget* parent = nullptr);

    // Handlers of the buttons.
    void FillClick();   // "± %" for every parameter, uniform around its value
    void StartClick();  // checks every box, then starts the runs
    void CancelClick(); // stops the runs; nothing changes
    void ExportClick(); // the held bands' statistics as CSV

    bool Running() const;
    // The text of the summary box.
    QString Summary() const;

    // Closing while the runs go cancels them first.
    void reject() override;

private:
    struct TRow {
        const TParameterRow* Row = nullptr;
        std::size_t Field = 0;
        TParamRange Target; // what the row's range moves: the constant or a knot of the path
        QLineEdit* Value = nullptr;
        QComboBox* Kind = nullptr;
        QLineEdit* Low = nullptr;
        QLineEdit* Mode = nullptr;
        QLineEdit* High = nullptr;
        // The texts the "± %" filler wrote, to tell whether the row still holds them.
        QString FilledLow;
        QString FilledHigh;
    };

    void BuildTable();
    void ShowRanges(const std::vector<TParamRange>& ranges);
    void ShowPosterior();
    void BuildControls();
    void KindChanged(TRow& row);
    std::optional<TSamplingPlan> ReadPlan();
    void ShowError(const QString& text);
    void SetRunning(bool running);
    void Finished(TJobEnd<TEnsembleResult> end, const TSamplingPlan& plan, const TEnsembleOrigin& origin);
    void ShowResult(const TEnsembleResult& result);
    // What the last "± %" fill clipped or left fixed among the rows that still
    // hold what it wrote (empty: no fill, or nothing to tell).
    std::string RangeNote(std::span<const TParamRange> planned) const;

    QPointer<TMDIChild> document_;
    TPaletteForm& palette_;
    // A row per parameter, in the window's order; a parameter on a path is
    // followed by a row for each knot's value and one for each knot's month.
    std::vector<TRow> rows_;
    QLineEdit* percentEdit_ = nullptr;
    QPushButton* fillButton_ = nullptr;
    QLineEdit* runsEdit_ = nullptr;
    QLineEdit* seedEdit_ = nullptr;
    QComboBox* methodBox_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPlainTextEdit* summaryMemo_ = nullptr;
    std::optional<TPercentFill> fill_; // the last "± %" fill
    std::string rangeNote_;            // RangeNote of the analysis running or shown
    QLabel* posteriorLabel_ = nullptr;
    // The window's posterior draws when the analysis takes the fitted parameters from them.
    std::shared_ptr<const TPosteriorResult> posterior_;
    QWidget* table_ = nullptr;
    // The monthly values of the runs, kept for the next analysis: memory
    // touched once costs less than fresh memory for every analysis.
    std::shared_ptr<TEnsembleMemory> memory_ = std::make_shared<TEnsembleMemory>();
    TJobRunner* runner_ = nullptr;
};
