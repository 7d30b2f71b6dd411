// A whole model run on arbitrary parameter sets and period lengths 2..600,
// with the registered history of the data folder. Bytes 0-1 give the period
// length; then each of the seventeen parameters takes a selector byte and up
// to eight value bytes: the preset value, a raw double (NaN, infinities and
// denormals included), a scaled preset value, a special value or a small
// integer. Properties: the run either completes with every value of every
// series and the present value finite, or raises TArithmeticError naming what
// failed in a month of the period; nothing else escapes. A completed run keeps
// the infected and the uninfected non-users at 0 or above from month 1 on
// (the last thing each month does to them is to clamp them at 0), shows as
// HIV-infected the two infected groups together (shares of the population,
// shown in millions of people), and gives the same values when run again,
// also into results that hold the first run.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>

#include "fuzz_check.h"
#include "fuzz_params.h"
#include "model/errors.h"
#include "model/modelrun.h"
#include "model/parameters.h"
#include "model/presets.h"

namespace {

bool AllFinite(const TSeries& series)
{
    for (std::uint32_t i = 0; i < series.Length(); ++i)
        if (!std::isfinite(series[i]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LoadFuzzWorkspace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TBytes bytes(data, size);
    TModelWorkspace& w = FuzzWorkspace();
    const int months = MinMonthCount + static_cast<int>(bytes.Take(2) % (MaxMonthCount - MinMonthCount + 1));
    w.StartMonth = 1 + static_cast<int>(bytes.Take(1) % 12);
    w.StartYear = 2003;
    const int last = w.StartMonth - 1 + months - 1; // months after January of the start year
    w.EndYear = w.StartYear + last / 12;
    w.EndMonth = 1 + last % 12;
    w.MonthCount = ComputeMonthCount(w);
    FUZZ_CHECK(w.MonthCount == months, "period %d months, computed %d", months, w.MonthCount);

    TScenarioParams params = PresetParams(TPreset::UserDefined);
    for (const TParameterInfo& field : ScenarioParameters)
        params.*field.Member = Parameter(bytes, params.*field.Member);

    TRunResults results;
    try {
        RunModel(w, params, results);
    } catch (const TArithmeticError& error) {
        FUZZ_CHECK(!error.WhatFailed().empty(), "an arithmetic error names nothing");
        FUZZ_CHECK(std::string(error.what()).find(error.WhatFailed()) != std::string::npos,
                   "the message \"%s\" leaves out \"%s\"", error.what(), error.WhatFailed().c_str());
        FUZZ_CHECK(error.Month() >= 0 && error.Month() < months, "failure in month %d of %d: %s", error.Month(), months,
                   error.what());
        return 0;
    } catch (const std::exception& error) {
        FUZZ_CHECK(false, "the run raised something else: %s", error.what());
    }
    FUZZ_CHECK(std::isfinite(results.GdpPresentValue), "present value %g", results.GdpPresentValue);
    for (const TSeriesField& field : RunSeriesFields) {
        const TSeries& series = results.*field.Member;
        const std::uint32_t expected = static_cast<std::uint32_t>(months) + (field.WithHistory ? HistoryMonths : 0);
        FUZZ_CHECK(series.Length() == expected, "%s has %u values, not %u", field.Name, series.Length(), expected);
        FUZZ_CHECK(AllFinite(series), "%s holds a value that is not finite", field.Name);
    }

    for (int t = 1; t < months; ++t)
        FUZZ_CHECK(results.InfectedIdu[t] >= 0 && results.InfectedNonIdu[t] >= 0 && results.UninfectedNonIdu[t] >= 0,
                   "month %d: infected drug users %g, infected non-users %g, uninfected non-users %g", t,
                   results.InfectedIdu[t], results.InfectedNonIdu[t], results.UninfectedNonIdu[t]);
    const double population = w.Constants.Population;
    for (int t = 0; t < months; ++t) {
        const double in = results.InfectedNonIdu[t];
        const double id = results.InfectedIdu[t];
        const double expected = (in + id) * population / 1000000;
        const double scale = (std::fabs(in) + std::fabs(id)) * population / 1000000;
        FUZZ_CHECK(std::fabs(results.HivInfected[t] - expected) <= 1e-14 * scale,
                   "month %d: %.17g million HIV-infected, the infected groups %.17g and %.17g make %.17g", t,
                   results.HivInfected[t], id, in, expected);
    }

    TRunResults again = results;
    RunModel(w, params, again);
    FUZZ_CHECK(again.GdpPresentValue == results.GdpPresentValue, "present value %.17g, then %.17g",
               results.GdpPresentValue, again.GdpPresentValue);
    for (const TSeriesField& field : RunSeriesFields) {
        const TSeries& first = results.*field.Member;
        const TSeries& second = again.*field.Member;
        FUZZ_CHECK(first.Length() == second.Length(), "%s: %u values, then %u", field.Name, first.Length(),
                   second.Length());
        for (std::uint32_t i = 0; i < first.Length(); ++i)
            FUZZ_CHECK(first[i] == second[i], "%s[%u]: %.17g, then %.17g", field.Name, i, first[i], second[i]);
    }
    return 0;
}
