#pragma once
// The model's names of parameters, outcomes and presets as the windows and
// pages show them: the tables' UTF-8 texts as QString.
#include <QString>
#include <cstddef>

#include "model/comparison.h"
#include "model/outcomes.h"
#include "model/parameters.h"
#include "model/presets.h"
#include "model/ranges.h"

// The outcome's caption for the user (Russian, with its unit).
inline QString OutcomeCaption(TOutcome outcome) { return QString::fromUtf8(OutcomeInfo(outcome).Caption); }

// The same with the unit of a present value too, which the caption leaves
// out: the summary table's unit of GDP present value.
inline QString OutcomeCaptionWithUnit(TOutcome outcome)
{
    const QString caption = OutcomeCaption(outcome);
    if (*OutcomeInfo(outcome).Unit == 0)
        return caption + QStringLiteral(" (") + QString::fromUtf8(SummaryColumns[0].UnitRu) + QLatin1Char(')');
    return caption;
}

// The parameter's label lines on one line; empty for an index beyond the table.
inline QString ParamCaption(std::size_t field)
{
    return field < ScenarioParameters.size() ? QString::fromStdString(ParameterCaption(ScenarioParameters[field]))
                                             : QString();
}

// The same caption with its brackets closed (the label lines leave one open),
// as a sentence or a table shows it.
inline QString ClosedParamCaption(std::size_t field)
{
    QString caption = ParamCaption(field);
    for (auto open = caption.count(QLatin1Char('(')) - caption.count(QLatin1Char(')')); open > 0; --open)
        caption += QLatin1Char(')');
    return caption;
}

// The parameter as a dialog's row names it: the closed caption with its unit;
// the three transmission rates, whose labels name only the group, say they
// are rates.
inline QString ParamLabel(std::size_t field)
{
    if (field >= ScenarioParameters.size())
        return QString();
    QString caption = ClosedParamCaption(field);
    if (QLatin1String(ScenarioParameters[field].Name).startsWith(QLatin1String("Transmission")))
        caption = QStringLiteral("Темп передачи: ") + caption.left(1).toLower() + caption.mid(1);
    const QString unit = QString::fromUtf8(ScenarioParameters[field].Unit);
    if (!unit.isEmpty() && !caption.contains(QLatin1Char('(')))
        caption += QStringLiteral(" (") + unit + QLatin1Char(')');
    return caption;
}

// What a range moves, for the user: the parameter's caption, and for a knot of
// its path "… в 2030-12" (the knot's value) or "…: месяц узла 2030-12".
inline QString RangeCaption(const TParamRange& range)
{
    const QString caption = ParamCaption(range.Field);
    if (range.Target == TRangeTarget::Constant)
        return caption;
    const QString month = QStringLiteral("%1-%2")
                              .arg(CalendarYearOf(range.KnotAt), 4, 10, QLatin1Char('0'))
                              .arg(CalendarMonthOf(range.KnotAt), 2, 10, QLatin1Char('0'));
    return range.Target == TRangeTarget::KnotValue ? caption + QStringLiteral(" в ") + month
                                                   : caption + QStringLiteral(": месяц узла ") + month;
}

// The parameter's unit (Russian).
inline QString ParamUnit(std::size_t field)
{
    return field < ScenarioParameters.size() ? QString::fromUtf8(ScenarioParameters[field].Unit) : QString();
}

// The preset's name for the user, its Russian caption from the preset table.
inline QString PresetName(TPreset preset) { return QString::fromUtf8(PresetCaption(preset)); }
