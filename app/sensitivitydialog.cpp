/*
 * Lets the user pick the outcome, how parameters vary (± percent around the scenario's values, or
 * the window's uncertainty ranges) and which parameters take part. Settings turns the current
 * choices into ranges, keeping only those whose box is enabled and checked. Validate checks them,
 * and accept keeps the dialog open while a problem remains. UpdateParameterBoxes enables the boxes
 * that fit the chosen mode. UpdateRangeNote shows the filler's note and is refreshed whenever a
 * box, the percent text or the mode changes.
 */
#include "app/sensitivitydialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/paramentry.h"
#include "platform/seams.h"
#include "charts/tornado.h"

namespace {

// The percent box's initial text.
constexpr double DefaultPercent = 10;

} // namespace

TSensitivityDialog::TSensitivityDialog(const TScenarioParams& base, std::vector<TParamRange> ranges, QWidget* parent)
    : QDialog(parent), base_(base), ranges_(std::move(ranges))
{
    setObjectName(QStringLiteral("SensitivityDialog"));
    setWindowTitle(QStringLiteral("Чувствительность"));
    auto* layout = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    outcomeBox_ = new QComboBox(this);
    outcomeBox_->setObjectName(QStringLiteral("OutcomeBox"));
    for (const TOutcomeInfo& outcome : Outcomes)
        outcomeBox_->addItem(OutcomeCaption(outcome.Outcome));
    form->addRow(QStringLiteral("Показатель:"), outcomeBox_);
    layout->addLayout(form);

    auto* variation = new QGroupBox(QStringLiteral("Вариация параметров"), this);
    variation->setObjectName(QStringLiteral("VariationGroup"));
    auto* variationLayout = new QGridLayout(variation);
    percentRadio_ = new QRadioButton(QStringLiteral("± % от значения, для всех:"), variation);
    percentRadio_->setObjectName(QStringLiteral("PercentRadio"));
    percentEdit_ = new QLineEdit(FormatNumber(DefaultPercent), variation);
    percentEdit_->setObjectName(QStringLiteral("PercentEdit"));
    rangesRadio_ = new QRadioButton(QStringLiteral("диапазоны анализа неопределенности"), variation);
    rangesRadio_->setObjectName(QStringLiteral("RangesRadio"));
    // Without uncertainty ranges only the percent mode can be chosen, and it is preselected; with
    // ranges, the ranges mode is preselected.
    rangesRadio_->setEnabled(!ranges_.empty());
    (ranges_.empty() ? percentRadio_ : rangesRadio_)->setChecked(true);
    variationLayout->addWidget(percentRadio_, 0, 0);
    variationLayout->addWidget(percentEdit_, 0, 1);
    variationLayout->addWidget(rangesRadio_, 1, 0, 1, 2);
    layout->addWidget(variation);

    auto* parameters = new QGroupBox(QStringLiteral("Параметры"), this);
    parameters->setObjectName(QStringLiteral("ParametersGroup"));
    auto* parameterLayout = new QVBoxLayout(parameters);
    // In the order of the scenario window's rows.
    for (const TParameterRow& row : ParameterRows) {
        // Boxes are stored by the parameter's index, not by row, so Settings can look up a range's
        // Field directly.
        const std::size_t field = ParameterIndex(*FindParameter(row.Field));
        // A parameter on a path moves by its knots.
        const bool onPath = base_.Paths.Find(row.Field) != nullptr;
        auto* box =
            new QCheckBox(ParamCaption(field) + (onPath ? QStringLiteral(" (узлы пути)") : QString()), parameters);
        box->setObjectName(QStringLiteral("Param_") + QLatin1String(ScenarioParameters[field].Name));
        // Every parameter starts out chosen.
        box->setChecked(true);
        parameterBoxes_[field] = box;
        parameterLayout->addWidget(box);
    }
    auto* choice = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("Все"), parameters);
    all->setObjectName(QStringLiteral("AllParamsButton"));
    auto* none = new QPushButton(QStringLiteral("Ни одного"), parameters);
    none->setObjectName(QStringLiteral("NoParamsButton"));
    choice->addWidget(all);
    choice->addWidget(none);
    choice->addStretch();
    parameterLayout->addLayout(choice);
    layout->addWidget(parameters);
    rangeNoteLabel_ = new QLabel(this);
    rangeNoteLabel_->setObjectName(QStringLiteral("RangeNoteLabel"));
    rangeNoteLabel_->setWordWrap(true);
    layout->addWidget(rangeNoteLabel_);
    for (QCheckBox* box : parameterBoxes_)
        connect(box, &QCheckBox::toggled, this, &TSensitivityDialog::UpdateRangeNote);
    connect(percentEdit_, &QLineEdit::textChanged, this, &TSensitivityDialog::UpdateRangeNote);
    // Disabled boxes are skipped, so in the ranges mode "Все" does not choose parameters that have
    // no range.
    const auto checkAll = [this](bool checked) {
        for (QCheckBox* box : parameterBoxes_)
            if (box->isEnabled())
                box->setChecked(checked);
    };
    connect(all, &QPushButton::clicked, this, [checkAll] { checkAll(true); });
    connect(none, &QPushButton::clicked, this, [checkAll] { checkAll(false); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TSensitivityDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TSensitivityDialog::reject);
    layout->addWidget(buttons);

    // The two radio buttons share the group box and exclude each other, so this one toggled signal
    // covers a change of either; the direct call below sets the first state.
    connect(percentRadio_, &QRadioButton::toggled, this, &TSensitivityDialog::UpdateParameterBoxes);
    UpdateParameterBoxes();
}

void TSensitivityDialog::UpdateParameterBoxes()
{
    const bool percent = percentRadio_->isChecked();
    percentEdit_->setEnabled(percent);
    // With the uncertainty ranges, a parameter without one stays fixed.
    for (std::size_t field = 0; field < parameterBoxes_.size(); ++field) {
        // Example: with ranges for fields 0 and 4, only those two boxes stay enabled in the ranges
        // mode.
        const bool hasRange = std::any_of(ranges_.begin(), ranges_.end(),
                                          [field](const TParamRange& range) { return range.Field == field; });
        parameterBoxes_[field]->setEnabled(percent || hasRange);
    }
    UpdateRangeNote();
}

std::optional<TPercentFill> TSensitivityDialog::Fill() const
{
    const std::optional<double> percent = ParseNumber(percentEdit_->text().trimmed());
    // There is no fill, and so no note, in the ranges mode or while the percent is not a number in
    // (0, 100].
    if (!percentRadio_->isChecked() || !percent || !(*percent > 0 && *percent <= 100))
        return std::nullopt;
    TPercentFill fill = FillAroundParams(base_, *percent);
    // A parameter not chosen is not the filler's to tell about.
    for (std::size_t field = 0; field < parameterBoxes_.size(); ++field)
        if (!parameterBoxes_[field]->isChecked())
            std::erase(fill.Unmoved, field);
    return fill;
}

std::string TSensitivityDialog::RangeNote() const
{
    const std::optional<TPercentFill> fill = Fill();
    // The note comes from the fill together with the ranges Settings would hand to the analysis;
    // it is empty when there is no fill.
    return fill ? PercentFillMessage(StillFilled(*fill, Settings().Ranges)) : std::string();
}

void TSensitivityDialog::UpdateRangeNote()
{
    const QString note = QString::fromStdString(RangeNote());
    rangeNoteLabel_->setText(note);
    // Hidden while there is nothing to tell.
    rangeNoteLabel_->setVisible(!note.isEmpty());
}

QString TSensitivityDialog::Validate() const
{
    // Checks run in this order and the first problem found is returned: the percent text, at least
    // one chosen parameter, the ranges as a set, each range's domain, then the ranges' fit to the
    // scenario's values. Example: "0" gives the second percent message, and "abc" gives the first.
    if (percentRadio_->isChecked()) {
        const QString text = percentEdit_->text().trimmed();
        const std::optional<double> percent = ParseNumber(text);
        if (!percent)
            return QStringLiteral("The variation in percent must be a number, not \"%1\".").arg(text);
        if (!(*percent > 0 && *percent <= 100))
            return QStringLiteral("The variation in percent must be above 0 and at most 100, not %1.").arg(text);
    }
    const TSensitivitySettings settings = Settings();
    if (settings.Ranges.empty())
        return QStringLiteral("Choose at least one parameter for the sensitivity analysis.");
    if (const std::string problem = CheckParamRanges(settings.Ranges); !problem.empty())
        return QString::fromStdString(problem);
    // The uncertainty analysis's ranges may come from a scenario file.
    for (const TParamRange& range : settings.Ranges)
        if (const std::string problem = CheckRangeDomain(range); !problem.empty())
            return QString::fromStdString(problem);
    return QString::fromStdString(CheckRangesFitParams(settings.Ranges, base_));
}

TSensitivitySettings TSensitivityDialog::Settings() const
{
    TSensitivitySettings settings;
    // The combo index is cast straight to TOutcome, which holds only while Outcomes adds the items
    // in the enumeration's order.
    settings.Outcome = static_cast<TOutcome>(outcomeBox_->currentIndex());
    const bool percent = percentRadio_->isChecked();
    // An unreadable percent becomes 0 here; Validate refuses it before the dialog can be accepted.
    const std::vector<TParamRange> ranges =
        percent ? FillAroundParams(base_, ParseNumber(percentEdit_->text().trimmed()).value_or(0)).Ranges : ranges_;
    // A range whose Field is beyond the boxes is left out, as is one whose box is unchecked or
    // disabled.
    for (const TParamRange& range : ranges)
        if (range.Field < parameterBoxes_.size() && parameterBoxes_[range.Field]->isEnabled() &&
            parameterBoxes_[range.Field]->isChecked())
            settings.Ranges.push_back(range);
    return settings;
}

void TSensitivityDialog::accept()
{
    const QString message = Validate();
    if (!message.isEmpty()) {
        // On a problem the dialog stays open; QDialog::accept runs only once Validate returns
        // nothing.
        Messages().ShowMessage(this, QString::fromLatin1(InputErrorCaption), message, TMessageSeam::TKind::Warning);
        return;
    }
    QDialog::accept();
}
