/*
 * Builds the table of the seventeen parameters, tying each name to its member through
 * VELMORA_PARAM, and answers questions about it. These cover lookups by name or member, a row's
 * index, a one-line caption, the domain as text, clamping into a domain, and the list of a
 * record's out-of-domain values. OutOfDomainList joins them: it reads each member through the
 * row's pointer, tests it with Contains and describes the domain with DomainText.
 */
#include "model/parameters.h"

#include <cmath>

#include "model/numtext.h"

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// Coverages, shares and rates of a whole: 0 … 100 %.
constexpr TParamDomain Percent{0, 100};
// Amounts of money, transmission rates and the multiplier: no negative values.
constexpr TParamDomain NonNegative{0, Infinity};
// Growth and interest per year: nothing can shrink by more than all of itself.
constexpr TParamDomain Growth{-100, Infinity};
// The labour force is the divisor of the effective labour index: a share above 0.
constexpr TParamDomain LabourShare{0, 100, true, false};

// Expands to the field's name as a string and a pointer to that same member, so the name and the
// member can never disagree.
#define VELMORA_PARAM(name) #name, &TScenarioParams::name

} // namespace

// The labels are the scenario window's, blanks included as it shows them.
constinit const std::array<TParameterInfo, 17> ScenarioParameters = {{
    {VELMORA_PARAM(PreventionBudget),
     {"Бюджетные затраты на  программы", "предотвращения ВИЧ (млрд. руб.)"},
     "млрд. руб.",
     NonNegative,
     false}, // charged in month 0 only
    {VELMORA_PARAM(ArvCoverage),
     {"Процент ВИЧ-инфицированных", "получающих  антиретровиры"},
     "% инфицированных",
     Percent,
     true},
    {VELMORA_PARAM(CareCoverage),
     {"Процент ВИЧ-инфицированных ", "охваченных бесплатной мед.помощью"},
     "% инфицированных",
     Percent,
     true},
    {VELMORA_PARAM(ArvMonthlyCost),
     {"Месячная стоимость антиретровиров", "на инфицированного (тыс. руб.)"},
     "тыс. руб. в месяц",
     NonNegative,
     true},
    {VELMORA_PARAM(CareMonthlyCost),
     {"Месячные затраты на мед. помощь", "на инфицированного (тыс.руб.)"},
     "тыс. руб. в месяц",
     NonNegative,
     true},
    {VELMORA_PARAM(MinPublicSpending), {"Минимальные необходимые гос. ", "расходы (% ВВП) "}, "% ВВП", Percent, true},
    {VELMORA_PARAM(TaxRate), {"Ставка налогообложения (%)"}, "%", Percent, true},
    {VELMORA_PARAM(PublicInvestmentShare),
     {"Процент гос. инвестиций ", "от гос. доходах"},
     "% гос. доходов",
     Percent,
     true},
    {VELMORA_PARAM(PrivateSavingsShare),
     {"Процент частных инвестиций ", "(накоплений) в чистом доходе"},
     "% чистого дохода",
     Percent,
     true},
    {VELMORA_PARAM(LabourForceShare),
     {"Активная раб.сила в процентах от ", "общего населения"},
     "% населения",
     LabourShare,
     true},
    {VELMORA_PARAM(Multiplier),
     {"Множитель", "(зарегистрированные  случаи ВИЧ * ", "*множитель =реальное число ВИЧ"},
     "реальных случаев на зарегистрированный",
     NonNegative,
     false}, // applied to the registered history only
    {VELMORA_PARAM(PopulationGrowth), {"Рост населения (%)"}, "% в год", Growth, true},
    {VELMORA_PARAM(InterestRate), {"Внутренняя процентная ставка (%)"}, "% в год", Growth, true},
    {VELMORA_PARAM(TransmissionIdu), {"Среди  внутривенных наркоманов"}, "в год", NonNegative, true},
    {VELMORA_PARAM(TransmissionNonIdu), {"Среди ненаркоманов"}, "в год", NonNegative, true},
    {VELMORA_PARAM(TransmissionIduToNonIdu),
     {"От внутривенных наркоманов ", "ненаркоманам"},
     "в год",
     NonNegative,
     true},
    {VELMORA_PARAM(IduGrowth), {"Рост внутривенных наркоманов (%)"}, "% в год", Growth, true},
}};

#undef VELMORA_PARAM

bool TParamDomain::Contains(double value) const
{
    // NaN is rejected up front, so it lies in no domain, even one that is unbounded on both sides.
    if (std::isnan(value))
        return false;
    // An open end excludes its own value: LabourShare, open at 0, rejects 0 but accepts 100.
    const bool aboveLow = LowOpen ? value > Low : value >= Low;
    const bool belowHigh = HighOpen ? value < High : value <= High;
    return aboveLow && belowHigh;
}

const TParameterInfo* FindParameter(std::string_view name)
{
    for (const TParameterInfo& parameter : ScenarioParameters)
        if (name == parameter.Name)
            return &parameter;
    return nullptr;
}

const TParameterInfo* FindParameter(double TScenarioParams::*member)
{
    if (member == nullptr)
        return nullptr;
    for (const TParameterInfo& parameter : ScenarioParameters)
        if (member == parameter.Member)
            return &parameter;
    return nullptr;
}

std::size_t ParameterIndex(const TParameterInfo& parameter)
{
    // A pointer difference from the array's start, so the reference must be a row of
    // ScenarioParameters itself, not a copy of one.
    return static_cast<std::size_t>(&parameter - ScenarioParameters.data());
}

std::string ParameterCaption(const TParameterInfo& parameter)
{
    std::string caption;
    // Null entries mark unused label lines and are skipped.
    for (const char* line : parameter.Labels) {
        if (line == nullptr)
            continue;
        for (const char* c = line; *c != '\0'; ++c) {
            const bool blank = *c == ' ';
            // A blank is dropped at the start or right after another blank, so two blanks in a row
            // become one. Each line then ends with a single blank, and trailing blanks are cut
            // once all lines are joined.
            if (blank && (caption.empty() || caption.back() == ' '))
                continue;
            caption += *c;
        }
        if (!caption.empty() && caption.back() != ' ')
            caption += ' ';
    }
    while (!caption.empty() && caption.back() == ' ')
        caption.pop_back();
    return caption;
}

std::string DomainText(const TParamDomain& domain)
{
    // An infinite end is left out of the text. Percent gives "0 … 100", LabourShare "above 0 …
    // 100", Growth "at least -100" and NonNegative "at least 0".
    const bool low = std::isfinite(domain.Low);
    const bool high = std::isfinite(domain.High);
    const std::string lowText = (domain.LowOpen ? "above " : "") + FormatRoundTrip(domain.Low);
    const std::string highText = (domain.HighOpen ? "below " : "") + FormatRoundTrip(domain.High);
    if (low && high)
        return lowText + " … " + highText;
    if (low)
        return domain.LowOpen ? lowText : "at least " + lowText;
    if (high)
        return domain.HighOpen ? highText : "at most " + highText;
    return "any number";
}

double ClampToDomain(const TParamDomain& domain, double value)
{
    if (std::isnan(value) || domain.Contains(value))
        return value;
    // The step is a millionth of the width, or of 1 when an end is infinite. LabourShare has a
    // width of 100, so -5 clamps to 0.0001, while 150 clamps to 100 because that end is closed.
    const double width = std::isfinite(domain.High - domain.Low) ? domain.High - domain.Low : 1.0;
    const double step = width * 1e-6;
    // Contains has already failed here, so a value at or below Low belongs to the low end; this
    // includes Low itself when that end is open. Anything else lies above High.
    if (value <= domain.Low)
        return domain.LowOpen ? domain.Low + step : domain.Low;
    return domain.HighOpen ? domain.High - step : domain.High;
}

std::string OutOfDomainList(const TScenarioParams& params)
{
    std::string list;
    for (const TParameterInfo& parameter : ScenarioParameters) {
        // Reads each value through the row's member pointer, so the list follows the table's
        // order.
        const double value = params.*parameter.Member;
        if (parameter.Domain.Contains(value))
            continue;
        // For example, "ArvCoverage = 120 (0 … 100), TaxRate = -40 (0 … 100)".
        list += (list.empty() ? "" : ", ") + std::string(parameter.Name) + " = " + FormatRoundTrip(value) + " (" +
                DomainText(parameter.Domain) + ")";
    }
    return list;
}
