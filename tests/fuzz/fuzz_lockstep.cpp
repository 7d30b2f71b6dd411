// Runs in lockstep against RunModel on arbitrary parameter sets, with the
// registered history of the data folder. Bytes 0-1 give the period length
// (2..600), byte 2 the number of sets (1..11, so that batches of every kernel
// have lanes without a run); then each set takes its seventeen parameters as
// fuzz_modelrun reads them and a byte that may put one parameter on a path of
// up to three knots. Property: on every kernel the processor can run, every
// set gives exactly RunModel's results (every series and month, bit for bit,
// the present value and the completed flag) and, when it fails, RunModel's
// message and month; a refused set is refused by both.
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_params.h"
#include "model/errors.h"
#include "model/lockstep.h"
#include "model/modelrun.h"
#include "model/parameters.h"
#include "model/presets.h"

namespace {

// A path on one of the parameters that take one, from the next bytes.
void AddPath(TBytes& bytes, TScenarioParams& params, std::int32_t first, int months)
{
    const std::uint64_t selector = bytes.Take(1);
    if (selector % 2 == 0)
        return;
    std::vector<const TParameterInfo*> takers;
    for (const TParameterInfo& parameter : ScenarioParameters)
        if (parameter.TakesPath)
            takers.push_back(&parameter);
    const TParameterInfo& parameter = *takers[(selector / 2) % takers.size()];
    TParamPath path;
    std::int32_t month = first - 12 + static_cast<std::int32_t>(bytes.Take(2) % (months + 24));
    const int knots = 1 + static_cast<int>(bytes.Take(1) % 3);
    for (int k = 0; k < knots; ++k) {
        const double value = Parameter(bytes, params.*parameter.Member);
        path.Knots.push_back({month, value, static_cast<TPathShape>(bytes.Take(1) % 3)});
        month += 1 + static_cast<std::int32_t>(bytes.Take(1));
    }
    params.Paths.Set(parameter.Member, path);
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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
    w.StartMonth = 1;
    w.StartYear = 2003;
    w.EndYear = w.StartYear + (months - 1) / 12;
    w.EndMonth = 1 + (months - 1) % 12;
    w.MonthCount = ComputeMonthCount(w);
    const std::size_t count = 1 + bytes.Take(1) % 11;

    std::vector<TScenarioParams> sets;
    for (std::size_t i = 0; i < count; ++i) {
        TScenarioParams params = PresetParams(TPreset::UserDefined);
        for (const TParameterInfo& field : ScenarioParameters)
            params.*field.Member = Parameter(bytes, params.*field.Member);
        AddPath(bytes, params, CalendarMonth(w.StartYear, w.StartMonth), months);
        sets.push_back(std::move(params));
    }

    // RunModel's record of each set; a refusal of any set refuses the whole call.
    std::vector<TRunResults> expected(count);
    std::vector<std::string> expectedFailure(count);
    bool refused = false;
    for (std::size_t i = 0; i < count; ++i) {
        try {
            RunModel(w, sets[i], expected[i]);
        } catch (const TArithmeticError& error) {
            expectedFailure[i] = error.what();
        } catch (const std::invalid_argument&) {
            refused = true;
        }
    }

    const TLockstepKernel saved = CurrentLockstepKernel().Kernel;
    for (const TLockstepKernelInfo& kernel : AvailableLockstepKernels()) {
        UseLockstepKernel(kernel.Kernel);
        std::vector<TRunResults> actual(count);
        std::vector<const TScenarioParams*> params;
        std::vector<TRunResults*> results;
        for (std::size_t i = 0; i < count; ++i) {
            params.push_back(&sets[i]);
            results.push_back(&actual[i]);
        }
        std::vector<std::optional<TArithmeticError>> failures(count);
        try {
            RunModels(w, params, results, failures);
            FUZZ_CHECK(!refused, "%s: a set RunModel refuses went through", kernel.Name);
        } catch (const std::invalid_argument& error) {
            FUZZ_CHECK(refused, "%s refused the sets: %s", kernel.Name, error.what());
            continue;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::string failure = failures[i] ? failures[i]->what() : "";
            FUZZ_CHECK(failure == expectedFailure[i], "%s, set %zu: \"%s\", RunModel \"%s\"", kernel.Name, i,
                       failure.c_str(), expectedFailure[i].c_str());
            FUZZ_CHECK(actual[i].Completed == expected[i].Completed, "%s, set %zu: completed %d", kernel.Name, i,
                       actual[i].Completed);
            FUZZ_CHECK(SameBits(actual[i].GdpPresentValue, expected[i].GdpPresentValue),
                       "%s, set %zu: present value %.17g, RunModel %.17g", kernel.Name, i, actual[i].GdpPresentValue,
                       expected[i].GdpPresentValue);
            for (const TSeriesField& field : RunSeriesFields) {
                const TSeries& a = actual[i].*field.Member;
                const TSeries& e = expected[i].*field.Member;
                FUZZ_CHECK(a.Length() == e.Length(), "%s, set %zu: %s has %u values, RunModel %u", kernel.Name, i,
                           field.Name, a.Length(), e.Length());
                for (std::uint32_t m = 0; m < a.Length(); ++m)
                    FUZZ_CHECK(SameBits(a[m], e[m]), "%s, set %zu: %s[%u] %.17g, RunModel %.17g", kernel.Name, i,
                               field.Name, m, a[m], e[m]);
            }
        }
    }
    UseLockstepKernel(saved);
    return 0;
}
