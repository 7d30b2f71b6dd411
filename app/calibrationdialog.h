#pragma once
// "Калибровка": fits the transmission parameters of a scenario window to the
// registered history. The fit runs as a job of the dialog's runner, with the
// dialog's progress bar and Cancel button; the dialog stays responsive. The result shows the fitted
// values with their intervals, the two fit charts and the fit's summary;
// "Применить" types the values into the window's user-defined boxes, and the
// intervals can become the window's uncertainty ranges.
#include <QDialog>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>

#include "analysis/calibration.h"
#include "analysis/likelihood.h"
#include "app/jobrunner.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TFitChartView;
class TPairsPlotView;
class TMDIChild;

class TCalibrationDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCalibrationDialog(TMDIChild& document, QWidget* parent = nullptr);

    // The settings the inputs give, or the message naming the first bad input.
    std::optional<TCalibrationSettings> ReadSettings(QString& message) const;
    bool Running() const { return runner_->Running(); }
    const std::optional<TCalibrationResult>& Result() const { return result_; }
    // The posterior the settings ask for, when the method is a posterior one
    // (nothing for the best fit alone), or the message naming the first bad input.
    std::optional<TCalibrationPosterior> ReadPosterior(const TCalibrationSettings& settings, QString& message) const;
    // The posterior of the last fit that sampled one.
    const std::shared_ptr<const TPosteriorResult>& Posterior() const { return posterior_; }
    // The posterior predictive band of the fit charts of that fit.
    const std::optional<TPosteriorBands>& Bands() const { return bands_; }

    // The buttons' handlers.
    void StartClick();
    void CancelClick();
    void ApplyClick();
    void RangesClick();
    void PosteriorClick(); // the draws to the window's uncertainty analysis

signals:
    // On the dialog's thread, once a fit has ended (finished, cancelled or failed).
    void FitEnded();

protected:
    void reject() override;

private:
    struct TParamInputs {
        std::size_t Field;
        QCheckBox* Fit;
        QLineEdit* Low;
        QLineEdit* High;
        QComboBox* PriorKind;
        QLineEdit* PriorA;
        QLineEdit* PriorB;
    };
    struct TFitAndPosterior {
        TCalibrationResult Fit;
        std::optional<TPosteriorResult> Posterior;
        std::optional<TPosteriorBands> Bands; // of the fit charts, over the posterior's draws
    };
    struct TJobSettings {
        TCalibrationSettings Calibration;
        std::optional<TCalibrationPosterior> Posterior;
    };

    void Finish(TJobEnd<TFitAndPosterior> end, const TCalibrationSettings& settings);
    void ShowResult();
    void SetIdle(bool idle);

    QPointer<TMDIChild> document_;
    std::array<TParamInputs, CalibratedParamCount> params_{};
    QComboBox* source_ = nullptr; // the registered history or the imported observations
    QSpinBox* hindcast_ = nullptr;
    QComboBox* objective_ = nullptr;
    QCheckBox* separate_ = nullptr;
    QSpinBox* starts_ = nullptr;
    QLineEdit* seed_ = nullptr;
    QComboBox* method_ = nullptr;
    QComboBox* likelihood_ = nullptr;
    std::array<QSpinBox*, 4> imisSizes_{}; // B0, B, J, R
    QPushButton* start_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* ranges_ = nullptr;
    QPushButton* usePosterior_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTableWidget* table_ = nullptr;
    QTableWidget* observationTable_ = nullptr; // each observation, the model's value and the difference
    QLabel* summary_ = nullptr;
    std::array<TFitChartView*, 2> charts_{};
    TPairsPlotView* pairs_ = nullptr; // shown with a posterior
    TJobRunner* runner_ = nullptr;
    int hindcastMonth_ = 1, hindcastYear_ = 2000;

    std::optional<TCalibrationResult> result_;
    std::shared_ptr<const TPosteriorResult> posterior_;
    std::optional<TPosteriorBands> bands_;
    std::optional<TCalibrationPosterior> lastPosterior_; // what the fit under way was asked to sample
    TCalibrationSettings resultSettings_;
};
