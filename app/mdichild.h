#pragma once
// The scenario window (TMDIChild): four scenario tabs, the forecast period, the
// preset and user-defined parameter boxes and the chart button. Every value it
// shows is also written into the one workspace owned by the chart window.
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "app/scenariowindowstate.h"
#include "model/parampath.h"
#include "model/ranges.h"
#include "model/observations.h"
#include "model/presets.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabBar;
class TJobRunner;
class TPaletteForm;
struct TModelWorkspace;
struct TScenarioParams;

class TMDIChild : public QWidget {
    Q_OBJECT
public:
    // Tab indices of TabControl1.
    enum TTab { BaselineTab = 0, OptimisticTab = 1, PessimisticTab = 2, UserTab = 3 };

    // Builds the window and performs the creation steps: period from today's
    // date (through the date seam), Baseline preset, user-defined start. The
    // window is not shown here: whoever places it (an MDI sub-window) shows it.
    explicit TMDIChild(TPaletteForm& palette, QWidget* parent = nullptr);
    ~TMDIChild() override;

    // ComboBox1 ... ComboBox12 for n = 1 ... 12 (the scenario file uses 3 ... 12).
    QComboBox* ParameterBox(int n) const;
    // ComboBox1 ... ComboBox19 for n = 1 ... 19, nullptr otherwise.
    QComboBox* ComboBox(int n) const;
    // The preset box paired with user box ComboBoxn (n = 3 ... 19), nullptr otherwise.
    QLineEdit* PresetBox(int n) const;
    // GroupBox1 ... GroupBox6.
    QGroupBox* GroupBox(int n) const;

    // 600 x 463, the size the window is created with.
    QSize sizeHint() const override;

    TPaletteForm& Palette() const { return palette_; }
    TModelWorkspace& Workspace() const;
    // The long work made for this window; it goes with the window.
    TJobRunner& Jobs() const { return *jobs_; }

    // Handlers. Each runs to completion on the UI thread; an arithmetic failure
    // of a model run ends the handler with an error box.
    void TabControl1Change();
    void ShowUserBoxes(bool show);
    void Button1Click();
    // The chart button pressed from the keyboard: the focus moves to the button
    // first, so that a value still being typed in a box is taken over as when
    // the button is clicked.
    void ShowChartsFromKeyboard();
    void GridlinesCBClick();
    void ComboBox1Exit();
    void ComboBox2Exit();
    // ComboBox3Exit ... ComboBox19Exit: stores the box's value in its UserParams field.
    void UserBoxExit(int n);
    // The exit handler of any of the nineteen boxes.
    void ComboBoxExit(int n);
    void FormClose();
    // Puts params into the user-defined boxes as if typed there (each box's
    // exit handler takes its value over), shows the user-defined tab and runs
    // the two scenarios as the chart button does, so the charts show that case.
    void PutUserParams(const TScenarioParams& params);

    // One value for a user-defined box: the UserParams field and its value.
    struct TUserValue {
        double TScenarioParams::*Field;
        double Value;
    };
    // Puts each value into its user-defined box as if typed there: the box
    // shows it and its exit handler takes it over.
    void SetUserValues(const std::vector<TUserValue>& values);
    // Makes this the active scenario window of the frame, its frame in front.
    void BringToFront();

    // What the window keeps besides its boxes.
    TScenarioWindowState& State() { return state_; }
    const TScenarioWindowState& State() const { return state_; }
    // The ranges of this scenario's uncertainty analysis (State().UncertaintyRanges).
    const std::vector<TParamRange>& UncertaintyRanges() const { return state_.UncertaintyRanges; }
    void SetUncertaintyRanges(std::vector<TParamRange> ranges) { state_.UncertaintyRanges = std::move(ranges); }

    // Parameters on paths. The context menu of user box n: the box's own
    // editing items, then "Путь во времени..." (for a parameter that takes a
    // path) and "Убрать путь" (while it has one); the caller owns the menu.
    QMenu* UserBoxMenu(int n);
    // Opens the path editor of user box n; its OK puts the path in place and runs.
    void EditPath(int n);
    // "Политики во времени...": the path editor of the whole set of the
    // user-defined parameters that take a path, first showing user box n's
    // (or the first on a path, else the first); its OK puts every path in
    // place and runs.
    void EditPaths(int n = 0);
    // Gives the parameter of user box n the path (or, with nullptr, its
    // constant back) and runs the two scenarios as the chart button does.
    void SetUserPath(int n, const TParamPath* path);
    // The calendar month of the forecast's first month.
    std::int32_t FirstCalendarMonth() const;

    // The definitions of this scenario's cost-effectiveness analysis, saved
    // in its scenario file (the defaults until a file or the dialog sets them).
    const THealthEconomicsSettings& HealthEconomics() const { return state_.HealthEconomics; }
    void SetHealthEconomics(const THealthEconomicsSettings& settings) { state_.HealthEconomics = settings; }

    // The observations imported into this window ("Файл" -> "Импорт
    // наблюдений..."): the calibration can fit them, and the chart window
    // shows them where a chart's quantity matches. Empty until then.
    const TObservationSet& Observations() const { return state_.Observations; }
    void SetObservations(TObservationSet observations);
    // The posterior draws a calibration sent to this scenario's uncertainty
    // analysis, which then takes the fitted parameters from them (null: none).
    const std::shared_ptr<const TPosteriorResult>& UncertaintyPosterior() const { return state_.UncertaintyPosterior; }
    void SetUncertaintyPosterior(std::shared_ptr<const TPosteriorResult> posterior)
    {
        state_.UncertaintyPosterior = std::move(posterior);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildWindow();
    void BuildPeriodGroup(QGroupBox& group);
    void BuildParameterRows();
    void WatchBox(QComboBox& box, int n);
    void LayOut();
    void SetDescription(TPreset preset);
    void RunPreset();
    void RunUser();
    // A box on a path shows its month-0 value, read-only, with the path as its tool tip.
    void ShowPathBox(int n);

    TPaletteForm& palette_;
    QFrame* tabPage_ = nullptr;
    std::array<QGroupBox*, 7> groupBoxes_{};   // by number, [0] unused
    std::array<QComboBox*, 20> comboBoxes_{};  // by number, [0] unused
    std::array<QLineEdit*, 20> presetBoxes_{}; // by the number of the user box
    bool closing_ = false;
    TJobRunner* jobs_ = nullptr;
    TScenarioWindowState state_;

    // The controls; each has its name in the system as its object name
    // (TabControl1, Edit17, ...), by which tests find it.
    QWidget* tabControl1Area_ = nullptr; // the tab control's client area, parent of the controls below
    QTabBar* tabControl1_ = nullptr;
    QPushButton* button1_ = nullptr;
    QLabel* label30_ = nullptr;
    QLineEdit* edit1_ = nullptr;
    QLineEdit* edit17_ = nullptr;
    QCheckBox* gridlinesCB_ = nullptr;
    QPlainTextEdit* memo3_ = nullptr;
    QScrollArea* scrollBox1_ = nullptr;
    QPlainTextEdit* memo1_ = nullptr;
    QLabel* label6_ = nullptr;
    QLineEdit* edit2_ = nullptr;
    QLabel* label1_ = nullptr;
    QComboBox* comboBox1_ = nullptr;
    QComboBox* comboBox2_ = nullptr;
};
