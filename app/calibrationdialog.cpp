#include "app/calibrationdialog.h"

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
#include <stdexcept>

#include "app/mdichild.h"
#include "app/paramentry.h"
#include "charts/chartpaint.h"
#include "model/parameters.h"
#include "platform/seams.h"
#include "model/workspace.h"

namespace {

const QString Caption = QStringLiteral("Калибровка");

// Fitted unless unticked: the three transmission rates.
bool FittedByDefault(std::size_t field)
{
    const std::string name = ScenarioParameters[field].Name;
    return name == "TransmissionIdu" || name == "TransmissionNonIdu" || name == "TransmissionIduToNonIdu";
}

QString Name(std::size_t field) { return QString::fromLatin1(ScenarioParameters[field].Name); }

} // namespace

// One fit chart, repainted from the dialog's result.
class TFitChartView : public QWidget {
public:
    TFitChartView(bool drugUsers, QWidget* parent) : QWidget(parent), drugUsers_(drugUsers)
    {
        setMinimumSize(320, 220);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void SetData(std::vector<double> observed, std::vector<double> fitted, int month, int year)
    {
        observed_ = std::move(observed);
        fitted_ = std::move(fitted);
        month_ = month;
        year_ = year;
        update();
    }
    std::span<const double> Observed() const { return observed_; }
    std::span<const double> Fitted() const { return fitted_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (observed_.empty())
            return;
        PaintFitChart(painter, size(), {FitChartTitle(drugUsers_), month_, year_, observed_, fitted_}, true);
    }

private:
    bool drugUsers_;
    std::vector<double> observed_, fitted_;
    int month_ = 1, year_ = 2000;
};

TCalibrationDialog::TCalibrationDialog(TMDIChild& document, QWidget* parent) : QDialog(parent), document_(&document)
{
    setObjectName(QStringLiteral("CalibrationDialog"));
    setWindowTitle(Caption);

    auto* inputs = new QGroupBox(QStringLiteral("Параметры калибровки"), this);
    auto* grid = new QGridLayout(inputs);
    grid->addWidget(new QLabel(QStringLiteral("Параметр"), inputs), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Нижняя граница"), inputs), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Верхняя граница"), inputs), 0, 2);
    for (std::size_t i = 0; i < CalibratedParamCount; ++i) {
        const std::size_t field = CalibratedParamFields[i];
        const TParamRange bounds = DefaultCalibrationBounds(field);
        TParamInputs& row = params_[i];
        row.Field = field;
        row.Fit = new QCheckBox(Name(field), inputs);
        row.Fit->setObjectName(QStringLiteral("Fit") + Name(field));
        row.Fit->setChecked(FittedByDefault(field));
        row.Low = new QLineEdit(FormatNumber(bounds.Low), inputs);
        row.Low->setObjectName(QStringLiteral("Low") + Name(field));
        row.High = new QLineEdit(FormatNumber(bounds.High), inputs);
        row.High->setObjectName(QStringLiteral("High") + Name(field));
        const int r = static_cast<int>(i) + 1;
        grid->addWidget(row.Fit, r, 0);
        grid->addWidget(row.Low, r, 1);
        grid->addWidget(row.High, r, 2);
    }
    int r = static_cast<int>(CalibratedParamCount) + 1;
    hindcast_ = new QSpinBox(inputs);
    hindcast_->setObjectName(QStringLiteral("HindcastBox"));
    hindcast_->setRange(MinHindcastMonths, MaxHindcastMonths);
    hindcast_->setValue(DefaultHindcastMonths);
    grid->addWidget(new QLabel(QStringLiteral("Длина ретропрогноза, месяцев"), inputs), r, 0);
    grid->addWidget(hindcast_, r++, 1);
    objective_ = new QComboBox(inputs);
    objective_->setObjectName(QStringLiteral("ObjectiveBox"));
    objective_->addItems(
        {QStringLiteral("Девиация Пуассона по месяцам"), QStringLiteral("Квадраты логарифмов годовых сумм")});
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
    seed_ = new QLineEdit(QString::number(DefaultSeed), inputs);
    seed_->setObjectName(QStringLiteral("SeedBox"));
    grid->addWidget(new QLabel(QStringLiteral("Зерно"), inputs), r, 0);
    grid->addWidget(seed_, r++, 1);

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

    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName(QStringLiteral("ResultTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Значение"),
                                       QStringLiteral("95 % интервал"), QStringLiteral("Примечание")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("SummaryLabel"));
    summary_->setWordWrap(true);
    auto* chartRow = new QHBoxLayout;
    for (std::size_t i = 0; i < 2; ++i) {
        charts_[i] = new TFitChartView(i == 0, this);
        charts_[i]->setObjectName(i == 0 ? QStringLiteral("FitChartDrugUsers") : QStringLiteral("FitChartNonUsers"));
        chartRow->addWidget(charts_[i]);
    }

    apply_ = new QPushButton(QStringLiteral("Применить"), this);
    apply_->setObjectName(QStringLiteral("ApplyButton"));
    ranges_ = new QPushButton(QStringLiteral("Интервалы в анализ неопределённости"), this);
    ranges_->setObjectName(QStringLiteral("RangesButton"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(apply_);
    buttons->addWidget(ranges_);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(inputs);
    layout->addLayout(runRow);
    layout->addWidget(table_);
    layout->addLayout(chartRow, 1);
    layout->addWidget(summary_);
    layout->addLayout(buttons);

    runner_ = new TJobRunner(*this);
    runner_->ShowProgressIn(*progress_, *cancel_);
    connect(start_, &QPushButton::clicked, this, &TCalibrationDialog::StartClick);
    connect(apply_, &QPushButton::clicked, this, &TCalibrationDialog::ApplyClick);
    connect(ranges_, &QPushButton::clicked, this, &TCalibrationDialog::RangesClick);
    connect(close, &QPushButton::clicked, this, &TCalibrationDialog::reject);
    SetIdle(true);
}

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
        settings.Params.push_back(UniformRange(row.Field, *low, *high));
    }
    settings.HindcastMonths = hindcast_->value();
    settings.Objective = objective_->currentIndex() == 1 ? TCalibrationObjective::LogYearlySquares
                                                         : TCalibrationObjective::PoissonDeviance;
    settings.SeparateSeries = separate_->isChecked();
    settings.Starts = static_cast<unsigned>(starts_->value());
    bool ok = false;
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

void TCalibrationDialog::SetIdle(bool idle)
{
    start_->setEnabled(idle);
    cancel_->setEnabled(!idle);
    const bool haveResult = idle && result_ && !result_->AllRunsFailed;
    apply_->setEnabled(haveResult);
    ranges_->setEnabled(haveResult);
}

void TCalibrationDialog::StartClick()
{
    if (Running() || !document_)
        return;
    QString message;
    const std::optional<TCalibrationSettings> settings = ReadSettings(message);
    if (!settings) {
        Messages().ShowMessage(this, Caption, message, TMessageSeam::TKind::Warning);
        return;
    }
    TAnalysisInput<TCalibrationSettings> input{document_->Workspace(), *settings};
    std::tie(hindcastMonth_, hindcastYear_) =
        HindcastStartMonth(input.Workspace.StartMonth, input.Workspace.StartYear, settings->HindcastMonths);
    SetIdle(false);
    runner_->Start(Caption, std::move(input), UserSetJob<TCalibrationSettings>(&Calibrate),
                   [this, settings = *settings](TJobEnd<TCalibrationResult> end) { Finish(std::move(end), settings); });
}

void TCalibrationDialog::CancelClick() { runner_->Cancel(); }

void TCalibrationDialog::Finish(TJobEnd<TCalibrationResult> end, const TCalibrationSettings& settings)
{
    if (!end.Failure.isEmpty()) {
        Messages().ShowMessage(this, Caption, end.Failure, TMessageSeam::TKind::Warning);
    } else if (end.Result && !end.Result->Cancelled) {
        result_ = std::move(end.Result);
        resultSettings_ = settings;
        ShowResult();
    } else {
        progress_->setValue(0);
    }
    SetIdle(true);
    emit FitEnded();
}

void TCalibrationDialog::ShowResult()
{
    const TCalibrationResult& r = *result_;
    table_->setRowCount(static_cast<int>(r.Params.size()));
    for (int i = 0; i < static_cast<int>(r.Params.size()); ++i) {
        const TFittedParam& p = r.Params[static_cast<std::size_t>(i)];
        QStringList notes;
        if (p.AtBound)
            notes << QStringLiteral("на границе");
        if (p.Unidentified)
            notes << QStringLiteral("не определяется данными");
        const QStringList cells = {Name(p.Field), FormatNumber(p.Value),
                                   FormatNumber(p.Low) + QStringLiteral(" … ") + FormatNumber(p.High),
                                   notes.join(QStringLiteral(", "))};
        for (int c = 0; c < cells.size(); ++c)
            table_->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    charts_[0]->SetData(r.ObservedIdu, r.FittedIdu, hindcastMonth_, hindcastYear_);
    charts_[1]->SetData(r.ObservedNonIdu, r.FittedNonIdu, hindcastMonth_, hindcastYear_);
    if (r.AllRunsFailed)
        summary_->setText(QStringLiteral("Every hindcast run failed on an arithmetic error: nothing was fitted."));
    else
        summary_->setText(QStringLiteral("Целевая функция: %1. Средняя абсолютная ошибка годовых сумм: %2 %. "
                                         "Запусков модели: %3.")
                              .arg(FormatNumber(r.Objective), FormatNumber(r.YearlyMape))
                              .arg(r.Evaluations));
}

void TCalibrationDialog::ApplyClick()
{
    if (!result_ || !document_)
        return;
    // As if typed: the box shows the value, then its exit handler takes it over.
    for (const TFittedParam& p : result_->Params)
        for (const TParameterRow& row : ParameterRows)
            if (row.Field == p.Member()) {
                SetBoxText(*document_->ComboBox(row.UserBox), FormatNumber(p.Value));
                document_->UserBoxExit(row.UserBox);
            }
}

void TCalibrationDialog::RangesClick()
{
    if (!result_ || !document_)
        return;
    document_->SetUncertaintyRanges(CalibrationRanges(*result_));
}

void TCalibrationDialog::reject()
{
    // Closing stops a fit still going; its end changes nothing.
    runner_->Cancel();
    QDialog::reject();
}
