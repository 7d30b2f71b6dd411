#pragma once
// The captions of the seventeen scenario parameters as the scenario window's
// rows show them above their boxes (UTF-8), for every place that names a
// parameter to the user: the scenario window, the analysis dialogs, charts.
#include <array>

#include "model/workspace.h"

struct TParamLabel {
    double TScenarioParams::*Member;
    std::array<const char*, 3> Lines; // label lines; unused lines are nullptr
};

inline constexpr std::array<TParamLabel, 17> ScenarioParamLabels = {{
    {&TScenarioParams::TransmissionIdu, {"Среди  внутривенных наркоманов"}},
    {&TScenarioParams::TransmissionNonIdu, {"Среди ненаркоманов"}},
    {&TScenarioParams::TransmissionIduToNonIdu, {"От внутривенных наркоманов ", "ненаркоманам"}},
    {&TScenarioParams::ArvCoverage, {"Процент ВИЧ-инфицированных", "получающих  антиретровиры"}},
    {&TScenarioParams::ArvMonthlyCost, {"Месячная стоимость антиретровиров", "на инфицированного (тыс. руб.)"}},
    {&TScenarioParams::CareCoverage, {"Процент ВИЧ-инфицированных ", "охваченных бесплатной мед.помощью"}},
    {&TScenarioParams::CareMonthlyCost, {"Месячные затраты на мед. помощь", "на инфицированного (тыс.руб.)"}},
    {&TScenarioParams::PopulationGrowth, {"Рост населения (%)"}},
    {&TScenarioParams::LabourForceShare, {"Активная раб.сила в процентах от ", "общего населения"}},
    {&TScenarioParams::IduGrowth, {"Рост внутривенных наркоманов (%)"}},
    {&TScenarioParams::Multiplier,
     {"Множитель", "(зарегистрированные  случаи ВИЧ * ", "*множитель =реальное число ВИЧ"}},
    {&TScenarioParams::PublicInvestmentShare, {"Процент гос. инвестиций ", "от гос. доходах"}},
    {&TScenarioParams::PrivateSavingsShare, {"Процент частных инвестиций ", "(накоплений) в чистом доходе"}},
    {&TScenarioParams::InterestRate, {"Внутренняя процентная ставка (%)"}},
    {&TScenarioParams::TaxRate, {"Ставка налогообложения (%)"}},
    {&TScenarioParams::PreventionBudget, {"Бюджетные затраты на  программы", "предотвращения ВИЧ (млрд. руб.)"}},
    {&TScenarioParams::MinPublicSpending, {"Минимальные необходимые гос. ", "расходы (% ВВП) "}},
}};

// The label lines of the parameter held in member (all nullptr for none).
constexpr std::array<const char*, 3> ParamLabelLines(double TScenarioParams::*member)
{
    for (const TParamLabel& label : ScenarioParamLabels)
        if (label.Member == member)
            return label.Lines;
    return {};
}
