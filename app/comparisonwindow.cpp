/*
 * Compares scenarios side by side over one chosen period: the three presets, every open scenario
 * window whose boxes all hold numbers, and any scenario files added by hand or by drag and drop.
 * Recompute runs them all in a scratch workspace and FillTable shows the summary, the differences
 * from a chosen reference row and the cost-effectiveness columns. Ticked rows are drawn on the
 * chart below the table. The uncertainty analysis runs as a job of the window's runner and shows
 * its four charts in tabs beside the table. The filling_ flag keeps the signals that programmatic
 * box and cell changes raise from starting another computation or fill.
 */
#include "app/comparisonwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>
#include <algorithm>
#include <set>

#include "app/healtheconomicsdialog.h"
#include "app/jobrunner.h"
#include "app/mainform.h"
#include "app/mdichild.h"
#include "app/paramentry.h"
#include "app/savefile.h"
#include "app/scenariocommands.h"
#include "app/windowkeys.h"
#include "platform/atomicfile.h"
#include "charts/catalogue.h"
#include "charts/ceacharts.h"
#include "charts/chartdraw.h"
#include "charts/palette.h"
#include "charts/qpaintercanvas.h"
#include "platform/caption.h"
#include "platform/seams.h"
#include "platform/windowstacking.h"
#include "model/modelrun.h"
#include "model/presets.h"
#include "scenario/workbook.h"

namespace {

// The table's columns from left to right: the name, the summary columns (own, then those relative
// to the reference), the cost-effectiveness columns, and last the error text.
constexpr int NameColumn = 0;
constexpr int FirstValueColumn = 1;
constexpr int FirstCeaColumn = 1 + static_cast<int>(SummaryColumnCount + ReferenceColumnCount);
// The extra one is the error column, which ErrorColumn places last.
constexpr int ColumnCount = FirstCeaColumn + static_cast<int>(CeaColumnCount) + 1;
constexpr int ErrorColumn = ColumnCount - 1;
// The upper bound of the draw count box, which runs from 10 to this and starts at 500.
constexpr int MaxCeaRuns = 10000;              // draws an uncertainty analysis of the comparison may make
constexpr int ValueRole = Qt::UserRole;        // the exact value of a number cell
// Kept on the name item so that a table row, once sorted, still finds its entry in rows_; the
// chart checks and the line colours go by this index, never by the table row.
constexpr int RowIndexRole = Qt::UserRole + 1; // the row of Rows() a table row shows

// Digits shown in the table by unit; the exact value is kept for sorting and copying.
// Columns the table shows in a smaller unit than the summary's (the exports
// keep the summary's), so that the scenarios' differences show.
struct TShownUnit {
    // The summary column the factor and decimals apply to; ShownUnitOf finds it by a linear scan.
    TSummaryColumn Column;
    // The shown text is the summary's value times this factor. For example, a value of 0.0123 is
    // shown as 12300.0 with one decimal, while ValueRole keeps 0.0123.
    double Factor;      // from the summary's unit
    const char* UnitRu; // the unit shown in the header
    int Decimals;
};
const TShownUnit ShownUnits[] = {
    {TSummaryColumn::TreatmentCost, 1e6, "млн. руб.", 1},
    {TSummaryColumn::ExtraTreatmentCost, 1e6, "млн. руб.", 1},
};
// Nothing for a column that keeps the summary's unit; the caller then uses the column's own unit
// and ShownDecimals.
const TShownUnit* ShownUnitOf(TSummaryColumn column)
{
    for (const TShownUnit& unit : ShownUnits)
        if (unit.Column == column)
            return &unit;
    return nullptr;
}

// Decimals chosen by the column's unit text, compared exactly: whole people and per-DALY or
// discounted-year values get none, the GDP and per-rouble shares get two, and any other unit gets
// three.
int ShownDecimals(const char* unit)
{
    const QString u = QString::fromLatin1(unit);
    if (u == QLatin1String("people"))
        return 0;
    if (u == QLatin1String("% of GDP") || u == QLatin1String("GDP index months") ||
        u == QLatin1String("percentage points of GDP") || u == QLatin1String("roubles per rouble"))
        return 2;
    if (u == QLatin1String("roubles per DALY") || u == QLatin1String("discounted years"))
        return 0;
    return 3;
}

// Sorts by the exact value; an empty cell comes before every number.
class TNumberItem final : public QTableWidgetItem {
public:
    // With a missing value on either side, the result is true only when this cell is empty and the
    // other holds a number. So two empty cells compare equal, and empty cells sort before numbers
    // in ascending order.
    bool operator<(const QTableWidgetItem& other) const override
    {
        const QVariant a = data(ValueRole), b = other.data(ValueRole);
        if (!a.isValid() || !b.isValid())
            return !a.isValid() && b.isValid();
        return a.toDouble() < b.toDouble();
    }
};

// The chart of the chosen quantity, drawn by the chart layer.
class TComparisonChart final : public QWidget {
public:
    TComparisonChart(const TComparisonWindow& window, const QComboBox& quantity, QWidget* parent)
        : QWidget(parent), window_(window), quantity_(quantity)
    {
        setObjectName(QStringLiteral("ComparisonChart"));
        setMinimumHeight(220);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        TQPainterCanvas canvas(painter);
        // A combo box with no current item gives -1, which is clamped to the first quantity so the
        // lookup stays in range.
        const TChartQuantity& entry = ChartQuantities[static_cast<std::size_t>(std::max(0, quantity_.currentIndex()))];
        std::vector<TChartLine> lines;
        // Only ticked rows that ran, in rows_ order and at most one per colour; line k takes
        // colour k, the same colour FillTable gives the row's name.
        const std::vector<std::size_t> charted = window_.ChartedRows();
        for (std::size_t k = 0; k < charted.size(); ++k) {
            // The member pointer of the chosen quantity picks which result series becomes the
            // line.
            const TComparisonRow& row = window_.Rows()[charted[k]];
            lines.push_back(
                {SeriesValues(row.Results.*entry.Member), LineColours[k], QString::fromStdString(row.Name)});
            // A line equal to one before it is drawn over that one: its legend names both.
            for (std::size_t j = 0; j < k; ++j)
                if (std::ranges::equal(lines[j].Values, lines[k].Values)) {
                    // For example, with rows A and B giving the same series, B's legend reads "B
                    // (= A)". Only the first earlier match is named.
                    lines[k].Name += QStringLiteral(" (= ") + lines[j].Name + QLatin1Char(')');
                    break;
                }
        }
        const TModelWorkspace period = window_.Period();
        DrawMultiChart(QString::fromUtf8(entry.Title), TChartBox{canvas, width(), height(), width(), height()},
                       TChartSettings{period.StartMonth, period.StartYear, true}, lines);
    }

private:
    const TComparisonWindow& window_;
    const QComboBox& quantity_;
};

// One chart of the uncertainty analysis, drawn through the chart canvas, with
// the tool tip of the point or bar under the mouse.
class TCeaChartView final : public QWidget {
public:
    using TDraw = std::function<void(const TChartBox&)>;
    using TTip = std::function<std::optional<QString>(TChartCanvas&, int width, int height, int x, int y)>;

    // The draw and tip functions hold the chart data; the view only hands them its size, the
    // canvas and, for the tip, the mouse position.
    TCeaChartView(const char* name, TDraw draw, TTip tip, QWidget* parent)
        : QWidget(parent), draw_(std::move(draw)), tip_(std::move(tip))
    {
        setObjectName(QLatin1String(name));
        setMinimumSize(320, 240);
        setMouseTracking(true);
    }
    // The tool tip at (x, y), as the view shows it.
    std::optional<QString> TipAt(int x, int y) const
    {
        // A 1×1 image is enough to get a painter whose canvas can measure text, so the tip
        // function lays the chart out at the view's size and finds the point under (x, y) without
        // repainting the widget.
        QImage scratch(1, 1, QImage::Format_RGB32);
        QPainter painter(&scratch);
        TQPainterCanvas canvas(painter);
        return tip_(canvas, width(), height(), x, y);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        TQPainterCanvas canvas(painter);
        draw_(TChartBox{canvas, width(), height(), width(), height()});
    }
    // Only tool tip events are handled here. Returning true with no tip hides any tip left over
    // from a point the mouse has moved off.
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QWidget::event(event);
        auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<QString> tip = TipAt(help->pos().x(), help->pos().y()))
            QToolTip::showText(help->globalPos(), *tip, this);
        else
            QToolTip::hideText();
        return true;
    }

private:
    TDraw draw_;
    TTip tip_;
};

// The item index is the month number minus one, as SetPeriodBoxes and Period() expect.
QComboBox* MonthBox(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const char* month : MonthNames)
        box->addItem(QString::fromLatin1(month));
    return box;
}

QSpinBox* YearBox(QWidget* parent, const char* name)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(MinPeriodYear, MaxPeriodYear);
    return box;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A number as copied: the shortest exact form with the locale's separator.
QString CopiedNumber(double value) { return ParameterBoxText(value); }

} // namespace

// The chart, the table and every box exist once BuildWindow returns, so the period can be set and
// the scenarios computed in the constructor.
TComparisonWindow::TComparisonWindow(TMainForm& mainForm, const TModelWorkspace& sharedWorkspace, QWidget* parent)
    : QWidget(parent, Qt::Window),
      mainForm_(mainForm),
      shared_(sharedWorkspace),
      scratch_(std::make_unique<TModelWorkspace>())
{
    setObjectName(QStringLiteral("ComparisonForm"));
    AddCloseKeys(*this);
    setWindowTitle(QString::fromUtf8("Сравнение сценариев"));
    setAcceptDrops(true);
    BuildWindow();
    resize(960, 720);

    // The active scenario window's period, else the one a new window gets.
    QString problem;
    // Taken from the active window before anything else; a window whose boxes do not read leaves
    // this empty and the default period is used.
    std::optional<TScenarioDoc> current;
    if (TMDIChild* document = mainForm_.ActiveDocument())
        current = DocumentScenario(*document, problem);
    // Created before the definitions are taken, so the uncertainty job always has a runner.
    jobs_ = new TJobRunner(*this);
    TakeDefinitionsOf(mainForm_.ActiveDocument());
    if (current) {
        // SetPeriodBoxes raises filling_, so the box signals do not start a computation;
        // ReadScenarios then computes once for the period shown.
        SetPeriodBoxes(*current->StartMonth, *current->StartYear, current->EndMonth, current->EndYear);
    } else {
        std::int32_t month = 0, year = 0;
        // Without a scenario window: from the default forecast start to December ten years later,
        // e.g. a start in 2030 ends in December 2040.
        DefaultForecastStart(Dates().Today(), month, year);
        SetPeriodBoxes(month, year, 12, year + 10);
    }
    ReadScenarios();
}

TComparisonWindow::~TComparisonWindow() = default;

void TComparisonWindow::BuildWindow()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    top->addWidget(new QLabel(QString::fromUtf8("Период с"), this));
    startMonth_ = MonthBox(this, "StartMonthBox");
    startYear_ = YearBox(this, "StartYearBox");
    top->addWidget(startMonth_);
    top->addWidget(startYear_);
    top->addWidget(new QLabel(QString::fromUtf8("по"), this));
    endMonth_ = MonthBox(this, "EndMonthBox");
    endYear_ = YearBox(this, "EndYearBox");
    top->addWidget(endMonth_);
    top->addWidget(endYear_);
    top->addSpacing(16);
    top->addWidget(new QLabel(QString::fromUtf8("Сравнивать с"), this));
    reference_ = new QComboBox(this);
    reference_->setObjectName(QStringLiteral("ReferenceBox"));
    top->addWidget(reference_, 1);
    for (QComboBox* box : {startMonth_, endMonth_})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { Recompute(); });
    for (QSpinBox* box : {startYear_, endYear_})
        connect(box, &QSpinBox::valueChanged, this, [this] { Recompute(); });
    // A new reference only changes the differences and the cost-effectiveness columns, so the
    // table is refilled without running the model again.
    connect(reference_, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_)
            FillTable();
    });

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusLabel"));
    layout->addWidget(status_);

    table_ = new QTableWidget(0, ColumnCount, this);
    table_->setObjectName(QStringLiteral("SummaryTable"));
    QStringList headers{QString::fromUtf8("Сценарий")};
    for (const TSummaryColumnInfo& column : SummaryColumns) {
        const TShownUnit* shown = ShownUnitOf(column.Column);
        headers << QString::fromUtf8(column.Caption) + QStringLiteral("\n(") +
                       QString::fromUtf8(shown ? shown->UnitRu : column.UnitRu) + QLatin1Char(')');
    }
    for (const TCeaColumnInfo& column : CeaColumns)
        headers << (*column.UnitRu ? QString::fromUtf8(column.Caption) + QStringLiteral("\n(") +
                                         QString::fromUtf8(column.UnitRu) + QLatin1Char(')')
                                   : QString::fromUtf8(column.Caption));
    headers << QString::fromUtf8("Ошибка");
    table_->setHorizontalHeaderLabels(headers);
    // The header shows a caption over its unit; the whole on one line in its tool tip.
    for (int c = 0; c < headers.size(); ++c)
        table_->horizontalHeaderItem(c)->setToolTip(QString(headers[c]).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setSortingEnabled(true);
    table_->horizontalHeader()->setDefaultSectionSize(110);
    // Each column as wide as its caption and unit (at least the default), so that no header is cut.
    for (int c = 0; c < headers.size(); ++c)
        table_->setColumnWidth(c, std::max(110, table_->horizontalHeader()->sectionSizeHint(c)));
    table_->setColumnWidth(NameColumn, 200);
    auto* middle = new QHBoxLayout;
    layout->addLayout(middle, 1);
    middle->addWidget(table_, 3);
    ceaCharts_ = new QTabWidget(this);
    ceaCharts_->setObjectName(QStringLiteral("CeaCharts"));
    ceaCharts_->hide();
    middle->addWidget(ceaCharts_, 2);
    // WidgetWithChildrenShortcut makes the copy key work only while the table or one of its
    // children has focus.
    auto* copy = new QShortcut(QKeySequence::Copy, table_, this, &TComparisonWindow::CopySelection,
                               Qt::WidgetWithChildrenShortcut);
    copy->setObjectName(QStringLiteral("CopyShortcut"));
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Checks set by FillTable, or taken back here, raise filling_ and do not reach the chart.
        // Changes in the value columns are ignored as well.
        if (filling_ || item->column() != NameColumn)
            return;
        if (item->checkState() == Qt::Checked && CheckedRowCount() > LineColours.size()) {
            // The chart has a colour for eight lines: the ninth tick is taken back, and the user told.
            filling_ = true;
            item->setCheckState(Qt::Unchecked);
            filling_ = false;
            TellChartIsFull();
            return;
        }
        chart_->update();
    });

    auto* chartBar = new QHBoxLayout;
    layout->addLayout(chartBar);
    chartBar->addWidget(new QLabel(QString::fromUtf8("Показатель на диаграмме"), this));
    quantity_ = new QComboBox(this);
    quantity_->setObjectName(QStringLiteral("QuantityBox"));
    for (const TChartQuantity& entry : ChartQuantities)
        quantity_->addItem(QString::fromUtf8(entry.Title));
    chartBar->addWidget(quantity_, 1);
    chart_ = new TComparisonChart(*this, *quantity_, this);
    layout->addWidget(chart_, 1);
    // The quantity only changes what the chart draws, so a repaint is enough.
    connect(quantity_, &QComboBox::currentIndexChanged, chart_, qOverload<>(&QWidget::update));

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    QPushButton* add = Button(this, "AddFileButton", "Добавить файл...");
    QPushButton* csv = Button(this, "ExportCsvButton", "Экспорт CSV...");
    QPushButton* xlsx = Button(this, "ExportXlsxButton", "Экспорт Excel...");
    QPushButton* economics = Button(this, "HealthEconomicsButton", "Затраты и эффективность...");
    QPushButton* uncertainty = Button(this, "CeaUncertaintyButton", "Анализ неопределенности");
    QPushButton* chart = Button(this, "ExportCeaChartButton", "Экспорт диаграммы...");
    runs_ = new QSpinBox(this);
    runs_->setObjectName(QStringLiteral("CeaRunsBox"));
    runs_->setRange(10, static_cast<int>(MaxCeaRuns));
    runs_->setValue(500);
    runs_->setSuffix(QString::fromUtf8(" выборок"));
    buttons->addWidget(add);
    buttons->addWidget(economics);
    buttons->addWidget(runs_);
    buttons->addWidget(uncertainty);
    buttons->addWidget(chart);
    connect(economics, &QPushButton::clicked, this, &TComparisonWindow::HealthEconomicsClick);
    connect(uncertainty, &QPushButton::clicked, this, &TComparisonWindow::UncertaintyClick);
    connect(chart, &QPushButton::clicked, this, &TComparisonWindow::ExportChartClick);
    buttons->addStretch(1);
    buttons->addWidget(csv);
    buttons->addWidget(xlsx);
    connect(add, &QPushButton::clicked, this, &TComparisonWindow::AddFileClick);
    connect(csv, &QPushButton::clicked, this, &TComparisonWindow::ExportCsvClick);
    connect(xlsx, &QPushButton::clicked, this, &TComparisonWindow::ExportXlsxClick);
}

void TComparisonWindow::SetPeriodBoxes(std::int32_t startMonth, std::int32_t startYear, std::int32_t endMonth,
                                       std::int32_t endYear)
{
    // Raising filling_ keeps each of the four box signals from calling Recompute on a half-set
    // period.
    filling_ = true;
    startMonth_->setCurrentIndex(startMonth - 1);
    startYear_->setValue(startYear);
    endMonth_->setCurrentIndex(endMonth - 1);
    endYear_->setValue(endYear);
    filling_ = false;
}

// Month numbers run from 1; the month count is derived from the four boxes, so it is out of range
// whenever the end comes too soon after the start or too long after it.
TModelWorkspace TComparisonWindow::Period() const
{
    TModelWorkspace period;
    period.StartMonth = startMonth_->currentIndex() + 1;
    period.StartYear = startYear_->value();
    period.EndMonth = endMonth_->currentIndex() + 1;
    period.EndYear = endYear_->value();
    period.MonthCount = ComputeMonthCount(period);
    return period;
}

void TComparisonWindow::ReadScenarios()
{
    // Rebuilt on each call, so windows that were closed drop out and windows opened since come in;
    // files_ is kept, so added files stay.
    scenarios_.clear();
    for (TPreset preset : {TPreset::Baseline, TPreset::Optimistic, TPreset::Pessimistic})
        scenarios_.push_back({QString::fromUtf8(PresetCaption(preset)), PresetParams(preset)});
    for (TMDIChild* document : mainForm_.Documents()) {
        QString problem;
        // A window whose boxes do not all hold numbers has no scenario to compare.
        if (const std::optional<TScenarioDoc> scenario = DocumentScenario(*document, problem))
            scenarios_.push_back({QFileInfo(document->windowTitle()).fileName(), scenario->Params});
    }
    Recompute();
}

// Loads the file with today's date and appends it as the last row; a file that cannot be read
// shows its error and adds nothing.
bool TComparisonWindow::AddScenarioFile(const QString& fileName)
{
    QString message;
    const std::optional<TScenarioDoc> scenario =
        LoadScenarioFile(QFileInfo(fileName).absoluteFilePath(), Dates().Today(), message);
    if (!scenario) {
        Messages().ShowMessage(this, ProgramCaption(), message, TMessageSeam::TKind::Error);
        return false;
    }
    if (!message.isEmpty()) // values outside their domains: compared as they are
        Messages().ShowMessage(this, ProgramCaption(), message, TMessageSeam::TKind::Warning);
    // The scenario's own name, else the file name without its suffix, e.g. "plan.v2" for
    // "plan.v2.xml".
    const QString name =
        scenario->Name.empty() ? QFileInfo(fileName).completeBaseName() : QString::fromStdString(scenario->Name);
    files_.push_back({name, scenario->Params});
    // Rows are built scenarios first, then files, so the last file's row index is the sum of both
    // counts minus one. With three presets, two windows and a first file, this is row 5.
    tickRow_ = scenarios_.size() + files_.size() - 1; // the file's row, shown on the chart
    Recompute();
    // FillTable clears tickRow_ when it ticks the row; if it is still set, no tick was made and
    // the user gets the message that the chart is full.
    if (tickRow_) {
        tickRow_.reset();
        TellChartIsFull();
    }
    return true;
}

// Counts the ticks in the table as it stands, including one just made by the user; ChartedRows, by
// contrast, skips rows that did not run.
std::size_t TComparisonWindow::CheckedRowCount() const
{
    std::size_t count = 0;
    for (int r = 0; r < table_->rowCount(); ++r)
        if (const QTableWidgetItem* item = table_->item(r, NameColumn); item && item->checkState() == Qt::Checked)
            ++count;
    return count;
}

void TComparisonWindow::TellChartIsFull()
{
    Messages().ShowMessage(this, ProgramCaption(),
                           QString::fromUtf8("На диаграмме не больше %1 сценариев: снимите отметку с одного из них, "
                                             "чтобы показать другой.")
                               .arg(LineColours.size()),
                           TMessageSeam::TKind::Information);
}

void TComparisonWindow::Recompute()
{
    // Returns at once while boxes are being set, so a period set in several steps is computed
    // once.
    if (filling_)
        return;
    const TModelWorkspace period = Period();
    // The status text replaces the month count, and rows_ and the table keep the last good
    // computation.
    if (period.MonthCount < MinMonthCount || period.MonthCount > MaxMonthCount) {
        status_->setText(QStringLiteral("!!!Forecasting period is from 2 months to 50 years!!!"));
        return;
    }
    status_->setText(QString::fromUtf8("Месяцев в периоде: %1").arg(period.MonthCount));
    // The scratch workspace is reused: its period and constants are set here on each call, and the
    // drug user data come from the shared workspace.
    TModelWorkspace& ws = *scratch_;
    ws.StartMonth = period.StartMonth;
    ws.StartYear = period.StartYear;
    ws.EndMonth = period.EndMonth;
    ws.EndYear = period.EndYear;
    ws.MonthCount = period.MonthCount;
    ws.Constants = ModelConstants();
    ws.DrugUsersData = shared_.DrugUsersData;
    ws.NonDrugUsersData = shared_.NonDrugUsersData;

    std::vector<TComparisonRow> rows;
    // The order scenarios, then files, fixes each row's index, which tickRow_ and RowIndexRole
    // rely on.
    for (const std::vector<TSource>* sources : {&scenarios_, &files_})
        for (const TSource& source : *sources) {
            TComparisonRow row;
            row.Name = source.Name.toStdString();
            row.Params = source.Params;
            rows.push_back(std::move(row));
        }
    RunComparison(ws, rows);
    rows_ = std::move(rows);
    // The draws belong to the rows they were made of.
    decision_.reset();
    psa_.reset();
    ShowDecision();
    UpdateReferenceBox();
    FillTable();
}

void TComparisonWindow::UpdateReferenceBox()
{
    // The reference is kept by its position in the box; if the rows have become too few for it,
    // the box falls back to "(нет)", no reference.
    const int kept = reference_->currentIndex();
    filling_ = true;
    reference_->clear();
    reference_->addItem(QString::fromUtf8("(нет)"));
    for (const TComparisonRow& row : rows_)
        reference_->addItem(QString::fromStdString(row.Name));
    reference_->setCurrentIndex(kept >= 0 && kept < reference_->count() ? kept : 0);
    filling_ = false;
}

std::optional<std::size_t> TComparisonWindow::Reference() const
{
    // Box item 0 is "(нет)", so item k is row k-1; a row that did not run cannot be the reference.
    const int index = reference_->currentIndex() - 1;
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size() || !rows_[static_cast<std::size_t>(index)].Ok())
        return std::nullopt;
    return static_cast<std::size_t>(index);
}

void TComparisonWindow::FillTable()
{
    // The checks of the chart survive a new computation, by row.
    std::set<std::size_t> checked;
    // On the first fill there are no checks to carry over; the first rows, one per line colour,
    // are ticked instead.
    const bool first = table_->rowCount() == 0;
    for (int r = 0; r < table_->rowCount(); ++r)
        if (QTableWidgetItem* item = table_->item(r, NameColumn); item && item->checkState() == Qt::Checked)
            checked.insert(item->data(RowIndexRole).toULongLong());
    // A file just added is ticked while the chart has a colour left.
    if (tickRow_ && !first && checked.size() < LineColours.size()) {
        checked.insert(*tickRow_);
        tickRow_.reset();
    }
    filling_ = true;
    // Sorting is turned off during the fill, so each setItem lands in the row it is given; then
    // the user's sort column and order are applied again.
    const int sortColumn = table_->horizontalHeader()->sortIndicatorSection();
    const Qt::SortOrder sortOrder = table_->horizontalHeader()->sortIndicatorOrder();
    table_->setSortingEnabled(false);
    table_->setRowCount(static_cast<int>(rows_.size()));
    const std::optional<std::size_t> reference = Reference();
    const TScenarioSummary* referenceSummary = reference ? &rows_[*reference].Summary : nullptr;
    // Made again on each fill, since it depends on the reference, the period's month count and the
    // health economics settings.
    cea_ = ComparisonCea(rows_, reference, Period().MonthCount, economics_);
    const QLocale locale;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const TComparisonRow& row = rows_[i];
        const int r = static_cast<int>(i);
        auto* name = new QTableWidgetItem(QString::fromStdString(row.Name));
        name->setData(RowIndexRole, static_cast<qulonglong>(i));
        name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
        name->setCheckState((first ? i < LineColours.size() : checked.count(i) > 0) ? Qt::Checked : Qt::Unchecked);
        if (reference && *reference == i) {
            // The row the others are compared with.
            QFont bold = name->font();
            bold.setBold(true);
            name->setFont(bold);
            name->setToolTip(QString::fromUtf8("Базовый сценарий: разности и затраты на эффект считаются от него"));
        }
        table_->setItem(r, NameColumn, name);
        for (std::size_t c = 0; c < SummaryColumns.size(); ++c) {
            auto* cell = new TNumberItem;
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // A row that did not run leaves every value cell empty, and such cells sort first.
            const std::optional<double> value =
                row.Ok() ? SummaryValue(SummaryColumns[c].Column, row.Summary, referenceSummary) : std::nullopt;
            if (value) {
                cell->setData(ValueRole, *value);
                const TShownUnit* shown = ShownUnitOf(SummaryColumns[c].Column);
                cell->setText(shown ? locale.toString(*value * shown->Factor, 'f', shown->Decimals)
                                    : locale.toString(*value, 'f', ShownDecimals(SummaryColumns[c].Unit)));
            }
            table_->setItem(r, FirstValueColumn + static_cast<int>(c), cell);
        }
        for (std::size_t c = 0; c < CeaColumns.size(); ++c) {
            const int column = FirstCeaColumn + static_cast<int>(c);
            const TCeaColumn shown = CeaColumns[c].Column;
            // Text columns have plain items, with no value to sort or copy.
            if (CeaTextColumn(shown)) {
                table_->setItem(r, column,
                                new QTableWidgetItem(row.Ok() ? QString::fromStdString(CeaText(shown, cea_, i, true))
                                                              : QString()));
                continue;
            }
            auto* cell = new TNumberItem;
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            const std::optional<double> value = row.Ok() ? CeaValue(shown, cea_, i) : std::nullopt;
            if (value) {
                cell->setData(ValueRole, *value);
                cell->setText(locale.toString(*value, 'f', ShownDecimals(CeaColumns[c].Unit)));
            }
            // A dominant row's ICER is a negative number that means nothing:
            // the cell says why (the exact value still sorts and copies).
            if (const std::optional<std::string> words = row.Ok() ? CeaIcerWords(shown, cea_, i, true) : std::nullopt)
                cell->setText(QString::fromStdString(*words));
            table_->setItem(r, column, cell);
        }
        table_->setItem(r, ErrorColumn, new QTableWidgetItem(QString::fromStdString(row.Error)));
    }
    // The columns relative to the reference mean nothing without one, so they are hidden; copying
    // skips hidden columns as well.
    for (std::size_t c = SummaryColumnCount; c < SummaryColumns.size(); ++c)
        table_->setColumnHidden(FirstValueColumn + static_cast<int>(c), !reference);
    for (std::size_t c = CeaOwnColumnCount; c < CeaColumns.size(); ++c)
        table_->setColumnHidden(FirstCeaColumn + static_cast<int>(c), !reference);
    table_->setSortingEnabled(true);
    table_->sortByColumn(sortColumn, sortOrder);
    // filling_ is cleared before the colours are set, so the chart's update below comes after a
    // fill that is complete.
    filling_ = false;
    // The name shows its line's colour.
    const std::vector<std::size_t> charted = ChartedRows();
    for (int r = 0; r < table_->rowCount(); ++r) {
        QTableWidgetItem* item = table_->item(r, NameColumn);
        // The colour is the row's position among the charted rows, as in the chart's paint, so a
        // row past the colour limit or one that failed keeps the text colour.
        const auto at = std::find(charted.begin(), charted.end(), item->data(RowIndexRole).toULongLong());
        item->setForeground(at == charted.end() ? palette().text().color()
                                                : QColor(LineColours[static_cast<std::size_t>(at - charted.begin())]));
    }
    chart_->update();
}

std::vector<std::size_t> TComparisonWindow::ChartedRows() const
{
    std::vector<std::size_t> charted;
    for (int r = 0; r < table_->rowCount(); ++r) {
        const QTableWidgetItem* item = table_->item(r, NameColumn);
        if (!item || item->checkState() != Qt::Checked)
            continue;
        // Rows that failed have no series to draw and are left out, so colours go to the ticked
        // rows that ran.
        const auto index = static_cast<std::size_t>(item->data(RowIndexRole).toULongLong());
        if (index < rows_.size() && rows_[index].Ok())
            charted.push_back(index);
    }
    // Sorted by row index, so colours follow rows_ order whatever the table's sort; beyond the
    // colour count the later rows are dropped.
    std::sort(charted.begin(), charted.end());
    if (charted.size() > LineColours.size())
        charted.resize(LineColours.size());
    return charted;
}

QString TComparisonWindow::SelectionText() const
{
    // The rows and visible columns of every range make one grid; e.g. selecting one cell in row 2,
    // column 3 and one in row 5, column 7 gives two lines of two cells, with blanks where a cell
    // is not selected.
    std::set<int> rows, columns;
    for (const QTableWidgetSelectionRange& range : table_->selectedRanges())
        for (int r = range.topRow(); r <= range.bottomRow(); ++r)
            for (int c = range.leftColumn(); c <= range.rightColumn(); ++c)
                if (!table_->isColumnHidden(c)) {
                    rows.insert(r);
                    columns.insert(c);
                }
    QStringList lines;
    for (int r : rows) {
        QStringList cells;
        for (int c : columns) {
            const QTableWidgetItem* item = table_->item(r, c);
            if (!item || !item->isSelected()) {
                cells << QString();
                continue;
            }
            const QVariant value = item->data(ValueRole);
            // Number cells in the value and cost-effectiveness columns copy their exact value, not
            // the rounded text; the name, text columns and error copy what they show.
            QString text = value.isValid() && c >= FirstValueColumn && c < ErrorColumn ? CopiedNumber(value.toDouble())
                                                                                       : item->text();
            // Tabs and line breaks inside a cell would split it across fields or lines of the
            // pasted text, so they become spaces.
            text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            cells << text;
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    // Each line ends with a line break, the last one too; an empty selection gives empty text,
    // which CopySelection does not put on the clipboard.
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TComparisonWindow::CopySelection()
{
    const QString text = SelectionText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TComparisonWindow::AddFileClick()
{
    TFileDialogSeam::TRequest request;
    request.Title = QString::fromUtf8("Добавить сценарий");
    request.Filter = ScenarioDocFilter();
    const QString chosen = FileDialogs().OpenFileName(this, request);
    if (!chosen.isEmpty())
        AddScenarioFile(chosen);
}

// False when the user cancels the file dialog; otherwise the result of writing the export.
bool TComparisonWindow::SaveBytes(const QString& title, const QString& filter, const QString& suffix,
                                  const QByteArray& bytes)
{
    TFileDialogSeam::TRequest request;
    request.Title = title;
    request.Filter = filter;
    request.DefaultSuffix = suffix;
    const QString chosen = AskSaveFileName(this, request);
    if (chosen.isEmpty())
        return false;
    return WriteExport(this, QFileInfo(chosen).absoluteFilePath(), bytes);
}

void TComparisonWindow::ExportCsvClick()
{
    // With a reference, the CSV also holds the cost-effectiveness table.
    const QByteArray plain =
        QByteArray::fromStdString(Reference() ? SummaryCsv(rows_, Reference(), cea_) : SummaryCsv(rows_, Reference()));
    const TCsvTarget target = AskSaveCsv(this, QString::fromUtf8("Экспорт CSV"), QString());
    if (!target.FileName.isEmpty())
        WriteExport(this, target.FileName, CsvBytes(target, plain));
}

void TComparisonWindow::ExportXlsxClick()
{
    const TModelWorkspace period = Period();
    std::string bytes, error;
    // The workbook gets the cost-effectiveness table only with a reference, and the draws only
    // once an uncertainty analysis has run.
    const TWorkbookCea cea{Reference() ? &cea_ : nullptr, psa_ ? &*psa_ : nullptr};
    if (!ComparisonWorkbook(rows_, Reference(), TResultsPeriod{period.StartMonth, period.StartYear, period.MonthCount},
                            bytes, error, nullptr, cea)) {
        Messages().ShowMessage(this, ProgramCaption(),
                               QStringLiteral("The workbook cannot be made: %1").arg(QString::fromStdString(error)),
                               TMessageSeam::TKind::Error);
        return;
    }
    SaveBytes(QString::fromUtf8("Экспорт Excel"), QStringLiteral("Excel workbooks (*.xlsx)"), QStringLiteral("xlsx"),
              QByteArray::fromStdString(bytes));
}

// New settings change the costs and effects, so old draws are dropped and the table is filled
// again without running the model.
void TComparisonWindow::SetHealthEconomics(const THealthEconomicsSettings& settings)
{
    economics_ = settings;
    decision_.reset();
    psa_.reset();
    ShowDecision();
    FillTable();
}

// With no window the previous definitions and their window are kept.
void TComparisonWindow::TakeDefinitionsOf(TMDIChild* document)
{
    if (!document)
        return;
    economicsOf_ = document;
    economics_ = document->HealthEconomics();
}

TMDIChild* TComparisonWindow::DefinitionsWindow() const
{
    // If the window the definitions came from has been closed, the QPointer is null and the active
    // window is used.
    return economicsOf_ ? economicsOf_.data() : mainForm_.ActiveDocument();
}

void TComparisonWindow::HealthEconomicsClick()
{
    THealthEconomicsDialog dialog(economics_, this);
    // The modal loop can close this window; the QPointer tells whether it still exists before it
    // is touched.
    const QPointer<TComparisonWindow> self(this);
    Modals().RunModal(dialog);
    if (!self || dialog.result() != QDialog::Accepted)
        return;
    // Kept with the scenario window they came from, which saves them in its scenario file.
    if (TMDIChild* document = DefinitionsWindow())
        document->SetHealthEconomics(dialog.Settings());
    SetHealthEconomics(dialog.Settings());
}

namespace {

// Everything the job reads, held by value, so the background work uses its own copy of the
// workspace and the scenarios.
struct TPairedInput {
    TModelWorkspace Workspace;
    std::vector<TScenarioParams> Scenarios;
    TPairedSettings Settings;
    std::size_t Reference = 0;
};

struct TPairedOutput {
    TPsaDraws Psa;
    TDecisionAnalysis Decision;
    std::uint64_t Failed = 0;
    std::string FirstFailure;
};

} // namespace

void TComparisonWindow::UncertaintyClick()
{
    // The analysis compares every row with the reference, and every row must have run, so both are
    // checked before the job starts.
    const std::optional<std::size_t> reference = Reference();
    if (!reference) {
        Tell(this,
             QString::fromUtf8("Выберите базовый сценарий в поле «Сравнивать с»: анализ сравнивает сценарии с ним."),
             TMessageSeam::TKind::Information);
        return;
    }
    for (const TComparisonRow& row : rows_)
        if (!row.Ok()) {
            Tell(this,
                 QStringLiteral("The scenario \"%1\" did not run: %2")
                     .arg(QString::fromStdString(row.Name), QString::fromStdString(row.Error)),
                 TMessageSeam::TKind::Warning);
            return;
        }
    // A copy of the scratch workspace as the last Recompute left it, with the reference index of
    // rows_, whose order matches the scenario list built next.
    TPairedInput input{*scratch_, {}, {}, *reference};
    for (const TComparisonRow& row : rows_)
        input.Scenarios.push_back(row.Params);
    std::vector<TParamRange> ranges;
    if (TMDIChild* document = DefinitionsWindow())
        ranges = document->UncertaintyRanges();
    // Without ranges of the window's own: ± 10 % around the reference row,
    // and the status line says what that clipped or left fixed.
    std::string rangeNote;
    if (ranges.empty()) {
        // For example, a parameter of 2.0 in the reference row gets the range 1.8 to 2.2.
        const TPercentFill fill = FillAroundParams(rows_[*reference].Params, 10);
        ranges = fill.Ranges;
        rangeNote = PercentFillMessage(fill);
    }
    input.Settings.Sampling = TSamplingPlan{ranges, static_cast<std::uint64_t>(runs_->value())};
    input.Settings.Economics = economics_;
    // The names are taken now, so the charts label the rows the draws were made from.
    std::vector<QString> names;
    for (const TComparisonRow& row : rows_)
        names.push_back(QString::fromStdString(row.Name));
    const QPointer<TComparisonWindow> self(this);
    jobs_->Start(
        QString::fromUtf8("Анализ неопределенности сравнения..."), std::move(input),
        [](const TPairedInput& in, const TParallelControl& control) {
            // Runs on the job's thread: the job's parallel control is put into a copy of the
            // settings, then the draws are completed and analysed against the reference.
            TPairedSettings settings = in.Settings;
            settings.Parallel = control;
            const TPairedDraws draws = RunPairedEnsemble(in.Workspace, in.Scenarios, settings);
            TPairedOutput out;
            out.Psa = CompletedDraws(draws);
            out.Decision = AnalyseDecision(out.Psa, in.Reference, in.Settings.Economics);
            out.Failed = draws.Failed;
            // Only the first failed draw is described, by its run number and message; the rest
            // count in Failed.
            if (draws.FirstFailure)
                out.FirstFailure =
                    "draw " + std::to_string(draws.FirstFailure->Run) + ": " + draws.FirstFailure->Message;
            return out;
        },
        [self, names, rangeNote](TJobEnd<TPairedOutput> end) {
            // Nothing is shown when the window has closed or the user cancelled.
            if (!self || end.Cancelled)
                return;
            if (!end.Failure.isEmpty()) {
                Tell(self, end.Failure, TMessageSeam::TKind::Warning);
                return;
            }
            // With no draw left there is nothing to analyse; the message names the first failure.
            if (end.Result->Psa.Draws.empty()) {
                Tell(self,
                     QStringLiteral("Every draw failed; the first, %1")
                         .arg(QString::fromStdString(end.Result->FirstFailure)),
                     TMessageSeam::TKind::Warning);
                return;
            }
            self->psa_ = std::move(end.Result->Psa);
            self->decision_ = std::move(end.Result->Decision);
            self->decisionNames_ = names;
            self->ShowDecision();
            if (!rangeNote.empty())
                self->status_->setText(self->status_->text() + QLatin1Char('\n') + QString::fromStdString(rangeNote));
        });
}

void TComparisonWindow::ShowDecision()
{
    // Each old page is taken off its tab and then deleted, so every chart is built anew from the
    // current decision.
    while (ceaCharts_->count() > 0) {
        QWidget* page = ceaCharts_->widget(0);
        ceaCharts_->removeTab(0);
        delete page;
    }
    ceaCharts_->setVisible(decision_.has_value());
    if (!decision_)
        return;
    const auto xy = [this](const char* name, const QString& caption, TXyChart chart) {
        // The chart is shared by the draw and tip functions, so both see the same data for as long
        // as the view exists.
        auto shared = std::make_shared<const TXyChart>(std::move(chart));
        auto* view = new TCeaChartView(
            name, [shared](const TChartBox& box) { DrawXyChart(box, *shared); },
            [shared](TChartCanvas& c, int w, int h, int x, int y) {
                return XyToolTip(MeasureXyChart(c, w, h, *shared), *shared, x, y);
            },
            ceaCharts_);
        ceaCharts_->addTab(view, caption);
    };
    xy("CePlaneChart", QString::fromUtf8("Плоскость CE"), CostEffectivenessPlane(*decision_, decisionNames_));
    xy("AcceptabilityChart", QString::fromUtf8("Приемлемость"), AcceptabilityChart(*decision_, decisionNames_));
    xy("EvpiChart", QStringLiteral("EVPI"), EvpiChart(*decision_));
    auto bars = std::make_shared<const TBarChart>(EvppiChart(*decision_));
    // The EVPPI tab is a bar chart: its tip comes from the bar under the mouse, and there is none
    // between bars.
    ceaCharts_->addTab(new TCeaChartView(
                           "EvppiChart", [bars](const TChartBox& box) { DrawBarChart(box, *bars); },
                           [bars](TChartCanvas& c, int w, int h, int x, int y) -> std::optional<QString> {
                               const std::optional<std::size_t> bar =
                                   BarAt(MeasureBarChart(c, w, h, *bars), *bars, x, y);
                               return bar ? std::optional<QString>(BarToolTip(*bars, *bar)) : std::nullopt;
                           },
                           ceaCharts_),
                       QStringLiteral("EVPPI"));
}

void TComparisonWindow::ExportChartClick()
{
    QWidget* view = ceaCharts_->currentWidget();
    // Nothing is exported before an analysis or when there is no tab.
    if (!decision_ || !view) {
        Tell(this, QString::fromUtf8("Сначала проведите анализ неопределенности."), TMessageSeam::TKind::Information);
        return;
    }
    // The suggested file name is the chart's object name, e.g. "EvpiChart.png" for the EVPI tab.
    const QString fileName = AskSaveFile(this, QStringLiteral("Export the chart"), ChartsFilter, QStringLiteral("png"),
                                         view->objectName() + QStringLiteral(".png"));
    if (fileName.isEmpty())
        return;
    WriteWidgetExport(this, fileName, *view, ceaCharts_->tabText(ceaCharts_->currentIndex()),
                      QStringLiteral("the chart"));
}

void TComparisonWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // The drag is accepted as soon as one of its URLs is a local file; other URLs are ignored.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
}

void TComparisonWindow::dropEvent(QDropEvent* event)
{
    // Each local file is added in turn; a file that cannot be read shows its own error and the
    // others still load.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            AddScenarioFile(url.toLocalFile());
    event->acceptProposedAction();
}

// ---- The main window's command ----

std::optional<TReportCea> ComparisonReportCea(TMainForm& form, const TModelWorkspace& periodOf)
{
    // Finds the comparison window the main window owns, by its object name; without it, or without
    // a reference, the report gets no cost-effectiveness part.
    const auto* window =
        form.findChild<TComparisonWindow*>(QStringLiteral("ComparisonForm"), Qt::FindDirectChildrenOnly);
    if (!window || !window->Reference())
        return std::nullopt;
    TReportCea cea;
    for (const TComparisonRow& row : window->Rows())
        cea.Names.push_back(QString::fromStdString(row.Name));
    cea.Settings = window->HealthEconomics();
    cea.Table = window->Cea();
    cea.Decision = window->Decision();
    const TModelWorkspace period = window->Period();
    // The period is set only when it differs from the one given, so the report names the
    // comparison's own period just when it is another.
    if (period.StartMonth != periodOf.StartMonth || period.StartYear != periodOf.StartYear ||
        period.EndMonth != periodOf.EndMonth || period.EndYear != periodOf.EndYear)
        cea.Period = {period.StartMonth, period.StartYear, period.EndMonth, period.EndYear};
    return cea;
}

void ShowComparison(TMainForm& form)
{
    // The palette form provides the shared workspace, so without it no window is opened.
    if (!form.PaletteForm())
        return;
    auto* window = form.findChild<TComparisonWindow*>(QStringLiteral("ComparisonForm"), Qt::FindDirectChildrenOnly);
    // An open comparison window is reused: it takes the active window's definitions and rereads
    // the scenarios, while files added earlier stay.
    if (window) {
        window->TakeDefinitionsOf(form.ActiveDocument());
        window->ReadScenarios();
    } else {
        window = new TComparisonWindow(form, form.PaletteForm()->Workspace(), &form);
    }
    // Raised above any stay-on-top windows before it is shown, so the comparison is not hidden
    // behind them.
    OpenAboveStayOnTopWindows(*window);
    window->show();
    window->raise();
    window->activateWindow();
}
