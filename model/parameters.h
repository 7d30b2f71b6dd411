#pragma once
// The seventeen scenario parameters, in the record's order: the name files and
// the batch runner address them by, the member that holds the value, the label
// lines the scenario window shows above its boxes, the unit, the values the
// model can take and whether the model reads the parameter month by month.
// Everything that names, labels, checks or bounds a parameter reads this table.
#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "model/workspace.h"

// The values a parameter can take: from Low to High, each end included unless
// open. An infinite end means no bound on that side.
struct TParamDomain {
    double Low = -std::numeric_limits<double>::infinity();
    double High = std::numeric_limits<double>::infinity();
    bool LowOpen = false;
    bool HighOpen = false;

    // Whether value lies in the domain (NaN never does).
    bool Contains(double value) const;
    friend bool operator==(const TParamDomain&, const TParamDomain&) = default;
};

struct TParameterInfo {
    const char* Name;                  // the field's name, e.g. "TransmissionIdu"
    double TScenarioParams::*Member;   // where the value is held
    std::array<const char*, 3> Labels; // the window's label lines (UTF-8); unused lines are nullptr
    const char* Unit;                  // Russian (UTF-8), e.g. "% ВВП"; empty for a pure factor
    TParamDomain Domain;
    bool TakesPath; // the model reads it anew in every month
};

extern const std::array<TParameterInfo, 17> ScenarioParameters;

// The row of the parameter called name, or of the one held in member; nullptr
// when there is none.
const TParameterInfo* FindParameter(std::string_view name);
const TParameterInfo* FindParameter(double TScenarioParams::*member);
// The row's position in ScenarioParameters.
std::size_t ParameterIndex(const TParameterInfo& parameter);

// The label lines on one line, blanks between them and repeated blanks made one.
std::string ParameterCaption(const TParameterInfo& parameter);

// The domain for a message: "0 … 100", "above 0 … 100", "at least 0",
// "above -100" (English; numbers in their shortest round-trip form).
std::string DomainText(const TParamDomain& domain);

// value when it lies in the domain; otherwise the end it lies beyond, or for an
// open end the value a millionth of the domain's width (of 1 when the domain is
// unbounded) inside it. NaN stays NaN.
double ClampToDomain(const TParamDomain& domain, double value);

// The parameters of params whose value lies outside their domain, in the
// table's order, each as "TaxRate = -40 (0 … 100)"; empty when all lie inside.
std::string OutOfDomainList(const TScenarioParams& params);
