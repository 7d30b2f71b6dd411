#include "model/chartquantities.h"

const std::array<TChartQuantity, ChartCount> ChartQuantities = {{
    {1, "GdpLevel", &TRunResults::GdpLevel},
    {2, "EffectiveLabour", &TRunResults::EffectiveLabour},
    {3, "HivInfected", &TRunResults::HivInfected},
    {4, "BudgetBalance", &TRunResults::BudgetBalance},
    {5, "HivTreatmentCost", &TRunResults::HivTreatmentCost},
    {6, "FixedCapital", &TRunResults::FixedCapital},
    {7, "GdpGrowth", &TRunResults::GdpGrowth},
    {8, "HivDeaths", &TRunResults::HivDeaths},
    {9, "Investment", &TRunResults::Investment},
    {10, "Consumption", &TRunResults::Consumption},
}};
