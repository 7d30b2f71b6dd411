#pragma once
// A month's rates as formulas of that month's parameters, written once for
// the run of one parameter set (on doubles) and for the lockstep runs (on a
// vector of lanes, where each lane must give its run's rate bit for bit).
//
// formulas(field) calls field(rate, formula) for each rate, a member of the
// rates' record, in the record's order; formula(value) works the rate out,
// value(member) being the month's value of a parameter, of whatever type
// value returns.
#include "model/workspace.h"

namespace engine {

// The parameters the epidemic reads in one month, in the form its steps use.
struct TEpidemicRates {
    double PopulationGrowth, TransmissionIdu, TransmissionNonIdu, TransmissionIduToNonIdu, IduGrowth;
    double LabourForceShare;
    double Unprotected; // share of the infected not on antiretrovirals
};

// The rates of one month of the economy, derived from that month's parameters.
struct TRates {
    double Tax;             // fraction of GDP collected
    double MinSpending;     // fraction of GDP the government must spend
    double Savings;         // savings rate of an uninfected non-user
    double InfectedSavings; // savings rate of an infected non-user
    double Arv;             // roubles per infected person and month
    double Care;            // roubles per dying person and month
    double InvestmentRate;  // fraction of what is left that the government invests
    double Interest;        // monthly factor on a carried deficit
};

template <typename Field>
[[gnu::always_inline]] inline void EpidemicRateFormulas(Field field)
{
    using P = TScenarioParams;
    using R = TEpidemicRates;
    field(&R::PopulationGrowth, [](auto value) { return value(&P::PopulationGrowth); });
    field(&R::TransmissionIdu, [](auto value) { return value(&P::TransmissionIdu); });
    field(&R::TransmissionNonIdu, [](auto value) { return value(&P::TransmissionNonIdu); });
    field(&R::TransmissionIduToNonIdu, [](auto value) { return value(&P::TransmissionIduToNonIdu); });
    field(&R::IduGrowth, [](auto value) { return value(&P::IduGrowth); });
    field(&R::LabourForceShare, [](auto value) { return value(&P::LabourForceShare); });
    field(&R::Unprotected, [](auto value) { return 1.0 - value(&P::ArvCoverage) / 100.0; });
}

// infectedSavingsFactor: the savings rate of the infected over that of the uninfected.
template <typename Field>
[[gnu::always_inline]] inline void EconomicRateFormulas(double infectedSavingsFactor, Field field)
{
    using P = TScenarioParams;
    field(&TRates::Tax, [](auto value) { return value(&P::TaxRate) / 100.0; });
    field(&TRates::MinSpending, [](auto value) { return value(&P::MinPublicSpending) / 100.0; });
    field(&TRates::Savings, [](auto value) { return value(&P::PrivateSavingsShare) / 100.0; });
    field(&TRates::InfectedSavings, [infectedSavingsFactor](auto value) {
        return value(&P::PrivateSavingsShare) / 100.0 * infectedSavingsFactor;
    });
    field(&TRates::Arv, [](auto value) { return value(&P::ArvCoverage) / 100.0 * value(&P::ArvMonthlyCost) * 1000.0; });
    field(&TRates::Care,
          [](auto value) { return value(&P::CareCoverage) / 100.0 * value(&P::CareMonthlyCost) * 1000.0; });
    field(&TRates::InvestmentRate, [](auto value) { return value(&P::PublicInvestmentShare) / 100.0; });
    field(&TRates::Interest, [](auto value) { return 1.0 + value(&P::InterestRate) / 1200.0; });
}

// The rates whose formulas read the values that value(member) gives.
template <typename Rates, typename Formulas, typename Value>
[[gnu::always_inline]] inline Rates RatesOf(Formulas formulas, Value value)
{
    Rates rates;
    formulas([&rates, &value](double Rates::*rate, auto formula) { rates.*rate = formula(value); });
    return rates;
}

} // namespace engine
