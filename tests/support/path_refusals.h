#pragma once
// The bad paths that every way of giving a path must refuse: the scenario
// file's reader, the batch runner's --path and the path editor each write a
// row in their own form and check that the refusal names the parameter (and
// the knot and field where one is wrong).
#include <string>
#include <vector>

struct TKnotText {
    const char* Month; // "YYYY-MM"
    const char* Value; // as typed
    const char* Shape; // "" for the default
};

struct TPathRefusal {
    const char* What;
    const char* Param;
    std::vector<TKnotText> Knots;
    int BadKnot;          // the knot that is wrong, from 1; 0 when the parameter itself is refused
    const char* BadField; // "month", "value" or "shape"; "" when the parameter is refused
    bool InEditor;        // what the editor can be given: it opens on a parameter that takes a path and
                          // offers the three shapes in a list
};

inline const std::vector<TPathRefusal>& PathRefusals()
{
    static const std::vector<TPathRefusal> rows = {
        {"knots out of order", "ArvCoverage", {{"2030-12", "50", ""}, {"2026-11", "0", ""}}, 2, "month", true},
        {"a month repeated", "TaxRate", {{"2026-11", "40", ""}, {"2026-11", "30", ""}}, 2, "month", true},
        {"month 13", "ArvCoverage", {{"2026-13", "0", ""}}, 1, "month", true},
        {"month 0", "ArvCoverage", {{"2026-00", "0", ""}}, 1, "month", true},
        {"year 0", "ArvCoverage", {{"0000-05", "0", ""}}, 1, "month", true},
        {"a value that is not a number", "IduGrowth", {{"2026-11", "0", ""}, {"2030-12", "abc", ""}}, 2, "value", true},
        {"an unknown shape", "CareCoverage", {{"2026-11", "0", "ramp"}, {"2030-12", "50", ""}}, 1, "shape", false},
        {"an unknown parameter", "ArvCoverag", {{"2026-11", "0", ""}}, 0, "", false},
        {"the multiplier", "Multiplier", {{"2026-11", "4", ""}}, 0, "", false},
        {"the prevention budget", "PreventionBudget", {{"2026-11", "1", ""}}, 0, "", false},
    };
    return rows;
}
