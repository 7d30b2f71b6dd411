#pragma once
// The comparison of scenarios ("Анализ" -> "Сравнение сценариев..."): one row
// per scenario (the three presets, the user-defined scenario of every open
// scenario window, scenario files added by the button or dropped on the
// window), all over one period chosen here. A sortable table of the summary
// columns (with the columns against a reference row once one is picked), a
// chart of one charted quantity with a line per checked row, and export as CSV
// and as an Excel workbook. The cost-effectiveness columns follow the summary's
// (those against the reference once one is picked), under the definitions of
// the scenario window in front; with a reference, an uncertainty analysis runs
// every row on the same sampled parameter sets and draws the cost-effectiveness
// plane, the acceptability curves, EVPI and EVPPI beside the table.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/costeffectiveness.h"
#include "charts/report.h"
#include "model/comparison.h"
#include "model/workspace.h"

class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class TJobRunner;
class TMDIChild;
class TMainForm;

class TComparisonWindow : public QWidget {
    Q_OBJECT
public:
    // The rows of the presets and of the main window's scenario windows, over
    // the current scenario window's period (or the one a new window would get).
    TComparisonWindow(TMainForm& mainForm, const TModelWorkspace& sharedWorkspace, QWidget* parent);
    ~TComparisonWindow() override;

    // Rebuilds the rows of the presets and the scenario windows; added files stay.
    void ReadScenarios();
    // Adds a scenario file's row; a refused file gives a message and no row.
    bool AddScenarioFile(const QString& fileName);
    // Runs every row over the chosen period and shows the table and the chart.
    void Recompute();

    const std::vector<TComparisonRow>& Rows() const { return rows_; }
    std::optional<std::size_t> Reference() const;
    // The selected cells as tab-separated lines, in the table's order; numbers
    // at full precision with the locale's separator.
    QString SelectionText() const;
    // Rows of the chart: the first eight checked rows, by row index.
    std::vector<std::size_t> ChartedRows() const;
    // The period, and whether it is one the model takes.
    TModelWorkspace Period() const;

    void AddFileClick();
    void CopySelection();
    void ExportCsvClick();
    void ExportXlsxClick();

    // The definitions of the cost-effectiveness columns: those of the scenario
    // window in front when the comparison was opened or last brought to the
    // front (TakeDefinitionsOf), changed by HealthEconomicsClick (which gives
    // them back to that window).
    const THealthEconomicsSettings& HealthEconomics() const { return economics_; }
    // Takes the definitions of document (none: keeps its own).
    void TakeDefinitionsOf(TMDIChild* document);
    void SetHealthEconomics(const THealthEconomicsSettings& settings);
    void HealthEconomicsClick();
    // The table of the rows as shown.
    const TCeaTable& Cea() const { return cea_; }
    // Runs every completed row on the same sampled parameter sets (the
    // uncertainty ranges of the scenario window the definitions are from,
    // else every parameter within 10 % of the reference's value) through the
    // job runner; needs a reference.
    void UncertaintyClick();
    const std::optional<TDecisionAnalysis>& Decision() const { return decision_; }
    const std::optional<TPsaDraws>& Psa() const { return psa_; }
    void ExportChartClick();
    TJobRunner& Jobs() { return *jobs_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct TSource {
        QString Name;
        TScenarioParams Params;
    };
    void BuildWindow();
    void FillTable();
    // The rows ticked for the chart, and the message that it has no colour left.
    std::size_t CheckedRowCount() const;
    void TellChartIsFull();
    void UpdateReferenceBox();
    void SetPeriodBoxes(std::int32_t startMonth, std::int32_t startYear, std::int32_t endMonth, std::int32_t endYear);
    bool SaveBytes(const QString& title, const QString& filter, const QString& suffix, const QByteArray& bytes);
    void ShowDecision();
    // The scenario window the definitions are kept with; the one in front
    // once that one is closed.
    TMDIChild* DefinitionsWindow() const;

    TMainForm& mainForm_;
    const TModelWorkspace& shared_;
    std::vector<TSource> scenarios_; // presets and scenario windows
    std::vector<TSource> files_;     // added scenario files
    std::vector<TComparisonRow> rows_;
    std::unique_ptr<TModelWorkspace> scratch_; // the period and data the rows run on
    bool filling_ = false;
    // The row of a scenario file just added, to be ticked for the chart.
    std::optional<std::size_t> tickRow_;
    THealthEconomicsSettings economics_;
    QPointer<TMDIChild> economicsOf_; // the scenario window the definitions are kept with
    TCeaTable cea_;
    std::optional<TDecisionAnalysis> decision_;
    std::optional<TPsaDraws> psa_;
    std::vector<QString> decisionNames_;
    TJobRunner* jobs_ = nullptr;

    QComboBox* startMonth_ = nullptr;
    QSpinBox* startYear_ = nullptr;
    QComboBox* endMonth_ = nullptr;
    QSpinBox* endYear_ = nullptr;
    QComboBox* reference_ = nullptr;
    QComboBox* quantity_ = nullptr;
    QLabel* status_ = nullptr;
    QTableWidget* table_ = nullptr;
    QWidget* chart_ = nullptr;
    QSpinBox* runs_ = nullptr;
    QTabWidget* ceaCharts_ = nullptr;
};

// The cost-effectiveness section of a report made while the comparison window
// is open with a reference row: its rows' names, definitions and table (the
// numbers the window shows) and its decision under uncertainty when one was
// made; the period when it is not periodOf's. None without either.
std::optional<TReportCea> ComparisonReportCea(TMainForm& form, const TModelWorkspace& periodOf);

// "Анализ" -> "Сравнение сценариев...": the comparison window, opened once and
// brought to the front with its scenarios read again.
void ShowComparison(TMainForm& form);
