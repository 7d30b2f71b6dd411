/*
 * Reads a range for each parameter from a table of boxes, runs an ensemble of the scenario's
 * user-defined parameters as a background job and hands the resulting bands to the chart window.
 * ReadRangeTexts turns one row's texts into a range, nothing or a message. ReadPlan applies it to
 * each enabled row and adds runs, seed and method. StartClick stores the ranges on the scenario
 * window and starts RunUncertainty on a copy of the workspace. Finished shows the summary and
 * passes TEnsembleBands to the palette form and the scenario window. Posterior draws, when
 * present, replace the fitted parameters' ranges.
 */
#include "app/uncertainty.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/export.h"
#include "app/mdichild.h"
#include "app/patheditor.h"
#include "charts/palette.h"
#include "charts/vocabulary.h"
#include "platform/caption.h"
#include "platform/seams.h"

namespace {

// The distribution box's items, in TDistributionKind order.
const std::array<const char*, 2> KindCaptions = {"равномерное", "треугольное"};
// The sampling box's items, in TSamplingMethod order.
const std::array<const char*, 2> MethodCaptions = {"латинский гиперкуб", "случайная выборка"};

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// A caption and the parameter's name, as every message about a box names it.
QString Named(const TParamRange& target)
{
    return QStringLiteral("\"%1\" (%2)").arg(RangeCaption(target), QString::fromStdString(RangeName(target)));
}

bool SameTarget(const TParamRange& a, const TParamRange& b)
{
    // Two ranges address the same row when field, target kind and knot index agree; bounds,
    // distribution and KnotAt are ignored.
    return a.Field == b.Field && a.Target == b.Target && a.Knot == b.Knot;
}

// A box's number: nothing for an empty box, NaN for a text that is no number.
std::optional<double> ReadEnd(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // The NaN stands for unparsable text so that ReadRangeTexts can report it with isnan before
    // any check for a missing end.
    return ParseNumber(text.trimmed()).value_or(std::nan(""));
}

// A summary number: five significant digits are more than the ranges justify.
QString Rounded(double value) { return QLocale().toString(value, 'g', 5); }
// From the 5th to the 95th percentile, e.g. P5 = 12.3456 and P95 = 98.7654 give "12.346 ...
// 98.765" in the locale's number format.
QString Band(const TQuantiles& q) { return Rounded(q.P5) + QStringLiteral(" ... ") + Rounded(q.P95); }

} // namespace

TRangeReading ReadRangeTexts(std::size_t field, const TRangeTexts& texts)
{
    // The overload below reads only the placeholder's field, target, knot and KnotAt; its zero
    // bounds play no part.
    return ReadRangeTexts(UniformRange(field, 0, 0), texts);
}

TRangeReading ReadRangeTexts(const TParamRange& target, const TRangeTexts& texts)
{
    const std::size_t field = target.Field;
    const bool triangular = texts.Kind == TDistributionKind::Triangular;
    const std::optional<double> low = ReadEnd(texts.Low);
    const std::optional<double> high = ReadEnd(texts.High);
    const std::optional<double> mode = triangular ? ReadEnd(texts.Mode) : std::nullopt;
    // All boxes empty keeps the parameter fixed, which is no error. In a uniform row the Mode box
    // is not read, so text left there doesn't count.
    if (!low && !high && !mode)
        return std::monostate{};
    const QString name = Named(target);
    const auto notNumber = [&](const char* end, const QString& text) {
        return QStringLiteral("The %1 of %2 is not a number: \"%3\".").arg(Text(end), name, text.trimmed());
    };
    // Unparsable text is reported first, box by box, before any missing end: "abc" in Low with
    // High empty names the bad text.
    if (low && std::isnan(*low))
        return notNumber("low end", texts.Low);
    if (high && std::isnan(*high))
        return notNumber("high end", texts.High);
    if (mode && std::isnan(*mode))
        return notNumber("most likely value", texts.Mode);
    // One end without the other is refused, e.g. Low 5 with High empty.
    if (!low || !high)
        return QStringLiteral("Give both the low and the high end of %1, or leave both empty to keep it fixed.")
            .arg(name);
    if (triangular && !mode)
        return QStringLiteral("The triangular distribution of %1 needs its most likely value.").arg(name);
    // The builders know only the field, so the row's target, knot and KnotAt are copied onto the
    // range afterwards.
    TParamRange range = triangular ? TriangularRange(field, *low, *mode, *high) : UniformRange(field, *low, *high);
    range.Target = target.Target;
    range.Knot = target.Knot;
    range.KnotAt = target.KnotAt;
    // The domain check runs only on a range that passed CheckParamRange. In both messages the
    // range's label is replaced by the caption-and-name form the other messages here use.
    if (const std::string problem = CheckParamRange(range); !problem.empty())
        return QString::fromStdString(problem).replace(QString::fromStdString(RangeLabel(range)), name);
    if (const std::string problem = CheckRangeDomain(range); !problem.empty())
        return QString::fromStdString(problem).replace(QString::fromStdString(RangeLabel(range)), name);
    return range;
}

// ---- The runs ----

namespace {

// What the runs read: their own copy of the workspace, since the windows may
// change theirs meanwhile, and the memory the dialog keeps between analyses.
struct TUncertaintyInput {
    TModelWorkspace Workspace;
    // Memory is shared with the dialog, so what one analysis stores is there for the next.
    // Posterior is shared as well, so it stays alive for the job even if the dialog drops its own
    // pointer.
    TSamplingPlan Plan;
    std::shared_ptr<TEnsembleMemory> Memory;
    std::shared_ptr<const TPosteriorResult> Posterior; // null: every parameter from the plan
};

TEnsembleResult RunUncertainty(const TUncertaintyInput& input, const TParallelControl& control)
{
    TEnsembleSettings settings;
    settings.Sampling = input.Plan;
    settings.Parallel = control;
    settings.Memory = input.Memory.get();
    if (const TPosteriorResult* posterior = input.Posterior.get())
        settings.SetDrawn = [posterior](std::uint64_t run, TScenarioParams& params) {
            params = PosteriorDrawParams(*posterior, params, run % posterior->Draws.size());
        };
    // Every run starts from the copied workspace's own UserParams.
    return RunEnsemble(input.Workspace, input.Workspace.UserParams, settings);
}

} // namespace

TUncertaintyDialog::TUncertaintyDialog(TMDIChild& document, TPaletteForm& palette, QWidget* parent)
    : QDialog(parent), document_(&document), palette_(palette)
{
    setObjectName(QStringLiteral("UncertaintyDialog"));
    setWindowTitle(QStringLiteral("Неопределенность: ") + document.windowTitle());
    // BuildTable comes first: BuildControls puts table_ in the layout, ShowRanges fills its rows,
    // and ShowPosterior runs last so it clears and disables fitted rows even after ShowRanges
    // wrote into them.
    BuildTable();
    BuildControls();
    ShowRanges(document.UncertaintyRanges());
    ShowPosterior();
}

// With the window's posterior draws the fitted parameters come from them:
// their rows take no range, and the runs default to one a draw.
void TUncertaintyDialog::ShowPosterior()
{
    // Read from the scenario window on each call; null without a window or without a posterior.
    posterior_ = document_ ? document_->UncertaintyPosterior() : nullptr;
    posteriorLabel_->setVisible(posterior_ != nullptr);
    if (!posterior_ || posterior_->Draws.empty()) {
        posterior_.reset();
        return;
    }
    posteriorLabel_->setText(QStringLiteral("Параметры из апостериорного распределения: %1 выборок (%2)")
                                 .arg(posterior_->Draws.size())
                                 .arg(QString::fromStdString(PosteriorParamList(*posterior_))));
    // Rows match by parameter name, so a parameter on a path loses its constant row and all its
    // knot rows to the posterior.
    for (TRow& row : rows_)
        for (const std::string& name : posterior_->Names)
            if (name == ScenarioParameters[row.Field].Name) {
                row.Low->clear();
                row.Mode->clear();
                row.High->clear();
                for (QWidget* box : std::initializer_list<QWidget*>{row.Kind, row.Low, row.Mode, row.High})
                    box->setEnabled(false);
            }
    const std::size_t draws = posterior_->Draws.size();
    // Suggests one run per draw only when that count is allowed; otherwise runsEdit_ keeps its
    // text.
    if (draws >= static_cast<std::size_t>(MinRunCount) && draws <= static_cast<std::size_t>(MaxRunCount))
        runsEdit_->setText(QString::number(draws));
}

// The ranges the window holds (the last analysis's, or a calibration's
// intervals) in the boxes of their rows; the other rows stay fixed.
void TUncertaintyDialog::ShowRanges(const std::vector<TParamRange>& ranges)
{
    for (const TParamRange& range : ranges)
        for (TRow& row : rows_)
            if (SameTarget(row.Target, range) && row.Low->isEnabledTo(table_)) {
                // The combo's index follows TDistributionKind, as KindCaptions is in that order.
                row.Kind->setCurrentIndex(static_cast<int>(range.Kind));
                row.Low->setText(FormatNumber(range.Low));
                if (range.Kind == TDistributionKind::Triangular)
                    row.Mode->setText(FormatNumber(range.Mode));
                else
                    row.Mode->clear();
                row.High->setText(FormatNumber(range.High));
            }
}

void TUncertaintyDialog::BuildTable()
{
    table_ = new QWidget(this);
    table_->setObjectName(QStringLiteral("ParameterTable"));
    auto* grid = new QGridLayout(table_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    const char* headers[] = {"Параметр", "Значение", "Распределение", "Нижняя граница", "Мода", "Верхняя граница"};
    for (int column = 0; column < 6; ++column) {
        auto* header = new QLabel(Text(headers[column]), table_);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        grid->addWidget(header, 0, column);
    }
    // Values and paths come from the palette form's workspace, the same one FillClick and
    // StartClick read.
    const TScenarioParams& params = palette_.Workspace().UserParams;
    // The rows first, then their boxes: the handlers hold on to their rows.
    for (const TParameterRow& parameterRow : ParameterRows) {
        TRow row;
        row.Row = &parameterRow;
        row.Field = ParameterIndex(*FindParameter(row.Row->Field));
        row.Target = UniformRange(row.Field, 0, 0);
        rows_.push_back(row);
        // Each parameter gives its constant row, then, on a path, two rows per knot: value first,
        // then month. row is pushed by value, so reassigning Target between pushes makes separate
        // rows.
        if (const TParamPath* path = params.Paths.Find(row.Row->Field))
            for (std::uint32_t k = 0; k < path->Knots.size(); ++k) {
                row.Target = KnotValueRange(row.Field, params, k, 0, 0);
                rows_.push_back(row);
                row.Target = KnotMonthRange(row.Field, params, k, 0, 0);
                rows_.push_back(row);
            }
    }
    int line = 0;
    // rows_ does not grow after this point, so the &row each combo handler captures keeps pointing
    // at a live element.
    for (TRow& row : rows_) {
        ++line;
        const TParamPath* path = params.Paths.Find(row.Row->Field);
        const QString name = QString::fromStdString(RangeName(row.Target));
        auto* caption = new QLabel(row.Target.Target == TRangeTarget::Constant ? ParamLabel(row.Target.Field)
                                                                               : RangeCaption(row.Target),
                                   table_);
        caption->setToolTip(name);
        grid->addWidget(caption, line, 0);
        QString value;
        switch (row.Target.Target) {
        case TRangeTarget::Constant:
            // A constant on a path shows the path's summary instead of its constant. Otherwise the
            // member pointer reads the parameter's value from params.
            value = path ? PathSummary(*path) : FormatNumber(params.*row.Row->Field);
            break;
        case TRangeTarget::KnotValue:
            // path is non-null here: knot rows are made only for fields that have a path.
            value = FormatNumber(path->Knots[row.Target.Knot].Value);
            break;
        case TRangeTarget::KnotMonth:
            value = QStringLiteral("± мес.");
            break;
        }
        row.Value = new QLineEdit(value, table_);
        row.Value->setObjectName(QStringLiteral("Value") + name);
        row.Value->setReadOnly(true);
        row.Value->setFocusPolicy(Qt::ClickFocus);
        row.Value->setCursorPosition(0);
        // Wide enough for the whole value, up to the width of a path's summary
        // of two dozen characters; the whole text in the tool tip.
        row.Value->setMinimumWidth(
            std::min(row.Value->fontMetrics().horizontalAdvance(row.Value->text() + QStringLiteral("00")),
                     24 * row.Value->fontMetrics().averageCharWidth()) +
            2 * row.Value->style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
        row.Value->setToolTip(row.Value->text());
        grid->addWidget(row.Value, line, 1);
        row.Kind = new QComboBox(table_);
        row.Kind->setObjectName(QStringLiteral("Kind") + name);
        for (const char* kind : KindCaptions)
            row.Kind->addItem(Text(kind));
        grid->addWidget(row.Kind, line, 2);
        int column = 3;
        for (auto [edit, prefix] : {std::pair{&row.Low, "Low"}, {&row.Mode, "Mode"}, {&row.High, "High"}}) {
            *edit = new QLineEdit(table_);
            (*edit)->setObjectName(Text(prefix) + name);
            (*edit)->setMaximumWidth(90);
            grid->addWidget(*edit, line, column++);
        }
        connect(row.Kind, &QComboBox::currentIndexChanged, this, [this, &row] { KindChanged(row); });
        // The first addItem set the index before the connection existed, so the Mode box's state
        // is set here by hand once.
        KindChanged(row);
        if (row.Target.Target == TRangeTarget::Constant && path) {
            // The parameter follows its path: its constant is not read, its knots take the ranges.
            for (QWidget* box : std::initializer_list<QWidget*>{row.Kind, row.Low, row.Mode, row.High}) {
                box->setEnabled(false);
                box->setToolTip(QStringLiteral("Параметр меняется по пути: диапазоны задаются для его узлов"));
            }
        } else if (row.Target.Target == TRangeTarget::KnotMonth) {
            for (QLineEdit* box : {row.Low, row.Mode, row.High})
                box->setToolTip(QStringLiteral("Целые месяцы до (-) и после (+) месяца узла"));
        }
    }
}

void TUncertaintyDialog::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);

    auto* fill = new QHBoxLayout;
    fill->addWidget(new QLabel(QStringLiteral("± % для всех:"), this));
    percentEdit_ = new QLineEdit(QStringLiteral("20"), this);
    percentEdit_->setObjectName(QStringLiteral("PercentEdit"));
    percentEdit_->setMaximumWidth(60);
    fill->addWidget(percentEdit_);
    fillButton_ = new QPushButton(QStringLiteral("Заполнить"), this);
    fillButton_->setObjectName(QStringLiteral("FillButton"));
    // Enter in a box then doesn't press Fill; Start is the one button left auto-default.
    fillButton_->setAutoDefault(false);
    fill->addWidget(fillButton_);
    fill->addStretch();
    layout->addLayout(fill);

    auto* settings = new QHBoxLayout;
    settings->addWidget(new QLabel(QStringLiteral("Число прогонов:"), this));
    runsEdit_ = new QLineEdit(QString::number(DefaultRunCount), this);
    runsEdit_->setObjectName(QStringLiteral("RunsEdit"));
    runsEdit_->setMaximumWidth(70);
    settings->addWidget(runsEdit_);
    auto* runLimits = new QLabel(
        QStringLiteral("(от %1 до %2)").arg(QLocale().toString(MinRunCount), QLocale().toString(MaxRunCount)), this);
    runLimits->setObjectName(QStringLiteral("RunLimitsLabel"));
    settings->addWidget(runLimits);
    settings->addWidget(new QLabel(QStringLiteral("Начальное число:"), this));
    seedEdit_ = new QLineEdit(QString::number(DefaultSeed), this);
    seedEdit_->setObjectName(QStringLiteral("SeedEdit"));
    seedEdit_->setMaximumWidth(110);
    settings->addWidget(seedEdit_);
    settings->addWidget(new QLabel(QStringLiteral("Выборка:"), this));
    methodBox_ = new QComboBox(this);
    methodBox_->setObjectName(QStringLiteral("MethodBox"));
    for (const char* method : MethodCaptions)
        methodBox_->addItem(Text(method));
    settings->addWidget(methodBox_);
    settings->addStretch();
    layout->addLayout(settings);

    auto* progress = new QHBoxLayout;
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar1"));
    // StartClick resets the range to the planned run count; DefaultRunCount only sizes the idle
    // bar.
    progressBar_->setRange(0, DefaultRunCount);
    progressBar_->setValue(0);
    progress->addWidget(progressBar_, 1);
    cancelButton_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    cancelButton_->setAutoDefault(false);
    progress->addWidget(cancelButton_);
    layout->addLayout(progress);

    posteriorLabel_ = new QLabel(this);
    posteriorLabel_->setObjectName(QStringLiteral("PosteriorLabel"));
    posteriorLabel_->setWordWrap(true);
    posteriorLabel_->hide();
    // Inserted at index 1, directly under the table, although built after the other rows.
    layout->insertWidget(1, posteriorLabel_);

    summaryMemo_ = new QPlainTextEdit(this);
    summaryMemo_->setObjectName(QStringLiteral("SummaryMemo"));
    summaryMemo_->setReadOnly(true);
    summaryMemo_->setMinimumHeight(110);
    layout->addWidget(summaryMemo_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    startButton_ = new QPushButton(QStringLiteral("Старт"), this);
    startButton_->setObjectName(QStringLiteral("StartButton"));
    exportButton_ = new QPushButton(QStringLiteral("Экспорт..."), this);
    exportButton_->setObjectName(QStringLiteral("ExportButton"));
    exportButton_->setAutoDefault(false);
    closeButton_ = new QPushButton(QStringLiteral("Закрыть"), this);
    closeButton_->setObjectName(QStringLiteral("CloseButton"));
    closeButton_->setAutoDefault(false);
    for (QPushButton* button : {startButton_, exportButton_, closeButton_})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    connect(fillButton_, &QPushButton::clicked, this, &TUncertaintyDialog::FillClick);
    connect(startButton_, &QPushButton::clicked, this, &TUncertaintyDialog::StartClick);
    connect(exportButton_, &QPushButton::clicked, this, &TUncertaintyDialog::ExportClick);
    connect(closeButton_, &QPushButton::clicked, this, &TUncertaintyDialog::reject);
    runner_ = new TJobRunner(*this);
    // The runner is given the bar and the Cancel button; SetRunning(false) then sets the idle
    // enabled states.
    runner_->ShowProgressIn(*progressBar_, *cancelButton_);
    SetRunning(false);
}

void TUncertaintyDialog::KindChanged(TRow& row)
{
    const bool triangular = row.Kind->currentIndex() == static_cast<int>(TDistributionKind::Triangular);
    // Switching to uniform disables Mode but keeps its text; ReadRangeTexts ignores Mode for
    // uniform rows.
    row.Mode->setEnabled(triangular);
    // The most likely value starts as the scenario's own.
    if (triangular && row.Mode->text().trimmed().isEmpty())
        row.Mode->setText(row.Value->text());
}

void TUncertaintyDialog::ShowError(const QString& text)
{
    Messages().ShowMessage(this, QString::fromLatin1(InputErrorCaption), text, TMessageSeam::TKind::Warning);
}

void TUncertaintyDialog::FillClick()
{
    const std::optional<double> percent = ParseNumber(percentEdit_->text().trimmed());
    // Zero is accepted; negative, infinite or unparsable text is refused and focused.
    if (!percent || !std::isfinite(*percent) || *percent < 0) {
        ShowError(QStringLiteral("The percentage for all parameters must be a number of 0 or more."));
        percentEdit_->setFocus();
        return;
    }
    // fill_ keeps the filler's ranges so that RangeNote can later tell which rows still hold them.
    fill_ = FillAroundParams(palette_.Workspace().UserParams, *percent);
    for (TRow& row : rows_) {
        if (!row.Low->isEnabledTo(table_))
            continue; // drawn from a posterior, or on a path
        for (const TParamRange& range : fill_->Ranges)
            if (SameTarget(range, row.Target)) {
                row.Kind->setCurrentIndex(static_cast<int>(TDistributionKind::Uniform));
                row.Low->setText(FormatNumber(range.Low));
                row.Mode->clear();
                row.High->setText(FormatNumber(range.High));
                // The texts as written are kept because RangeNote compares them text for text to
                // spot a later edit.
                row.FilledLow = row.Low->text();
                row.FilledHigh = row.High->text();
            }
    }
    // What was clipped, and the parameters the percentage left where they are.
    summaryMemo_->setPlainText(QString::fromStdString(RangeNote({})));
}

std::string TUncertaintyDialog::RangeNote(std::span<const TParamRange> planned) const
{
    // Without a fill there is nothing clipped or left fixed to report, whatever the ranges.
    if (!fill_)
        return {};
    // The ranges as the analysis takes them, with the filler's own for the
    // rows that still hold its texts.
    std::vector<TParamRange> taken;
    const auto push = [&taken](std::span<const TParamRange> ranges, const TParamRange& target) {
        for (const TParamRange& range : ranges)
            if (SameTarget(range, target))
                taken.push_back(range);
    };
    for (const TRow& row : rows_) {
        // A row counts as filled only while enabled, uniform and with both texts unchanged. If the
        // fill wrote Low 8 and High 12 and High is then changed to 13, the row takes its range
        // from planned instead.
        const bool asFilled = row.Low->isEnabled() && row.Low->text() == row.FilledLow &&
                              row.High->text() == row.FilledHigh &&
                              row.Kind->currentIndex() == static_cast<int>(TDistributionKind::Uniform);
        // From FillClick planned is empty, so only unedited filled rows enter taken; a row
        // matching no range in either list adds nothing.
        push(asFilled ? std::span<const TParamRange>(fill_->Ranges) : planned, row.Target);
    }
    return PercentFillMessage(StillFilled(*fill_, taken));
}

// Every box in turn, top to bottom; the first wrong one is told and focused.
std::optional<TSamplingPlan> TUncertaintyDialog::ReadPlan()
{
    TSamplingPlan plan;
    for (TRow& row : rows_) {
        if (!row.Low->isEnabledTo(table_))
            continue; // drawn from a posterior, or on a path
        const TRangeTexts texts{static_cast<TDistributionKind>(row.Kind->currentIndex()), row.Low->text(),
                                row.Mode->text(), row.High->text()};
        // An empty row gives monostate and is skipped without a message.
        const TRangeReading reading = ReadRangeTexts(row.Target, texts);
        if (const auto* error = std::get_if<QString>(&reading)) {
            ShowError(*error);
            // Focus goes to the row's Low box, whichever of its boxes held the bad text.
            row.Low->setFocus();
            return std::nullopt;
        }
        if (const auto* range = std::get_if<TParamRange>(&reading))
            plan.Ranges.push_back(*range);
    }
    bool isNumber = false;
    // A fraction or any non-digit text fails toInt and is refused like an out-of-range count.
    const int runs = runsEdit_->text().trimmed().toInt(&isNumber);
    if (!isNumber || runs < MinRunCount || runs > MaxRunCount) {
        ShowError(QStringLiteral("The number of runs must be a whole number from %1 to %2.")
                      .arg(MinRunCount)
                      .arg(MaxRunCount));
        runsEdit_->setFocus();
        return std::nullopt;
    }
    // toULongLong spans the full unsigned 64-bit range; a value past it fails and is refused.
    const qulonglong seed = seedEdit_->text().trimmed().toULongLong(&isNumber);
    if (!isNumber) {
        ShowError(QStringLiteral("The seed must be a whole number from 0 to 18446744073709551615."));
        seedEdit_->setFocus();
        return std::nullopt;
    }
    // With a posterior the plan may hold no ranges, as the fitted parameters still vary from draw
    // to draw.
    if (plan.Ranges.empty() && !posterior_) {
        ShowError(QStringLiteral("Give a range to at least one parameter (or fill them all with \"%1\").")
                      .arg(fillButton_->text()));
        return std::nullopt;
    }
    plan.Ranges = InRecordOrder(std::move(plan.Ranges));
    plan.RunCount = static_cast<std::uint64_t>(runs);
    plan.Seed = seed;
    // The index follows TSamplingMethod, as MethodCaptions is in that order.
    plan.Method = static_cast<TSamplingMethod>(methodBox_->currentIndex());
    return plan;
}

void TUncertaintyDialog::SetRunning(bool running)
{
    // Disabling table_ locks every row without changing the boxes' own flags, so posterior and
    // path rows stay recognisable through isEnabledTo.
    table_->setEnabled(!running);
    for (QWidget* control : std::initializer_list<QWidget*>{percentEdit_, fillButton_, runsEdit_, seedEdit_, methodBox_,
                                                            startButton_, closeButton_})
        control->setEnabled(!running);
    cancelButton_->setEnabled(running);
    // Export needs bands on the palette form, which may come from an earlier analysis.
    exportButton_->setEnabled(!running && palette_.EnsembleBands() != nullptr);
}

bool TUncertaintyDialog::Running() const { return runner_->Running(); }

void TUncertaintyDialog::StartClick()
{
    // A start while a job is running is ignored.
    if (Running())
        return;
    std::optional<TSamplingPlan> plan = ReadPlan();
    if (!plan)
        return;
    // The window keeps the ranges for its next analysis and for the sensitivity analysis.
    if (document_)
        document_->SetUncertaintyRanges(plan->Ranges);
    // The note is taken now, against the ranges just read, and kept in rangeNote_ for ShowResult
    // and the bands.
    rangeNote_ = RangeNote(plan->Ranges);
    // The workspace is copied into input, so edits in the windows during the run don't reach it;
    // memory_ and posterior_ go in as shared pointers.
    TUncertaintyInput input{palette_.Workspace(), *plan, memory_, posterior_};
    const TEnsembleOrigin origin = EnsembleOriginOf(input.Workspace);
    progressBar_->setRange(0, static_cast<int>(plan->RunCount));
    summaryMemo_->setPlainText(QStringLiteral("Прогоны идут..."));
    SetRunning(true);
    cancelButton_->setFocus();
    runner_->Start(QStringLiteral("Прогоны..."), std::move(input), &RunUncertainty,
                   [this, plan = *plan, origin](TJobEnd<TEnsembleResult> end) {
                       Finished(std::move(end), plan, origin);
                   });
}

void TUncertaintyDialog::CancelClick() { runner_->Cancel(); }

void TUncertaintyDialog::reject()
{
    // Escape or Close while a job runs cancels it and keeps the dialog open; Finished enables the
    // controls again.
    if (Running()) {
        CancelClick();
        return;
    }
    QDialog::reject();
}

void TUncertaintyDialog::Finished(TJobEnd<TEnsembleResult> end, const TSamplingPlan& plan,
                                  const TEnsembleOrigin& origin)
{
    // The runner or the ensemble may report the cancel; either way the palette form keeps its
    // earlier bands.
    if (end.Cancelled || (end.Result && end.Result->Cancelled)) {
        progressBar_->setValue(0);
        summaryMemo_->setPlainText(QStringLiteral("Прогоны отменены."));
        SetRunning(false);
        return;
    }
    if (!end.Failure.isEmpty()) {
        summaryMemo_->clear();
        SetRunning(false);
        // SetRunning(false) comes first, so the dialog is usable again once the message box
        // closes.
        Messages().ShowMessage(this, ProgramCaption(), end.Failure, TMessageSeam::TKind::Error);
        return;
    }
    TEnsembleResult& result = *end.Result;
    ShowResult(result);
    // Statistics exist only when some run completed; otherwise only the summary changes.
    if (result.Statistics && document_) {
        // The charts show the user-defined run the bands belong to, compared
        // with the preset, before the bands join them.
        auto* tabs = document_->findChild<QTabBar*>(QStringLiteral("TabControl1"));
        if (tabs && tabs->currentIndex() != TMDIChild::UserTab)
            tabs->setCurrentIndex(TMDIChild::UserTab);
        if (document_)
            document_->Button1Click();
        auto bands = std::make_shared<TEnsembleBands>();
        bands->Origin = origin;
        // After the move result.Statistics still holds a moved-from value; the copy in Counts is
        // reset so only bands->Statistics carries the statistics.
        bands->Statistics = std::move(*result.Statistics);
        bands->Plan = plan;
        bands->Counts = result;
        bands->Counts.Statistics.reset();
        bands->RangeNote = rangeNote_;
        if (document_)
            document_->State().Uncertainty = bands;
        // One shared bands object goes to both the scenario window's state and the palette form.
        palette_.SetEnsembleBands(std::move(bands));
    }
    // Called after SetEnsembleBands, so the Export button sees the new bands.
    SetRunning(false);
}

void TUncertaintyDialog::ShowResult(const TEnsembleResult& result)
{
    QStringList lines;
    lines << QStringLiteral("Прогонов: %1, завершено: %2, с ошибкой: %3")
                 .arg(result.Runs)
                 .arg(result.Completed)
                 .arg(result.Failed);
    if (result.FirstFailure)
        lines << QStringLiteral("Первая ошибка (прогон %1): %2")
                     .arg(result.FirstFailure->Run)
                     .arg(QString::fromStdString(result.FirstFailure->Message));
    if (result.Statistics) {
        for (std::size_t i = 0; i < EnsembleOutcomeCount; ++i) {
            const TQuantiles& q = result.Statistics->Outcomes[i];
            // One line per ensemble outcome: median 42 with P5 30 and P95 55 gives "…: медиана 42,
            // 90 %: 30 ... 55".
            lines << QStringLiteral("%1: медиана %2, 90 %: %3")
                         .arg(OutcomeCaptionWithUnit(EnsembleOutcomes[i]), Rounded(q.P50), Band(q));
        }
    } else {
        lines << QStringLiteral("Ни один прогон не завершился: полос нет.");
    }
    if (!rangeNote_.empty())
        lines << QString::fromStdString(rangeNote_).split(QLatin1Char('\n'));
    summaryMemo_->setPlainText(lines.join(QLatin1Char('\n')));
}

QString TUncertaintyDialog::Summary() const { return summaryMemo_->toPlainText(); }

void TUncertaintyDialog::ExportClick()
{
    // Exports whatever bands the palette form holds at the time, not only this dialog's last
    // result.
    if (const TEnsembleBands* bands = palette_.EnsembleBands())
        ExportEnsembleResults(this, *bands);
}
