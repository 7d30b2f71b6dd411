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
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "app/exportcommands.h"
#include "app/mainform.h"
#include "app/mdichild.h"
#include "app/paramentry.h"
#include "app/scenariocommands.h"
#include "app/windowkeys.h"
#include "platform/atomicfile.h"
#include "charts/catalogue.h"
#include "charts/chartdraw.h"
#include "charts/palette.h"
#include "charts/qpaintercanvas.h"
#include "platform/caption.h"
#include "platform/seams.h"
#include "model/modelrun.h"
#include "model/presets.h"
#include "scenario/workbook.h"

namespace {

constexpr int NameColumn = 0;
constexpr int FirstValueColumn = 1;
constexpr int ColumnCount = 1 + static_cast<int>(SummaryColumnCount + ReferenceColumnCount) + 1;
constexpr int ErrorColumn = ColumnCount - 1;
constexpr int ValueRole = Qt::UserRole;        // the exact value of a number cell
constexpr int RowIndexRole = Qt::UserRole + 1; // the row of Rows() a table row shows

// Digits shown in the table by unit; the exact value is kept for sorting and copying.
int ShownDecimals(const char* unit)
{
    const QString u = QString::fromLatin1(unit);
    if (u == QLatin1String("people"))
        return 0;
    if (u == QLatin1String("% of GDP") || u == QLatin1String("GDP index months"))
        return 2;
    return 3;
}

// Sorts by the exact value; an empty cell comes before every number.
class TNumberItem final : public QTableWidgetItem {
public:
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
        const TChartQuantity& entry = ChartQuantities[static_cast<std::size_t>(std::max(0, quantity_.currentIndex()))];
        std::vector<TChartLine> lines;
        const std::vector<std::size_t> charted = window_.ChartedRows();
        for (std::size_t k = 0; k < charted.size(); ++k) {
            const TComparisonRow& row = window_.Rows()[charted[k]];
            lines.push_back(
                {SeriesValues(row.Results.*entry.Member), LineColours[k], QString::fromStdString(row.Name)});
        }
        const TModelWorkspace period = window_.Period();
        DrawMultiChart(QString::fromUtf8(entry.Title), TChartBox{canvas, width(), height(), width(), height()},
                       TChartSettings{period.StartMonth, period.StartYear, true}, lines);
    }

private:
    const TComparisonWindow& window_;
    const QComboBox& quantity_;
};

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
    box->setRange(1, 9999);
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

    // The current scenario window's period, else the one a new window gets.
    QString problem;
    std::optional<TScenarioDoc> current;
    if (TMDIChild* document = mainForm_.CurrentDocument())
        current = DocumentScenario(*document, problem);
    if (current) {
        SetPeriodBoxes(*current->StartMonth, *current->StartYear, current->EndMonth, current->EndYear);
    } else {
        std::int32_t month = 0, year = 0;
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
    for (const TSummaryColumnInfo& column : SummaryColumns)
        headers << QString::fromUtf8(column.Caption) + QStringLiteral("\n(") + QString::fromUtf8(column.UnitRu) +
                       QLatin1Char(')');
    headers << QString::fromUtf8("Ошибка");
    table_->setHorizontalHeaderLabels(headers);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setSortingEnabled(true);
    table_->horizontalHeader()->setDefaultSectionSize(110);
    table_->setColumnWidth(NameColumn, 200);
    layout->addWidget(table_, 1);
    auto* copy = new QShortcut(QKeySequence::Copy, table_, this, &TComparisonWindow::CopySelection,
                               Qt::WidgetWithChildrenShortcut);
    copy->setObjectName(QStringLiteral("CopyShortcut"));
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling_ && item->column() == NameColumn)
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
    connect(quantity_, &QComboBox::currentIndexChanged, chart_, qOverload<>(&QWidget::update));

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    QPushButton* add = Button(this, "AddFileButton", "Добавить файл...");
    QPushButton* csv = Button(this, "ExportCsvButton", "Экспорт CSV...");
    QPushButton* xlsx = Button(this, "ExportXlsxButton", "Экспорт Excel...");
    buttons->addWidget(add);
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
    filling_ = true;
    startMonth_->setCurrentIndex(startMonth - 1);
    startYear_->setValue(startYear);
    endMonth_->setCurrentIndex(endMonth - 1);
    endYear_->setValue(endYear);
    filling_ = false;
}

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

bool TComparisonWindow::AddScenarioFile(const QString& fileName)
{
    QString message;
    const std::optional<TScenarioDoc> scenario =
        LoadScenarioFile(QFileInfo(fileName).absoluteFilePath(), Dates().Today(), message);
    if (!scenario) {
        Messages().ShowMessage(this, ProgramCaption(), message, TMessageSeam::TKind::Error);
        return false;
    }
    const QString name =
        scenario->Name.empty() ? QFileInfo(fileName).completeBaseName() : QString::fromStdString(scenario->Name);
    files_.push_back({name, scenario->Params});
    Recompute();
    return true;
}

void TComparisonWindow::Recompute()
{
    if (filling_)
        return;
    const TModelWorkspace period = Period();
    if (period.MonthCount < MinMonthCount || period.MonthCount > MaxMonthCount) {
        status_->setText(QStringLiteral("!!!Forecasting period is from 2 months to 50 years!!!"));
        return;
    }
    status_->setText(QString::fromUtf8("Месяцев в периоде: %1").arg(period.MonthCount));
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
    for (const std::vector<TSource>* sources : {&scenarios_, &files_})
        for (const TSource& source : *sources) {
            TComparisonRow row;
            row.Name = source.Name.toStdString();
            row.Params = source.Params;
            rows.push_back(std::move(row));
        }
    RunComparison(ws, rows);
    rows_ = std::move(rows);
    UpdateReferenceBox();
    FillTable();
}

void TComparisonWindow::UpdateReferenceBox()
{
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
    const int index = reference_->currentIndex() - 1;
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size() || !rows_[static_cast<std::size_t>(index)].Ok())
        return std::nullopt;
    return static_cast<std::size_t>(index);
}

void TComparisonWindow::FillTable()
{
    // The checks of the chart survive a new computation, by row.
    std::set<std::size_t> checked;
    const bool first = table_->rowCount() == 0;
    for (int r = 0; r < table_->rowCount(); ++r)
        if (QTableWidgetItem* item = table_->item(r, NameColumn); item && item->checkState() == Qt::Checked)
            checked.insert(item->data(RowIndexRole).toULongLong());
    filling_ = true;
    const int sortColumn = table_->horizontalHeader()->sortIndicatorSection();
    const Qt::SortOrder sortOrder = table_->horizontalHeader()->sortIndicatorOrder();
    table_->setSortingEnabled(false);
    table_->setRowCount(static_cast<int>(rows_.size()));
    const std::optional<std::size_t> reference = Reference();
    const TScenarioSummary* referenceSummary = reference ? &rows_[*reference].Summary : nullptr;
    const QLocale locale;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const TComparisonRow& row = rows_[i];
        const int r = static_cast<int>(i);
        auto* name = new QTableWidgetItem(QString::fromStdString(row.Name));
        name->setData(RowIndexRole, static_cast<qulonglong>(i));
        name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
        name->setCheckState((first ? i < LineColours.size() : checked.count(i) > 0) ? Qt::Checked : Qt::Unchecked);
        table_->setItem(r, NameColumn, name);
        for (std::size_t c = 0; c < SummaryColumns.size(); ++c) {
            auto* cell = new TNumberItem;
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            const std::optional<double> value =
                row.Ok() ? SummaryValue(SummaryColumns[c].Column, row.Summary, referenceSummary) : std::nullopt;
            if (value) {
                cell->setData(ValueRole, *value);
                cell->setText(locale.toString(*value, 'f', ShownDecimals(SummaryColumns[c].Unit)));
            }
            table_->setItem(r, FirstValueColumn + static_cast<int>(c), cell);
        }
        table_->setItem(r, ErrorColumn, new QTableWidgetItem(QString::fromStdString(row.Error)));
    }
    for (std::size_t c = SummaryColumnCount; c < SummaryColumns.size(); ++c)
        table_->setColumnHidden(FirstValueColumn + static_cast<int>(c), !reference);
    table_->setSortingEnabled(true);
    table_->sortByColumn(sortColumn, sortOrder);
    filling_ = false;
    // The name shows its line's colour.
    const std::vector<std::size_t> charted = ChartedRows();
    for (int r = 0; r < table_->rowCount(); ++r) {
        QTableWidgetItem* item = table_->item(r, NameColumn);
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
        const auto index = static_cast<std::size_t>(item->data(RowIndexRole).toULongLong());
        if (index < rows_.size() && rows_[index].Ok())
            charted.push_back(index);
    }
    std::sort(charted.begin(), charted.end());
    if (charted.size() > LineColours.size())
        charted.resize(LineColours.size());
    return charted;
}

QString TComparisonWindow::SelectionText() const
{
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
            QString text = value.isValid() && c >= FirstValueColumn && c < ErrorColumn ? CopiedNumber(value.toDouble())
                                                                                       : item->text();
            text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            cells << text;
        }
        lines << cells.join(QLatin1Char('\t'));
    }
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

bool TComparisonWindow::SaveBytes(const QString& title, const QString& filter, const QString& suffix,
                                  const QByteArray& bytes)
{
    TFileDialogSeam::TRequest request;
    request.Title = title;
    request.Filter = filter;
    request.DefaultSuffix = suffix;
    const QString chosen = FileDialogs().SaveFileName(this, request);
    if (chosen.isEmpty())
        return false;
    return SaveFileTellingFailure(this, QFileInfo(chosen).absoluteFilePath(), bytes);
}

void TComparisonWindow::ExportCsvClick()
{
    const QByteArray plain = QByteArray::fromStdString(SummaryCsv(rows_, Reference()));
    const TCsvTarget target = AskSaveCsv(this, QString::fromUtf8("Экспорт CSV"), QString());
    if (!target.FileName.isEmpty())
        SaveFileTellingFailure(this, target.FileName, CsvBytes(target, plain));
}

void TComparisonWindow::ExportXlsxClick()
{
    const TModelWorkspace period = Period();
    std::string bytes, error;
    if (!ComparisonWorkbook(rows_, Reference(), TResultsPeriod{period.StartMonth, period.StartYear, period.MonthCount},
                            bytes, error)) {
        Messages().ShowMessage(this, ProgramCaption(),
                               QStringLiteral("The workbook cannot be made: %1").arg(QString::fromStdString(error)),
                               TMessageSeam::TKind::Error);
        return;
    }
    SaveBytes(QString::fromUtf8("Экспорт Excel"), QStringLiteral("Excel workbooks (*.xlsx)"), QStringLiteral("xlsx"),
              QByteArray::fromStdString(bytes));
}

void TComparisonWindow::dragEnterEvent(QDragEnterEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
}

void TComparisonWindow::dropEvent(QDropEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            AddScenarioFile(url.toLocalFile());
    event->acceptProposedAction();
}

// ---- The main window's command ----

void TMainForm::AnalysisCompare1Execute()
{
    if (!paletteForm_)
        return;
    auto* window = findChild<TComparisonWindow*>(QStringLiteral("ComparisonForm"), Qt::FindDirectChildrenOnly);
    if (window)
        window->ReadScenarios();
    else
        window = new TComparisonWindow(*this, paletteForm_->Workspace(), this);
    window->show();
    window->raise();
    window->activateWindow();
}
