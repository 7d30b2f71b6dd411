/*
 * Builds the calibration dialog for one scenario window: a grid of per-parameter fit boxes, bounds
 * and priors, fit settings, posterior sizes, a run row, a result table, two fit charts, a pairs
 * plot and an observation table, all scrolled above a button row. StartClick reads the widgets
 * into TCalibrationSettings and an optional TCalibrationPosterior and hands a job to TJobRunner
 * that fits, then optionally samples the posterior and its bands. Finish keeps the outcome in
 * result_, posterior_ and bands_, copies it into the document's state and calls ShowResult. The
 * Apply, Ranges and Posterior buttons push results back into the document; SetIdle enables them
 * only when a usable result exists.
 */
#include "app/calibrationdialog.h"

#include "charts/report.h"

#include <QStandardItemModel>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QGuiApplication>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>

#include "app/mdichild.h"
#include "app/paramentry.h"
#include "charts/chartpaint.h"
#include "charts/pairsplot.h"
#include "charts/vocabulary.h"
#include "charts/qpaintercanvas.h"
#include "cli/posterior.h"
#include "model/parameters.h"
#include "platform/seams.h"
#include "model/workspace.h"

namespace {

// Used as the window title prefix, the message-box title and the job's name.
const QString Caption = QStringLiteral("Калибровка");

// Fitted unless unticked: the three transmission rates.
bool FittedByDefault(std::size_t field)
{
    // Matched by name, so which rows start ticked does not depend on their positions in
    // CalibratedParamFields.
    const std::string name = ScenarioParameters[field].Name;
    return name == "TransmissionIdu" || name == "TransmissionNonIdu" || name == "TransmissionIduToNonIdu";
}

QString Name(std::size_t field) { return QString::fromLatin1(ScenarioParameters[field].Name); }

// Sizes dialog to show all of page, its scrolled content, when the screen of
// near (or the primary screen) has room, and to nine tenths of the screen otherwise.
void FitToScreen(QDialog& dialog, QWidget& page, const QWidget* near)
{
    // Falls back to the primary screen when near is null or has no screen; with no screen at all
    // the dialog keeps its default size.
    const QScreen* screen = near && near->screen() ? near->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // For an available 1920 x 1080 area the room is 1728 x 972.
    const QSize room = screen->availableGeometry().size() * 9 / 10;
    QLayout& layout = *dialog.layout();
    const QMargins margins = layout.contentsMargins();
    const int bar = dialog.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int below = 0; // the rows under the scrolled page
    // Starts at 1 because item 0 is the scroll area holding page; each later item, the button row,
    // adds its hint height plus the layout's spacing.
    for (int i = 1; i < layout.count(); ++i)
        below += layout.itemAt(i)->sizeHint().height() + layout.spacing();
    const QSize wanted =
        page.sizeHint() + QSize(margins.left() + margins.right() + bar, margins.top() + margins.bottom() + below);
    // boundedTo takes the smaller value per dimension, so only a dimension that does not fit is
    // cut and the scroll area then scrolls it.
    dialog.resize(wanted.boundedTo(room));
}

// A fitted figure to five significant digits, the exact value in its tool tip.
QTableWidgetItem* FigureItem(const QString& shown, const QString& exact)
{
    auto* item = new QTableWidgetItem(shown);
    if (shown != exact)
        item->setToolTip(exact);
    return item;
}
// format is passed in so one interval can be built both as shown text and as its exact tool tip.
QString Interval(double low, double high, QString (*format)(double))
{
    return format(low) + QStringLiteral(" … ") + format(high);
}

// The methods in the order of the method box.
const char* const MethodCaptions[] = {"Лучшее соответствие", "Апостериорное (Лаплас)", "Апостериорное (IMIS)"};
// The prior kinds in the order of TPriorKind, and what their two numbers are.
const char* const PriorCaptions[] = {"равномерное", "нормальное", "логнормальное", "бета"};
const char* const PriorHint =
    "нормальное: среднее и ст. отклонение; логнормальное: те же для логарифма; бета: два параметра формы на "
    "отрезке границ";

} // namespace

// One fit chart, repainted from the dialog's result.
class TFitChartView : public QWidget {
public:
    // WA_OpaquePaintEvent promises Qt that paintEvent covers every pixel, which holds because it
    // fills the whole rect white first.
    TFitChartView(bool drugUsers, QWidget* parent) : QWidget(parent), drugUsers_(drugUsers)
    {
        setMinimumSize(320, 220);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // An empty band draws the chart without one; the vectors are moved in, so callers pass copies.
    void SetData(std::vector<double> observed, std::vector<double> fitted, int month, int year,
                 std::vector<TQuantiles> band = {})
    {
        observed_ = std::move(observed);
        fitted_ = std::move(fitted);
        band_ = std::move(band);
        month_ = month;
        year_ = year;
        update();
    }
    // An observation fit's chart instead (empty Line: the history's chart above).
    void SetObservationChart(TObservationFitChart chart)
    {
        observationChart_ = std::move(chart);
        observed_.clear();
        update();
    }
    const TObservationFitChart& ObservationChart() const { return observationChart_; }
    std::span<const double> Observed() const { return observed_; }
    std::span<const double> Fitted() const { return fitted_; }
    std::span<const TQuantiles> Band() const { return band_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // An observation chart, when set, is drawn instead of the history chart; the history chart
        // needs observed values.
        if (!observationChart_.Line.empty()) {
            PaintObservationChart(painter, size(), observationChart_, true);
            return;
        }
        if (observed_.empty())
            return;
        PaintFitChart(painter, size(), {FitChartTitle(drugUsers_), month_, year_, observed_, fitted_, band_}, true);
    }

private:
    bool drugUsers_;
    std::vector<double> observed_, fitted_;
    std::vector<TQuantiles> band_;
    int month_ = 1, year_ = 2000;
    TObservationFitChart observationChart_;
};

// The posterior's pairs plot, repainted from the dialog's posterior.
class TPairsPlotView : public QWidget {
public:
    explicit TPairsPlotView(QWidget* parent) : QWidget(parent)
    {
        setMinimumSize(220, 220);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Hidden when null, so the chart row gives the pairs plot no room until there is a posterior.
    void SetPosterior(std::shared_ptr<const TPosteriorResult> posterior)
    {
        posterior_ = std::move(posterior);
        setVisible(posterior_ != nullptr);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!posterior_)
            return;
        TQPainterCanvas canvas(painter);
        // Drawn two pixels in from each edge.
        DrawPairsPlot(canvas, rect().adjusted(2, 2, -2, -2), posterior_->Names, posterior_->Draws);
    }

private:
    std::shared_ptr<const TPosteriorResult> posterior_;
};

TCalibrationDialog::TCalibrationDialog(TMDIChild& document, QWidget* parent) : QDialog(parent), document_(&document)
{
    setObjectName(QStringLiteral("CalibrationDialog"));
    setWindowTitle(Caption + QStringLiteral(": ") + document.windowTitle());

    auto* inputs = new QGroupBox(QStringLiteral("Параметры калибровки"), this);
    auto* grid = new QGridLayout(inputs);
    grid->addWidget(new QLabel(QStringLiteral("Параметр"), inputs), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Нижняя граница"), inputs), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Верхняя граница"), inputs), 0, 2);
    auto* priorHeader = new QLabel(QStringLiteral("Априорное распределение"), inputs);
    priorHeader->setToolTip(QString::fromUtf8(PriorHint));
    grid->addWidget(priorHeader, 0, 3, 1, 3);
    // One grid row per calibrated field; row r is i + 1 because row 0 holds the headers.
    for (std::size_t i = 0; i < CalibratedParamCount; ++i) {
        const std::size_t field = CalibratedParamFields[i];
        // The default bounds only prefill the edits; ReadSettings reads whatever text is there at
        // Start.
        const TParamRange bounds = DefaultCalibrationBounds(field);
        TParamInputs& row = params_[i];
        row.Field = field;
        row.Fit = new QCheckBox(ParamLabel(field), inputs);
        row.Fit->setObjectName(QStringLiteral("Fit") + Name(field));
        row.Fit->setToolTip(Name(field));
        row.Fit->setChecked(FittedByDefault(field));
        row.Low = new QLineEdit(FormatNumber(bounds.Low), inputs);
        row.Low->setObjectName(QStringLiteral("Low") + Name(field));
        row.High = new QLineEdit(FormatNumber(bounds.High), inputs);
        row.High->setObjectName(QStringLiteral("High") + Name(field));
        const int r = static_cast<int>(i) + 1;
        grid->addWidget(row.Fit, r, 0);
        grid->addWidget(row.Low, r, 1);
        grid->addWidget(row.High, r, 2);
        row.PriorKind = new QComboBox(inputs);
        row.PriorKind->setObjectName(QStringLiteral("PriorKind") + Name(field));
        // The combo's index order is the TPriorKind order, which ReadPosterior relies on when it
        // casts currentIndex.
        for (const char* caption : PriorCaptions)
            row.PriorKind->addItem(QString::fromUtf8(caption));
        row.PriorKind->setToolTip(QString::fromUtf8(PriorHint));
        row.PriorA = new QLineEdit(inputs);
        row.PriorA->setObjectName(QStringLiteral("PriorA") + Name(field));
        row.PriorB = new QLineEdit(inputs);
        row.PriorB->setObjectName(QStringLiteral("PriorB") + Name(field));
        // Both numbers start disabled because index 0, uniform, needs none; the lambda enables
        // them for any other kind.
        for (QLineEdit* edit : {row.PriorA, row.PriorB}) {
            edit->setMaximumWidth(70);
            edit->setEnabled(false);
        }
        connect(row.PriorKind, &QComboBox::currentIndexChanged, this, [a = row.PriorA, b = row.PriorB](int kind) {
            a->setEnabled(kind != 0);
            b->setEnabled(kind != 0);
        });
        grid->addWidget(row.PriorKind, r, 3);
        grid->addWidget(row.PriorA, r, 4);
        grid->addWidget(row.PriorB, r, 5);
        // The fit finds constants: a parameter on a path is not offered.
        if (document.Workspace().UserParams.Paths.Find(ScenarioParameters[field].Member)) {
            row.Fit->setChecked(false);
            row.Fit->setText(Name(field) + QStringLiteral(" — меняется по пути, не подгоняется"));
            for (QWidget* box : std::initializer_list<QWidget*>{row.Fit, row.Low, row.High, row.PriorKind})
                box->setEnabled(false);
            row.Fit->setToolTip(QStringLiteral("Калибровка подбирает постоянные значения; уберите путь параметра "
                                               "(\"Убрать путь\"), чтобы подогнать его"));
        }
    }
    // The general settings continue on the rows after the parameters.
    int r = static_cast<int>(CalibratedParamCount) + 1;
    source_ = new QComboBox(inputs);
    source_->setObjectName(QStringLiteral("SourceBox"));
    source_->addItems(
        {QStringLiteral("По истории из файлов данных"), QStringLiteral("По импортированным наблюдениям")});
    const bool observed = !document.Observations().Observations.empty();
    // Imported observations are fitted when there are any.
    qobject_cast<QStandardItemModel*>(source_->model())->item(1)->setEnabled(observed);
    source_->setCurrentIndex(observed ? 1 : 0);
    grid->addWidget(new QLabel(QStringLiteral("Подгонять"), inputs), r, 0);
    grid->addWidget(source_, r++, 1, 1, 2);
    hindcast_ = new QSpinBox(inputs);
    hindcast_->setObjectName(QStringLiteral("HindcastBox"));
    hindcast_->setRange(MinHindcastMonths, MaxHindcastMonths);
    hindcast_->setValue(DefaultHindcastMonths);
    grid->addWidget(new QLabel(QStringLiteral("Длина ретропрогноза, месяцев"), inputs), r, 0);
    grid->addWidget(hindcast_, r++, 1);
    objective_ = new QComboBox(inputs);
    objective_->setObjectName(QStringLiteral("ObjectiveBox"));
    objective_->addItems(
        {QStringLiteral("Девианс Пуассона по месяцам"), QStringLiteral("Квадраты логарифмов годовых сумм")});
    grid->addWidget(new QLabel(QStringLiteral("Целевая функция"), inputs), r, 0);
    grid->addWidget(objective_, r++, 1, 1, 2);
    separate_ = new QCheckBox(QStringLiteral("Каждая группа по своему ряду"), inputs);
    separate_->setObjectName(QStringLiteral("SeparateCB"));
    grid->addWidget(separate_, r++, 0, 1, 3);
    starts_ = new QSpinBox(inputs);
    starts_->setObjectName(QStringLiteral("StartsBox"));
    starts_->setRange(1, 1000);
    starts_->setValue(8);
    grid->addWidget(new QLabel(QStringLiteral("Начальных точек"), inputs), r, 0);
    grid->addWidget(starts_, r++, 1);
    // Read with toULongLong in ReadSettings, so it takes any unsigned 64-bit value, beyond a spin
    // box's int range.
    seed_ = new QLineEdit(QString::number(DefaultSeed), inputs);
    seed_->setObjectName(QStringLiteral("SeedBox"));
    grid->addWidget(new QLabel(QStringLiteral("Начальное число"), inputs), r, 0);
    grid->addWidget(seed_, r++, 1);
    method_ = new QComboBox(inputs);
    method_->setObjectName(QStringLiteral("PosteriorMethodBox"));
    for (const char* caption : MethodCaptions)
        method_->addItem(QString::fromUtf8(caption));
    grid->addWidget(new QLabel(QStringLiteral("Метод"), inputs), r, 0);
    grid->addWidget(method_, r++, 1, 1, 2);

    // The posterior's likelihood and sizes.
    auto* more = new QGroupBox(QStringLiteral("Дополнительно"), this);
    more->setObjectName(QStringLiteral("PosteriorSizes"));
    auto* moreGrid = new QGridLayout(more);
    likelihood_ = new QComboBox(more);
    likelihood_->setObjectName(QStringLiteral("LikelihoodBox"));
    likelihood_->addItems({QStringLiteral("Пуассона"), QStringLiteral("Отрицательное биномиальное")});
    moreGrid->addWidget(new QLabel(QStringLiteral("Правдоподобие"), more), 0, 0);
    moreGrid->addWidget(likelihood_, 0, 1, 1, 3);
    // The starting sizes come from a default TImisSizes, cast down to the spin boxes' int.
    const TImisSizes defaults;
    const struct {
        const char* Label;
        const char* Name;
        int Low, High, Value;
    } sizes[] = {
        {"Выборок из априорного (B0)", "ImisB0Box", 2, 10'000'000, static_cast<int>(defaults.InitialDraws)},
        {"Выборок на шаг (B)", "ImisBBox", 2, 10'000'000, static_cast<int>(defaults.StepDraws)},
        {"Шагов не более (J)", "ImisJBox", 0, 10'000, static_cast<int>(defaults.MaxSteps)},
        {"Повторная выборка (R)", "ImisRBox", 1, 10'000'000, static_cast<int>(defaults.Resampled)},
    };
    for (std::size_t i = 0; i < imisSizes_.size(); ++i) {
        imisSizes_[i] = new QSpinBox(more);
        imisSizes_[i]->setObjectName(QString::fromLatin1(sizes[i].Name));
        imisSizes_[i]->setRange(sizes[i].Low, sizes[i].High);
        imisSizes_[i]->setValue(sizes[i].Value);
        // Two sizes per grid row: i = 0 and 1 go to row 1 at columns 0 and 2, i = 2 and 3 to row
        // 2; each label takes column and its box column + 1.
        const int row = 1 + static_cast<int>(i) / 2, column = 2 * (static_cast<int>(i) % 2);
        moreGrid->addWidget(new QLabel(QString::fromUtf8(sizes[i].Label), more), row, column);
        moreGrid->addWidget(imisSizes_[i], row, column + 1);
    }
    // The likelihood and sizes matter only for a posterior, so the group is enabled for method
    // indices 1 and 2.
    more->setEnabled(false);
    connect(method_, &QComboBox::currentIndexChanged, more, [more](int method) { more->setEnabled(method != 0); });

    start_ = new QPushButton(QStringLiteral("Старт"), this);
    start_->setObjectName(QStringLiteral("StartButton"));
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(start_);
    runRow->addWidget(progress_, 1);
    runRow->addWidget(cancel_);

    // Starts with no rows; ShowResult sets the row count from the fitted parameters.
    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName(QStringLiteral("ResultTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Значение"),
                                       QStringLiteral("95 % интервал"), QStringLiteral("Примечание")});
    table_->horizontalHeader()->setStretchLastSection(true);
    // The first three columns fit their contents; the last, the notes, takes the remaining width.
    for (int column = 0; column < 3; ++column)
        table_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    observationTable_ = new QTableWidget(0, 6, this);
    observationTable_->setObjectName(QStringLiteral("ObservationTable"));
    observationTable_->setHorizontalHeaderLabels({QStringLiteral("Период"), QStringLiteral("Группа"),
                                                  QStringLiteral("Показатель"), QStringLiteral("Наблюдение"),
                                                  QStringLiteral("Модель"), QStringLiteral("Разность")});
    observationTable_->horizontalHeader()->setStretchLastSection(true);
    for (int column = 0; column < 5; ++column)
        observationTable_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    observationTable_->verticalHeader()->hide();
    observationTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Shown by ShowResult only for a result that has observation fits.
    observationTable_->hide();
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("SummaryLabel"));
    summary_->setWordWrap(true);
    auto* chartRow = new QHBoxLayout;
    for (std::size_t i = 0; i < 2; ++i) {
        // Chart 0 is the drug users' and chart 1 the non-users', matching the order ShowResult
        // fills them in.
        charts_[i] = new TFitChartView(i == 0, this);
        charts_[i]->setObjectName(i == 0 ? QStringLiteral("FitChartDrugUsers") : QStringLiteral("FitChartNonUsers"));
        chartRow->addWidget(charts_[i]);
    }
    pairs_ = new TPairsPlotView(this);
    pairs_->setObjectName(QStringLiteral("PairsPlot"));
    pairs_->setToolTip(QStringLiteral("Выборки апостериорного распределения: каждая пара параметров и "
                                      "гистограмма каждого"));
    pairs_->hide();
    chartRow->addWidget(pairs_);

    apply_ = new QPushButton(QStringLiteral("Применить"), this);
    apply_->setObjectName(QStringLiteral("ApplyButton"));
    ranges_ = new QPushButton(QStringLiteral("Интервалы в анализ неопределённости"), this);
    ranges_->setObjectName(QStringLiteral("RangesButton"));
    usePosterior_ = new QPushButton(QStringLiteral("Использовать в анализе неопределённости"), this);
    usePosterior_->setObjectName(QStringLiteral("PosteriorButton"));
    usePosterior_->setToolTip(QStringLiteral("Анализ неопределённости окна возьмёт калиброванные параметры из "
                                             "выборок апостериорного распределения"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(apply_);
    buttons->addWidget(ranges_);
    buttons->addWidget(usePosterior_);
    buttons->addStretch(1);
    buttons->addWidget(close);

    // Everything but the buttons scrolls, so that the dialog fits a small
    // screen or a large scale factor and its buttons stay in sight.
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(inputs);
    pageLayout->addWidget(more);
    pageLayout->addLayout(runRow);
    pageLayout->addWidget(table_);
    // Stretch 1 gives spare page height to the charts.
    pageLayout->addLayout(chartRow, 1);
    pageLayout->addWidget(observationTable_);
    pageLayout->addWidget(summary_);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("CalibrationScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);
    // Must come after the layout is set on the dialog, since FitToScreen reads dialog.layout() and
    // walks its items.
    FitToScreen(*this, *page, parent);

    // Created after the widgets because ShowProgressIn takes the progress bar and the cancel
    // button.
    runner_ = new TJobRunner(*this);
    runner_->ShowProgressIn(*progress_, *cancel_);
    connect(start_, &QPushButton::clicked, this, &TCalibrationDialog::StartClick);
    connect(apply_, &QPushButton::clicked, this, &TCalibrationDialog::ApplyClick);
    connect(ranges_, &QPushButton::clicked, this, &TCalibrationDialog::RangesClick);
    connect(usePosterior_, &QPushButton::clicked, this, &TCalibrationDialog::PosteriorClick);
    connect(close, &QPushButton::clicked, this, &TCalibrationDialog::reject);
    // With no result yet, only Start is enabled.
    SetIdle(true);
}

// Returns the settings, or nullopt with message set; unticked rows are skipped, so with none
// ticked Params stays empty and the final check decides.
std::optional<TCalibrationSettings> TCalibrationDialog::ReadSettings(QString& message) const
{
    TCalibrationSettings settings;
    for (const TParamInputs& row : params_) {
        if (!row.Fit->isChecked())
            continue;
        const std::optional<double> low = ParseNumber(row.Low->text());
        const std::optional<double> high = ParseNumber(row.High->text());
        if (!low || !high) {
            message = QStringLiteral("The bounds of %1 must be numbers.").arg(Name(row.Field));
            return std::nullopt;
        }
        // The bounds are only parsed here, not compared; CheckCalibrationSettings below is the
        // only further check.
        settings.Params.push_back(UniformRange(row.Field, *low, *high));
    }
    settings.HindcastMonths = hindcast_->value();
    // The observations are copied at Start time, so later imports do not change a running or
    // finished fit's settings.
    if (source_->currentIndex() == 1 && document_) {
        settings.Observations = document_->Observations().Observations;
        const TModelWorkspace& ws = document_->Workspace();
        settings.ForecastStart = CalendarMonth(ws.StartYear, ws.StartMonth);
        // Checked again because the observations can have changed since the source box was filled.
        if (settings.Observations.empty()) {
            message = QStringLiteral("There are no imported observations: import them first (Файл → Импорт "
                                     "наблюдений...).");
            return std::nullopt;
        }
    }
    settings.Objective = objective_->currentIndex() == 1 ? TCalibrationObjective::LogYearlySquares
                                                         : TCalibrationObjective::PoissonDeviance;
    settings.SeparateSeries = separate_->isChecked();
    settings.Starts = static_cast<unsigned>(starts_->value());
    bool ok = false;
    // Trimmed, so surrounding spaces are accepted; anything toULongLong cannot parse is refused.
    settings.Seed = seed_->text().trimmed().toULongLong(&ok);
    if (!ok) {
        message = QStringLiteral("The seed must be a whole number.");
        return std::nullopt;
    }
    if (const std::string check = CheckCalibrationSettings(settings); !check.empty()) {
        message = QString::fromStdString(check);
        return std::nullopt;
    }
    return settings;
}

// Three outcomes: nullopt with an empty message for the best fit alone, nullopt with a message for
// a bad entry, or the posterior settings; StartClick tells them apart by the message.
std::optional<TCalibrationPosterior> TCalibrationDialog::ReadPosterior(const TCalibrationSettings& settings,
                                                                       QString& message) const
{
    // Cleared first so an empty message means no error on return.
    message.clear();
    if (method_->currentIndex() == 0)
        return std::nullopt;
    TCalibrationPosterior posterior;
    posterior.Method = method_->currentIndex() == 1 ? TPosteriorMethod::Laplace : TPosteriorMethod::Imis;
    posterior.Likelihood =
        likelihood_->currentIndex() == 1 ? TCountLikelihood::NegativeBinomial : TCountLikelihood::Poisson;
    // The four spin boxes in B0, B, J, R order, filling TImisSizes in that order.
    posterior.Imis = {static_cast<std::uint64_t>(imisSizes_[0]->value()),
                      static_cast<std::uint64_t>(imisSizes_[1]->value()), static_cast<unsigned>(imisSizes_[2]->value()),
                      static_cast<std::uint64_t>(imisSizes_[3]->value())};
    if (settings.SeparateSeries) {
        message = QStringLiteral("Апостериорное распределение подбирается по обоим рядам сразу: снимите «%1».")
                      .arg(separate_->text());
        return std::nullopt;
    }
    // Walks settings.Params in order and finds each one's row, so Priors gets one entry per fitted
    // parameter in the same order as Params.
    for (const TParamRange& range : settings.Params)
        for (const TParamInputs& row : params_)
            if (row.Field == range.Field) {
                TPrior prior{static_cast<TPriorKind>(row.PriorKind->currentIndex()), 0, 0};
                // A uniform prior uses the bounds alone and keeps A and B at 0.
                if (prior.Kind != TPriorKind::Uniform) {
                    const std::optional<double> a = ParseNumber(row.PriorA->text());
                    const std::optional<double> b = ParseNumber(row.PriorB->text());
                    if (!a || !b) {
                        message = QStringLiteral("!!! Априорное распределение %1: оба числа должны быть заданы.")
                                      .arg(Name(row.Field));
                        return std::nullopt;
                    }
                    prior.A = *a;
                    prior.B = *b;
                }
                const std::string check = CheckPosteriorParam({range.Name(), range.Low, range.High, prior});
                if (!check.empty()) {
                    message = QStringLiteral("!!! ") + QString::fromStdString(check);
                    return std::nullopt;
                }
                posterior.Priors.push_back(prior);
            }
    return posterior;
}

void TCalibrationDialog::SetIdle(bool idle)
{
    start_->setEnabled(idle);
    cancel_->setEnabled(!idle);
    // Apply and Ranges need a result in which some run succeeded; Posterior needs only a
    // posterior.
    const bool haveResult = idle && result_ && !result_->AllRunsFailed;
    apply_->setEnabled(haveResult);
    ranges_->setEnabled(haveResult);
    usePosterior_->setEnabled(idle && posterior_ != nullptr);
}

void TCalibrationDialog::StartClick()
{
    // Ignores a second click while a job runs, and does nothing once the document is gone.
    if (Running() || !document_)
        return;
    QString message;
    const std::optional<TCalibrationSettings> settings = ReadSettings(message);
    if (!settings) {
        Messages().ShowMessage(this, Caption, message, TMessageSeam::TKind::Warning);
        return;
    }
    // A nullopt with an empty message means the best fit is run alone.
    std::optional<TCalibrationPosterior> posterior = ReadPosterior(*settings, message);
    if (!message.isEmpty()) {
        Messages().ShowMessage(this, Caption, message, TMessageSeam::TKind::Warning);
        return;
    }
    // Kept for the report Finish builds when the posterior comes back.
    lastPosterior_ = posterior;
    TAnalysisInput<TJobSettings> input{document_->Workspace(), {*settings, posterior}};
    // The hindcast's first month and year place the fit charts' time axis.
    std::tie(hindcastMonth_, hindcastYear_) =
        HindcastStartMonth(input.Workspace.StartMonth, input.Workspace.StartYear, settings->HindcastMonths);
    SetIdle(false);
    // The best fit, then the posterior around it.
    const auto work = [](const TAnalysisInput<TJobSettings>& job, const TParallelControl& control) {
        TCalibrationSettings calibration = job.Settings.Calibration;
        // The runner's control goes into the settings so the fit reports progress and stops on
        // Cancel.
        calibration.Parallel = control;
        TFitAndPosterior result{Calibrate(job.Workspace, job.Workspace.UserParams, calibration), std::nullopt};
        // The posterior is sampled only around a fit that was neither cancelled nor without any
        // successful run.
        if (job.Settings.Posterior && !result.Fit.Cancelled && !result.Fit.AllRunsFailed)
            result.Posterior =
                SampleCalibrationPosterior(job.Workspace, job.Workspace.UserParams, calibration, result.Fit,
                                           *job.Settings.Posterior, calibration.Seed, control);
        // Bands are computed only for a posterior that finished.
        if (result.Posterior && !result.Posterior->Cancelled) {
            // The band's runs are a few next to the posterior's: no progress of their own.
            TParallelControl quiet = control;
            quiet.Progress = nullptr;
            result.Bands = PosteriorFitBands(job.Workspace, job.Workspace.UserParams, calibration, result.Fit,
                                             *result.Posterior, quiet);
        }
        return result;
    };
    runner_->Start(Caption, std::move(input), work,
                   [this, settings = *settings](TJobEnd<TFitAndPosterior> end) { Finish(std::move(end), settings); });
}

void TCalibrationDialog::CancelClick() { runner_->Cancel(); }

// A result is kept only when neither the fit nor the posterior was cancelled, so a cancelled
// posterior discards its fit as well; a cancel just resets the progress bar.
void TCalibrationDialog::Finish(TJobEnd<TFitAndPosterior> end, const TCalibrationSettings& settings)
{
    if (!end.Failure.isEmpty()) {
        Messages().ShowMessage(this, Caption, end.Failure, TMessageSeam::TKind::Warning);
    } else if (end.Result && !end.Result->Fit.Cancelled &&
               !(end.Result->Posterior && end.Result->Posterior->Cancelled)) {
        result_ = std::move(end.Result->Fit);
        // Reset first so a run without a posterior does not keep showing the previous one.
        posterior_.reset();
        bands_ = std::move(end.Result->Bands);
        if (end.Result->Posterior) {
            // Stamps the posterior with FittedDataSha256 of the workspace and the fitted
            // observations.
            if (document_)
                end.Result->Posterior->DataSha256 = FittedDataSha256(document_->Workspace(), settings.Observations);
            posterior_ = std::make_shared<const TPosteriorResult>(std::move(*end.Result->Posterior));
        }
        resultSettings_ = settings;
        if (document_) {
            // The document gets its own copy of the fit; its posterior report is cleared and
            // rebuilt only when both a posterior and its requested settings exist.
            document_->State().Calibration = std::make_shared<const TCalibrationResult>(*result_);
            document_->State().CalibrationPosterior.reset();
            if (posterior_ && lastPosterior_)
                document_->State().CalibrationPosterior = std::make_shared<const TReportCalibration>(
                    TReportCalibration{settings, *result_, *lastPosterior_, *posterior_, bands_,
                                       settings.Observations.empty()
                                           ? QStringList()
                                           : ObservationSourceLines({document_->Observations()})});
        }
        ShowResult();
    } else {
        progress_->setValue(0);
    }
    SetIdle(true);
    // Emitted at every end, on failure and cancel too.
    emit FitEnded();
}

void TCalibrationDialog::ShowResult()
{
    // Called only from Finish right after result_ is set.
    const TCalibrationResult& r = *result_;
    table_->setRowCount(static_cast<int>(r.Params.size()));
    for (int i = 0; i < static_cast<int>(r.Params.size()); ++i) {
        const TFittedParam& p = r.Params[static_cast<std::size_t>(i)];
        QStringList notes;
        if (p.AtBound)
            notes << QStringLiteral("на границе");
        if (p.Unidentified)
            notes << QStringLiteral("не определяется данными");
        // Each cell shown to five significant digits, with the exact figure in its tool tip.
        std::array<std::pair<QString, QString>, 4> cells = {{
            {ParamLabel(p.Field), Name(p.Field)},
            {FormatSignificant(p.Value), FormatNumber(p.Value)},
            {Interval(p.Low, p.High, &FormatSignificant), Interval(p.Low, p.High, &FormatNumber)},
            {notes.join(QStringLiteral(", ")), QString()},
        }};
        if (posterior_) {
            // The posterior's median and its 95 % interval beside the best fit.
            const TMarginal& m = posterior_->Marginals[static_cast<std::size_t>(i)];
            const auto both = [&](QString (*format)(double)) {
                return format(m.Median) + QStringLiteral(" (лучшее ") + format(p.Value) + QLatin1Char(')');
            };
            cells[1] = {both(&FormatSignificant), both(&FormatNumber)};
            cells[2] = {Interval(m.Low, m.High, &FormatSignificant), Interval(m.Low, m.High, &FormatNumber)};
            cells[3] = {QStringLiteral("медиана апостериорного"), QString()};
        }
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            const auto& [shown, exact] = cells[static_cast<std::size_t>(c)];
            // An empty exact text means the shown one is already exact, so no tool tip.
            table_->setItem(i, c, FigureItem(shown, exact.isEmpty() ? shown : exact));
        }
    }
    pairs_->SetPosterior(posterior_);
    // A posterior band goes under the history charts only when there are two band series and no
    // observation fits.
    for (std::size_t i = 0; i < charts_.size(); ++i)
        charts_[i]->SetData(i == 0 ? r.ObservedIdu : r.ObservedNonIdu, i == 0 ? r.FittedIdu : r.FittedNonIdu,
                            hindcastMonth_, hindcastYear_,
                            bands_ && bands_->Series.size() == 2 && r.ObservationFits.empty()
                                ? PosteriorBandQuantiles(bands_->Series[i])
                                : std::vector<TQuantiles>());
    observationTable_->setVisible(!r.ObservationFits.empty());
    if (!r.ObservationFits.empty()) {
        // The first two indicators and groups as charts; every observation in the table.
        const std::vector<TObservationFitChart> fits =
            ObservationFitCharts(r, resultSettings_.Observations, bands_ ? &*bands_ : nullptr);
        for (std::size_t i = 0; i < charts_.size(); ++i)
            charts_[i]->SetObservationChart(i < fits.size() ? fits[i] : TObservationFitChart());
        const std::vector<TObservation>& all = resultSettings_.Observations;
        observationTable_->setRowCount(static_cast<int>(all.size()));
        for (std::size_t i = 0; i < all.size(); ++i) {
            const TObservation& o = all[i];
            // ObservationFits[i] belongs to observation i; the table lists every observation in
            // that order.
            const auto& fit = r.ObservationFits[i];
            // Missing values show a placeholder, any other non-Number kind shows its value after
            // '<', and the difference cell is filled only for a Number with a model value.
            const bool number = o.Kind == TObservedKind::Number;
            const QStringList cells = {
                QString::fromStdString(ObservedPeriodLabel(o.Period)),
                QLatin1String(ObservedGroupName(o.Group)),
                QLatin1String(ObservedIndicatorName(o.Indicator)),
                o.Kind == TObservedKind::Missing ? QStringLiteral("н/д")
                                                 : (number ? QString() : QStringLiteral("<")) + FormatNumber(o.Value),
                fit.Model ? FormatSignificant(*fit.Model) : QString::fromStdString(PeriodPlaceFlag(fit.Place)),
                fit.Model && number ? FormatSignificant(*fit.Model - o.Value) : QString(),
            };
            const QStringList exact = {cells[0],
                                       cells[1],
                                       cells[2],
                                       cells[3],
                                       fit.Model ? FormatNumber(*fit.Model) : cells[4],
                                       fit.Model && number ? FormatNumber(*fit.Model - o.Value) : cells[5]};
            for (int c = 0; c < cells.size(); ++c)
                observationTable_->setItem(static_cast<int>(i), c, FigureItem(cells[c], exact[c]));
        }
    }
    if (r.AllRunsFailed)
        summary_->setText(QStringLiteral("Every hindcast run failed on an arithmetic error: nothing was fitted."));
    else
        summary_->setText(QStringLiteral("Целевая функция: %1. Средняя абсолютная ошибка годовых сумм: %2 %. "
                                         "Запусков модели: %3.")
                              .arg(FormatSignificant(r.Objective), FormatSignificant(r.YearlyMape))
                              .arg(r.Evaluations));
    if (posterior_ && !r.AllRunsFailed) {
        const TPosteriorResult& p = *posterior_;
        // Appended to the fit's summary; a MaxWeight of 0.0123 shows as 1.23 % with three
        // significant digits.
        QString text =
            summary_->text() +
            QStringLiteral("\nАпостериорное (%1): %2 выборок, запусков модели %3%4; эффективный размер "
                           "выборки %5, наибольший вес %6, логарифм маргинального правдоподобия %7.")
                .arg(p.Method == TPosteriorMethod::Laplace ? QStringLiteral("Лаплас") : QStringLiteral("IMIS"))
                .arg(p.Draws.size())
                .arg(p.ModelRuns)
                .arg(p.Method == TPosteriorMethod::Imis ? QStringLiteral(", шагов %1").arg(p.Steps) : QString())
                .arg(QString::number(std::lround(p.EffectiveSampleSize)),
                     QString::number(p.MaxWeight * 100, 'g', 3) + QStringLiteral(" %"),
                     QString::number(p.LogMarginalLikelihood, 'g', 6));
        // Any warning PosteriorWarning gives goes on its own line after the figures.
        if (const std::string warning = PosteriorWarning(p); !warning.empty())
            text += QStringLiteral("\nВнимание: ") + QString::fromStdString(warning);
        summary_->setText(text);
    }
}

void TCalibrationDialog::ApplyClick()
{
    if (!result_ || !document_)
        return;
    std::vector<TMDIChild::TUserValue> values;
    // Writes the best-fit values, not the posterior medians, into the document.
    for (const TFittedParam& p : result_->Params)
        values.push_back({p.Member(), p.Value});
    document_->SetUserValues(values);
}

void TCalibrationDialog::RangesClick()
{
    if (!result_ || !document_)
        return;
    // The fit's ranges become the document's uncertainty ranges through CalibrationRanges.
    document_->SetUncertaintyRanges(CalibrationRanges(*result_));
}

void TCalibrationDialog::PosteriorClick()
{
    if (!posterior_ || !document_)
        return;
    // The document gets the same shared posterior, not a copy of the draws.
    document_->SetUncertaintyPosterior(posterior_);
    Messages().ShowMessage(this, Caption,
                           QStringLiteral("Анализ неопределённости окна «%1» возьмёт %2 из %3 выборок "
                                          "апостериорного распределения.")
                               .arg(document_->windowTitle(), QString::fromStdString(PosteriorParamList(*posterior_)))
                               .arg(posterior_->Draws.size()),
                           TMessageSeam::TKind::Information);
}

void TCalibrationDialog::reject()
{
    // Closing stops a fit still going; its end changes nothing.
    runner_->Cancel();
    QDialog::reject();
}
