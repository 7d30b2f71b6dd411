#pragma once
// The chart window (TPaletteForm): owns the one model workspace, shows up to ten
// charts in Panel1 and the selection controls in Panel2, and prints itself.
//
// Selection rules the handlers rely on, as carried by Qt here:
// - a check box's click handler (CheckBoxClick) runs on every change of its
//   check mark, from code too (QCheckBox::toggled), never when set to the value
//   it already has;
// - a radio button's handler runs only when the user selects it and it was not
//   selected; selecting one from code runs nothing;
// - the seven grouped check boxes run their focus-enter handler (CheckBoxEnter)
//   when the focus arrives from another control of this window, by a mouse press
//   (before the mark toggles on release, also in an inactive window) or by
//   keyboard navigation; re-activating the window runs nothing;
// - paint boxes never take the focus; handlers call each other directly and nest.
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "analysis/ensemble.h"
#include "charts/layout.h"
#include "model/observations.h"
#include "model/workspace.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QHelpEvent;
class QPushButton;
class QRadioButton;
class TPaintBox;

// What an ensemble's bands belong to: the user-defined scenario and the period
// the runs were made with. The bands go once a run shows something else.
struct TEnsembleOrigin {
    TScenarioParams UserParams;
    TModelConstants Constants;
    std::int32_t StartMonth = 0;
    std::int32_t StartYear = 0;
    std::int32_t MonthCount = 0;

    friend bool operator==(const TEnsembleOrigin&, const TEnsembleOrigin&) = default;
};
// The origin of an ensemble made now from workspace's user-defined scenario.
TEnsembleOrigin EnsembleOriginOf(const TModelWorkspace& workspace);

// The statistics of an uncertainty analysis, held while the charts show bands.
struct TEnsembleBands {
    TEnsembleOrigin Origin;
    TEnsembleStatistics Statistics;
    // How they were made, for the report: the sampling plan and the runs'
    // counts and first failure (its Statistics left empty).
    TSamplingPlan Plan;
    TEnsembleResult Counts;
    // What the "± %" filler of the plan's ranges clipped or left fixed (PercentFillMessage).
    std::string RangeNote;
};

class TPaletteForm : public QWidget {
    Q_OBJECT
public:
    // Builds the window and its workspace and loads "HIV_NonDrugUsers.txt", then
    // "HIV_DrugUsers.txt" from dataDir (the current working directory when empty),
    // with the locale's decimal separator. Throws TDataFileError naming the file
    // and the working directory. FormCreate runs at the end of the constructor,
    // once everything else succeeded. The window is not shown: the caller shows it.
    explicit TPaletteForm(const QString& dataDir = QString(), QWidget* parent = nullptr);
    ~TPaletteForm() override;

    TModelWorkspace& Workspace();
    const TModelWorkspace& Workspace() const;

    bool ShowGridlines() const;
    // The full names of the two history files the workspace was loaded from,
    // non-users first.
    const QStringList& DataFiles() const { return dataFiles_; }
    void SetShowGridlines(bool on);

    // Asks PaintBox1 ... PaintBox10, in that order, to repaint.
    void RepaintCharts();

    // The bands of an uncertainty analysis of the user-defined scenario: drawn
    // behind the user-defined line of every compare chart while held, and
    // given by the read-out. Setting or clearing repaints the charts.
    void SetEnsembleBands(std::shared_ptr<const TEnsembleBands> bands);
    void ClearEnsembleBands();
    const TEnsembleBands* EnsembleBands() const { return bands_.get(); }
    // Told after every model run whose results the charts show: the bands go
    // when the run was made from another period (either run) or another
    // user-defined scenario (userRun).
    void RunMade(bool userRun);
    // The bands chart n draws now: empty without bands, outside compare mode,
    // or while the user-defined run does not span the bands' months.
    std::span<const TQuantiles> ChartBands(int n) const;
    // Observations the charts show as points where their quantity matches
    // (ChartObservationPoints); the last scenario window that imported them
    // gives them, as the last run gives the lines. Setting repaints the charts.
    void SetObservations(std::vector<TObservation> observations);
    const std::vector<TObservation>& Observations() const { return observations_; }
    // Connects PaintBoxN to PaintBoxNPaint (the chart request does this each time).
    void AttachPaintHandlers();
    // Shows the window and keeps it above the other windows.
    void ShowStayOnTop();

    // Hides every chart, then tiles the checked ones in Panel1 (see layout.h);
    // three charts that cannot be tiled select one-per-group mode instead.
    void ArrangeCharts();

    // Controls by number, for the windows that drive this one and for tests.
    TPaintBox* PaintBox(int n) const;       // 1..10
    QCheckBox* CheckBox(int n) const;       // 1..10
    QRadioButton* RadioButton(int n) const; // 1..4
    QFrame* ChartPanel() const;             // Panel1
    QFrame* SelectionPanel() const;         // Panel2

    // The read-out of chart n at point p of its paint box (month and values, see
    // readout.h): empty while the box is hidden or draws nothing, or p lies
    // outside the plot. Shown as the box's tool tip; it never changes a chart.
    QString ChartReadoutAt(int n, QPoint p) const;

    // Handlers. CheckBoxClick(n) is CheckBox1Click ... CheckBox10Click,
    // CheckBoxEnter(n) CheckBox1Enter ... (grouped boxes only), PaintBoxClick(n)
    // PaintBox1Click ... PaintBox10Click.
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton4Click();
    void CheckBoxClick(int n);
    void CheckBoxEnter(int n);
    void PaintBoxClick(int n);
    void FormCreate();
    void FormResize();
    void Button1Click();

    // Paint handlers: each draws its own chart into its own paint box, whatever
    // the sender. Outside that box's paint they ask the box to repaint.
    void PaintBox1Paint(QObject* sender) { PaintChart(1, sender); }
    void PaintBox2Paint(QObject* sender) { PaintChart(2, sender); }
    void PaintBox3Paint(QObject* sender) { PaintChart(3, sender); }
    void PaintBox4Paint(QObject* sender) { PaintChart(4, sender); }
    void PaintBox5Paint(QObject* sender) { PaintChart(5, sender); }
    void PaintBox6Paint(QObject* sender) { PaintChart(6, sender); }
    void PaintBox7Paint(QObject* sender) { PaintChart(7, sender); }
    void PaintBox8Paint(QObject* sender) { PaintChart(8, sender); }
    void PaintBox9Paint(QObject* sender) { PaintChart(9, sender); }
    void PaintBox10Paint(QObject* sender) { PaintChart(10, sender); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void LayoutPanels();
    void LoadDataFiles(const QString& dataDir);
    void SelectRadioButton(int r);
    void GroupRadioClick(int r);
    void PaintChart(int n, QObject* sender);
    void FocusArrives(QWidget* control);
    bool ShowReadout(int n, QHelpEvent& event);
    TChartSelection Selection() const;

    TModelWorkspace workspace_;
    std::shared_ptr<const TEnsembleBands> bands_;
    std::vector<TObservation> observations_;
    bool showGridlines_ = true;
    QStringList dataFiles_;
    int selectionPanelHeight_ = 0; // Panel2 keeps the height it gets at construction

    QFrame* panel1_ = nullptr;
    QFrame* panel2_ = nullptr;
    std::array<TPaintBox*, ChartCount> paintBoxes_{};
    std::array<QCheckBox*, ChartCount> checkBoxes_{};
    std::array<QRadioButton*, 4> radioButtons_{};
    std::array<QGroupBox*, 3> groupBoxes_{};
    QPushButton* button1_ = nullptr;
    QPointer<QWidget> focusedControl_; // the control of this window that has or last had the focus
};
