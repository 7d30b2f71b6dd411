#include "charts/palette.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLocale>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>
#include <functional>
#include <memory>

#include "charts/catalogue.h"
#include "charts/chartpaint.h"
#include "charts/paintbox.h"
#include "charts/printing.h"
#include "charts/readout.h"
#include "model/datafile.h"
#include "model/errors.h"
#include "platform/seams.h"

namespace {

// Window bounds at construction: position of the frame, size of the client area.
constexpr int FormLeft = 184;
constexpr int FormTop = 119;
constexpr int FormClientWidth = 612;
constexpr int FormClientHeight = 438;
constexpr int ChartPanelHeight = 369;

struct TRect {
    int Left, Top, Width, Height;
};

struct TRadioSpec {
    TRect Bounds;
    const char16_t* Caption;
};
constexpr std::array<TRadioSpec, 4> RadioSpecs = {{
    {{4, 7, 221, 14}, u"По одному графику из каждой группы"},
    {{4, 19, 61, 17}, u"ВВП"},
    {{117, 19, 48, 17}, u"ВИЧ"},
    {{266, 7, 87, 14}, u"Затраты"},
}};

constexpr std::array<TRect, 3> GroupBoxBounds = {{
    {4, 31, 100, 38},
    {118, 31, 133, 38},
    {264, 17, 169, 52},
}};

constexpr TRect Button1Bounds = {448, 4, 111, 17};

// Focus order of the strip: Panel2's controls by tab order, each group box's
// check boxes in its place. 'C' n is CheckBox n, 'R' n RadioButton n, 'B' Button1.
constexpr std::array<std::pair<char, int>, 15> TabChain = {{
    {'C', 2},
    {'C', 4},
    {'C', 5},
    {'R', 1},
    {'C', 1},
    {'C', 7},
    {'C', 3},
    {'C', 8},
    {'C', 6},
    {'C', 9},
    {'C', 10},
    {'R', 2},
    {'R', 3},
    {'R', 4},
    {'B', 1},
}};

// In one-per-group mode, focus arriving at a grouped box unchecks the other
// boxes of its group, in this order (0 ends a list).
struct TEnterRule {
    int Box;
    std::array<int, 2> Uncheck;
};
constexpr std::array<TEnterRule, 7> EnterRules = {{
    {1, {7, 0}},
    {7, {1, 0}},
    {3, {8, 0}},
    {8, {3, 0}},
    {6, {9, 10}},
    {9, {6, 10}},
    {10, {6, 9}},
}};

// Selecting a group's radio button: uncheck these boxes in order, then check the
// group's boxes in order (0 ends a list).
struct TGroupRadioRule {
    int Radio;
    std::array<int, 8> Uncheck;
    std::array<int, 3> Check;
};
constexpr std::array<TGroupRadioRule, 3> GroupRadioRules = {{
    {2, {2, 3, 8, 4, 5, 6, 9, 10}, {1, 7, 0}},
    {3, {2, 1, 7, 4, 5, 6, 9, 10}, {3, 8, 0}},
    {4, {2, 1, 7, 4, 5, 3, 8, 0}, {6, 9, 10}},
}};

// A radio button that tells a user's selection apart from a click on the
// button already selected (Qt emits clicked() for both) and from code.
class TSelectRadioButton final : public QRadioButton {
public:
    TSelectRadioButton(const QString& text, QWidget* parent, std::function<void()> onUserSelect)
        : QRadioButton(text, parent), onUserSelect_(std::move(onUserSelect))
    {
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (!selectedByUser_)
                return;
            selectedByUser_ = false;
            onUserSelect_();
        });
    }

protected:
    // Called by Qt only when a user's click or key is about to change the state.
    void nextCheckState() override
    {
        QRadioButton::nextCheckState();
        selectedByUser_ = isChecked();
    }

private:
    std::function<void()> onUserSelect_;
    bool selectedByUser_ = false;
};

void SetGeometry(QWidget* w, const TRect& r) { w->setGeometry(r.Left, r.Top, r.Width, r.Height); }

} // namespace

TPaletteForm::TPaletteForm(const QString& dataDir, QWidget* parent) : QWidget(parent, Qt::Window)
{
    BuildControls();
    // The workspace member already holds its series (200 input values, 600 ones).
    showGridlines_ = true;

    move(FormLeft, FormTop);
    resize(FormClientWidth, FormClientHeight);
    selectionPanelHeight_ = height() - ChartPanelHeight;
    LayoutPanels();

    workspace_.CompareMode = 0;
    RadioButton1Click();
    for (int n = 1; n <= ChartCount; ++n)
        checkBoxes_[n - 1]->setChecked(n <= 6);
    ArrangeCharts();
    LoadDataFiles(dataDir);
    FormCreate();
}

TPaletteForm::~TPaletteForm()
{
    // Nothing paints during destruction; drop the handlers that reach into the
    // workspace before it goes, so no late paint can find it gone.
    for (auto* box : paintBoxes_)
        box->SetPaintHandler({});
}

void TPaletteForm::BuildControls()
{
    setObjectName(QStringLiteral("PaletteForm"));
    setWindowTitle(QString::fromUtf16(u"Диаграммы"));
    RegisterChartFonts();
    // Outlines, so that the window prints with its captions as text. The
    // captions are fixed and the face has all their letters, so Qt need not
    // gather a list of other fonts to take missing letters from.
    QFont formFont(QStringLiteral("MS Sans Serif"), 8);
    formFont.setStyleStrategy(QFont::StyleStrategy(QFont::ForceOutline | QFont::NoFontMerging));
    setFont(formFont);

    panel1_ = new QFrame(this);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    panel1_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel1_->setAutoFillBackground(true);
    QPalette white = panel1_->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel1_->setPalette(white);

    panel2_ = new QFrame(this);
    panel2_->setObjectName(QStringLiteral("Panel2"));
    panel2_->setFrameStyle(QFrame::Panel | QFrame::Raised);

    for (int n = 1; n <= ChartCount; ++n) {
        auto* box = new TPaintBox(panel1_);
        box->setObjectName(QStringLiteral("PaintBox%1").arg(n));
        box->SetClickHandler([this, n](QObject*) { PaintBoxClick(n); });
        box->installEventFilter(this); // tool tips: the read-out
        paintBoxes_[n - 1] = box;
    }

    for (int g = 0; g < 3; ++g) {
        auto* group = new QGroupBox(panel2_);
        group->setObjectName(QStringLiteral("GroupBox%1").arg(g + 1));
        SetGeometry(group, GroupBoxBounds[g]);
        groupBoxes_[g] = group;
    }

    // The control strip: each check box in its group's box (GroupBox1..GroupBox3
    // for the groups in enum order), an ungrouped one in Panel2.
    for (const TChartQuantity& chart : ChartQuantities) {
        const int group = static_cast<int>(chart.Group);
        QWidget* parentWidget = group == 0 ? static_cast<QWidget*>(panel2_) : groupBoxes_[group - 1];
        auto* box = new QCheckBox(QString::fromUtf8(chart.CheckBoxCaption), parentWidget);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(chart.Number));
        const TChartControlRect& r = chart.CheckBox;
        box->setGeometry(r.Left, r.Top, r.Width, r.Height);
        const int n = chart.Number;
        connect(box, &QCheckBox::toggled, this, [this, n] { CheckBoxClick(n); });
        checkBoxes_[n - 1] = box;
    }
    for (const auto& rule : EnterRules)
        checkBoxes_[rule.Box - 1]->installEventFilter(this);
    // Every other control of the window only needs to be remembered as focused.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->window() == this)
            FocusArrives(now);
    });

    using TRadioHandler = void (TPaletteForm::*)();
    constexpr std::array<TRadioHandler, 4> radioHandlers = {&TPaletteForm::RadioButton1Click,
                                                            &TPaletteForm::RadioButton2Click,
                                                            &TPaletteForm::RadioButton3Click,
                                                            &TPaletteForm::RadioButton4Click};
    for (int r = 1; r <= 4; ++r) {
        const TRadioHandler handler = radioHandlers[r - 1];
        auto* radio = new TSelectRadioButton(QString::fromUtf16(RadioSpecs[r - 1].Caption), panel2_,
                                             [this, handler] { (this->*handler)(); });
        radio->setObjectName(QStringLiteral("RadioButton%1").arg(r));
        SetGeometry(radio, RadioSpecs[r - 1].Bounds);
        radio->raise(); // each group's radio button stands on its group box's top edge
        radioButtons_[r - 1] = radio;
    }

    button1_ = new QPushButton(QString::fromUtf16(u"Печать диаграмм"), panel2_);
    button1_->setObjectName(QStringLiteral("Button1"));
    SetGeometry(button1_, Button1Bounds);
    connect(button1_, &QPushButton::clicked, this, [this] { Button1Click(); });

    QWidget* previous = nullptr;
    for (const auto& [kind, n] : TabChain) {
        QWidget* w = kind == 'C'   ? static_cast<QWidget*>(checkBoxes_[n - 1])
                     : kind == 'R' ? static_cast<QWidget*>(radioButtons_[n - 1])
                                   : button1_;
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
}

void TPaletteForm::LayoutPanels()
{
    const int chartHeight = std::max(0, height() - selectionPanelHeight_);
    panel1_->setGeometry(0, 0, width(), chartHeight);
    panel2_->setGeometry(0, height() - selectionPanelHeight_, width(), selectionPanelHeight_);
}

void TPaletteForm::LoadDataFiles(const QString& dataDir)
{
    const char separator = QLocale().decimalPoint().at(0).toLatin1();
    const std::string folder =
        dataDir.isEmpty() ? std::string() : QFile::encodeName(QDir(dataDir).path()).toStdString();
    try {
        LoadHistoryFiles(folder, workspace_, separator);
        dataFiles_.clear();
        for (const char* name : {"HIV_NonDrugUsers.txt", "HIV_DrugUsers.txt"})
            dataFiles_ << QFileInfo(dataDir.isEmpty() ? QString::fromLatin1(name) : QDir(dataDir).filePath(name))
                              .absoluteFilePath();
        SetFilesRead(dataFiles_);
    } catch (const TDataFileError& e) {
        throw TDataFileError(e.FileName(), std::string(e.what()) + " (working directory: " +
                                               QFile::encodeName(QDir::currentPath()).toStdString() + ")");
    }
}

TModelWorkspace& TPaletteForm::Workspace() { return workspace_; }
const TModelWorkspace& TPaletteForm::Workspace() const { return workspace_; }

bool TPaletteForm::ShowGridlines() const { return showGridlines_; }
void TPaletteForm::SetShowGridlines(bool on) { showGridlines_ = on; }

TPaintBox* TPaletteForm::PaintBox(int n) const { return paintBoxes_.at(n - 1); }
QCheckBox* TPaletteForm::CheckBox(int n) const { return checkBoxes_.at(n - 1); }
QRadioButton* TPaletteForm::RadioButton(int n) const { return radioButtons_.at(n - 1); }
QFrame* TPaletteForm::ChartPanel() const { return panel1_; }
QFrame* TPaletteForm::SelectionPanel() const { return panel2_; }

void TPaletteForm::RepaintCharts()
{
    for (auto* box : paintBoxes_)
        box->update();
}

TEnsembleOrigin EnsembleOriginOf(const TModelWorkspace& workspace)
{
    return {workspace.UserParams, workspace.Constants, workspace.StartMonth, workspace.StartYear, workspace.MonthCount};
}

void TPaletteForm::SetEnsembleBands(std::shared_ptr<const TEnsembleBands> bands)
{
    bands_ = std::move(bands);
    RepaintCharts();
}

void TPaletteForm::SetObservations(std::vector<TObservation> observations)
{
    observations_ = std::move(observations);
    RepaintCharts();
}

void TPaletteForm::ClearEnsembleBands()
{
    if (!bands_)
        return;
    bands_.reset();
    RepaintCharts();
}

void TPaletteForm::RunMade(bool userRun)
{
    if (!bands_)
        return;
    const TEnsembleOrigin now = EnsembleOriginOf(workspace_);
    const TEnsembleOrigin& held = bands_->Origin;
    const bool samePeriod =
        now.StartMonth == held.StartMonth && now.StartYear == held.StartYear && now.MonthCount == held.MonthCount;
    if (!samePeriod || (userRun && (now.UserParams != held.UserParams || now.Constants != held.Constants)))
        ClearEnsembleBands();
}

std::span<const TQuantiles> TPaletteForm::ChartBands(int n) const
{
    if (!bands_ || workspace_.CompareMode == 0 || n < 1 || n > ChartCount)
        return {};
    const std::vector<TQuantiles>& months = bands_->Statistics.Charts[static_cast<std::size_t>(n - 1)];
    const TSeries& user = workspace_.UserRun.*ChartQuantities[static_cast<std::size_t>(n - 1)].Member;
    if (!workspace_.UserRun.Completed || months.size() != user.Length())
        return {};
    return months;
}

void TPaletteForm::AttachPaintHandlers()
{
    using THandler = void (TPaletteForm::*)(QObject*);
    static constexpr std::array<THandler, ChartCount> handlers = {
        &TPaletteForm::PaintBox1Paint,  &TPaletteForm::PaintBox2Paint, &TPaletteForm::PaintBox3Paint,
        &TPaletteForm::PaintBox4Paint,  &TPaletteForm::PaintBox5Paint, &TPaletteForm::PaintBox6Paint,
        &TPaletteForm::PaintBox7Paint,  &TPaletteForm::PaintBox8Paint, &TPaletteForm::PaintBox9Paint,
        &TPaletteForm::PaintBox10Paint,
    };
    for (int i = 0; i < ChartCount; ++i) {
        const THandler handler = handlers[i];
        paintBoxes_[i]->SetPaintHandler([this, handler](QObject* sender) { (this->*handler)(sender); });
    }
}

void TPaletteForm::PaintChart(int n, QObject*)
{
    TPaintBox* box = paintBoxes_[n - 1];
    QPainter* painter = box->Canvas();
    if (!painter) {
        // Not inside this box's own paint: let it draw itself at its next paint.
        box->update();
        return;
    }
    const std::vector<TChartPoint> points = ChartObservationPoints(n, workspace_, observations_);
    const TChartPaintContext context{&workspace_, showGridlines_, box->size(), size(), ChartBands(n), points};
    PaintCatalogueChart(n, *painter, context);
}

void TPaletteForm::ShowStayOnTop()
{
    if (!windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        setWindowFlag(Qt::WindowStaysOnTopHint, true); // hides the window; shown again below
    show();
    raise();
    activateWindow();
}

TChartSelection TPaletteForm::Selection() const
{
    TChartSelection selection{};
    for (int i = 0; i < ChartCount; ++i)
        selection[i] = checkBoxes_[i]->isChecked();
    return selection;
}

void TPaletteForm::ArrangeCharts()
{
    for (auto* box : paintBoxes_)
        box->hide();
    const TArrangement arrangement = ArrangeChartsRule(Selection(), panel1_->width(), panel1_->height());
    switch (arrangement.Outcome) {
    case TArrangeOutcome::Nothing:
        return;
    case TArrangeOutcome::FallbackOnePerGroup:
        RadioButton1Click();
        return;
    case TArrangeOutcome::Tiled:
        for (const auto& slot : arrangement.Slots) {
            const TBounds& b = slot.Bounds;
            paintBoxes_[slot.Chart - 1]->setGeometry(b.Left, b.Top, b.Width, b.Height);
        }
        for (const auto& slot : arrangement.Slots)
            paintBoxes_[slot.Chart - 1]->show();
        return;
    }
}

void TPaletteForm::SelectRadioButton(int r) { radioButtons_[r - 1]->setChecked(true); }

void TPaletteForm::RadioButton1Click() { SelectRadioButton(1); }
void TPaletteForm::RadioButton2Click() { GroupRadioClick(2); }
void TPaletteForm::RadioButton3Click() { GroupRadioClick(3); }
void TPaletteForm::RadioButton4Click() { GroupRadioClick(4); }

void TPaletteForm::GroupRadioClick(int r)
{
    const TGroupRadioRule& rule = GroupRadioRules[r - 2];
    for (int n : rule.Uncheck)
        if (n != 0)
            checkBoxes_[n - 1]->setChecked(false);
    for (int n : rule.Check)
        if (n != 0)
            checkBoxes_[n - 1]->setChecked(true);
    SelectRadioButton(r);
    ArrangeCharts();
}

void TPaletteForm::CheckBoxClick(int n)
{
    // A change of an ungrouped chart selects one-per-group mode first.
    if (ChartQuantity(n).Group == TChartGroup::None)
        RadioButton1Click();
    ArrangeCharts();
}

void TPaletteForm::CheckBoxEnter(int n)
{
    const auto rule =
        std::find_if(EnterRules.begin(), EnterRules.end(), [n](const TEnterRule& r) { return r.Box == n; });
    if (rule == EnterRules.end() || !radioButtons_[0]->isChecked())
        return;
    for (int other : rule->Uncheck)
        if (other != 0)
            checkBoxes_[other - 1]->setChecked(false);
}

void TPaletteForm::PaintBoxClick(int n)
{
    for (int i = 1; i <= ChartCount; ++i)
        checkBoxes_[i - 1]->setChecked(i == n);
    ArrangeCharts();
}

void TPaletteForm::FormCreate()
{
    for (int n = 1; n <= 6; ++n)
        checkBoxes_[n - 1]->setChecked(true);
    ArrangeCharts();
}

void TPaletteForm::FormResize() { ArrangeCharts(); }

void TPaletteForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutPanels();
    FormResize();
}

// The focus-enter rule: a grouped box's handler runs when it becomes this
// window's focused control in place of another. Qt gives the focus on a mouse
// press before the mark toggles on release; when the window is not active that
// focus only arrives with the activation, so the press itself counts too.
// Re-activating the window returns the focus to the same control: nothing runs.
bool TPaletteForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        for (int n = 1; n <= ChartCount; ++n)
            if (watched == paintBoxes_[n - 1])
                return ShowReadout(n, *static_cast<QHelpEvent*>(event));
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
        auto* box = static_cast<QWidget*>(watched);
        if (box->isEnabled())
            FocusArrives(box);
    }
    return QWidget::eventFilter(watched, event);
}

QString TPaletteForm::ChartReadoutAt(int n, QPoint p) const
{
    const TPaintBox* box = PaintBox(n);
    if (!box->isVisible() || !box->HasPaintHandler())
        return {};
    return ChartReadout(n, workspace_, box->size(), p, ChartBands(n));
}

bool TPaletteForm::ShowReadout(int n, QHelpEvent& event)
{
    const QString text = ChartReadoutAt(n, event.pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
        event.ignore();
    } else {
        QToolTip::showText(event.globalPos(), text, paintBoxes_[n - 1]);
    }
    return true;
}

void TPaletteForm::FocusArrives(QWidget* control)
{
    if (control == focusedControl_)
        return;
    focusedControl_ = control;
    for (int n = 1; n <= ChartCount; ++n)
        if (checkBoxes_[n - 1] == control)
            CheckBoxEnter(n);
}

void TPaletteForm::Button1Click()
{
    const QString caption = QStringLiteral("Printer error");
    QString whyNot;
    const std::unique_ptr<QPrinter> printer = Printers().OpenPrinter(whyNot);
    if (!printer) {
        Messages().ShowMessage(this, caption, whyNot, TMessageSeam::TKind::Error);
        return;
    }
    const QString error = PrintWidgetPage(*this, *printer, windowTitle());
    if (!error.isEmpty())
        Messages().ShowMessage(this, caption, error, TMessageSeam::TKind::Error);
}
