#pragma once
// The month loops of the lockstep runs: W runs ("lanes") side by side in the
// lanes of the vector unit, each month of every lane computed by the same
// operations in the same order as TEpidemicStep and TEconomicStep compute it
// for one run, with the quick sum check of each lane. The loop stops at the
// first month in which a running lane's check raises an alarm and hands the
// month back to the caller, which computes it again for that lane alone with
// every check in place (RunModel's own strict month).
//
// The records below are plain data. The loops themselves are in
// lockstepkernel.inc, which only the kernel files include: each compiles them
// for one instruction set, with every function of its own file-local, so that
// no code built for a wider unit can stand in for the baseline's.
#include <cstdint>

struct TScenarioParams;

namespace lockstep {

inline constexpr int MaxLanes = 8;

// Lane-interleaved arrays: value of month t, lane l at [t * W + l].

struct TEpidemicLanes {
    int Months = 0;
    // The rates of TEpidemicRates in its order, EpidemicRateCount per lane:
    // [f * W + l] when the same in every month, [(t * EpidemicRateCount + f) * W + l] otherwise.
    const double* Rates = nullptr;
    bool RatesPerMonth = false;
    double HealthyWeight = 0, InfectedWeight = 0, IduWeight = 0;
    // New infections, history first (144 + Months months, interleaved).
    double* NewIdu = nullptr;
    double* NewNonIdu = nullptr;
    // Interleaved copies of what the economy reads (Months months each).
    double* InfectedIdu = nullptr;
    double* InfectedNonIdu = nullptr;
    double* UninfectedNonIdu = nullptr;
    double* Labour = nullptr;
    // Each lane's own series, month t at [t]: new infections (from their month
    // 0, i.e. element 144), then the groups, progression, infected and labour
    // in EpidemicSeries order. A lane that no longer runs writes elsewhere.
    double* Series[10][MaxLanes] = {};
    // The groups of the month before the loop starts (infected and uninfected
    // drug users, infected and uninfected non-users); on an alarm, those of
    // the month before the alarm, and Next those of the alarm's month.
    double State[4][MaxLanes] = {};
    double Next[4][MaxLanes] = {};
    std::uint32_t Live = 0;  // lanes still running
    std::uint32_t Alarm = 0; // on return: the lanes whose month raised an alarm
};
inline constexpr int EpidemicRateCount = 7;

struct TEconomicLanes {
    int Months = 0;
    // The rates of TRates in its order, EconomicRateCount per lane, laid out as above.
    const double* Rates = nullptr;
    bool RatesPerMonth = false;
    const double* CapitalProductivity = nullptr; // month t at [t], the same in every lane
    double CapitalElasticity = 0, Population = 0;
    bool UnitCapitalAtStart = false; // every lane's month-0 capital is exactly 1
    double CapitalAtStart[MaxLanes] = {};
    // The epidemic's months, interleaved.
    const double* InfectedIdu = nullptr;
    const double* InfectedNonIdu = nullptr;
    const double* UninfectedNonIdu = nullptr;
    const double* Deaths = nullptr;
    // The labour index of production and its power, which need nothing of
    // the economy: worked out before the loop, month after month, by the
    // expressions of TEconomicStep.
    const double* LabourIndex = nullptr;
    const double* LabourTerm = nullptr;
    // Each lane's economic series: capital, GDP, savings rate, private
    // investment, treatment cost, public investment, investment, balance,
    // growth.
    double* Series[9][MaxLanes] = {};
    // Capital, investment, balance and GDP, as the epidemic's State.
    double State[4][MaxLanes] = {};
    double Next[4][MaxLanes] = {};
    std::uint32_t Live = 0;
    std::uint32_t Alarm = 0;
};
inline constexpr int EconomicRateCount = 8;

// Each lane's parameters month by month, as the lanes' runs read them: month
// t of the parameter at place k among the seventeen doubles at the front of
// TScenarioParams is Values[k][l][t & Mask[k][l]] (a constant's mask is 0).
struct TParamLanes {
    int Months = 0;                          // the months of rates to work out
    const TScenarioParams* Layout = nullptr; // any parameter set, for the places of the members
    double InfectedSavingsFactor = 0;
    const double* Values[17][MaxLanes] = {};
    std::uint32_t Mask[17][MaxLanes] = {};
};

// The loops from month `from` on: the month of the first alarm, or Months
// when every month is done (State then holds the last month).
using TEpidemicKernelFn = int (*)(TEpidemicLanes& lanes, int from);
using TEconomicKernelFn = int (*)(TEconomicLanes& lanes, int from);

// Every lane's rates of months 0 .. Months - 1 into Rates, laid out as the
// loops read them: [(t * RateCount + f) * W + l].
using TRatesFn = void (*)(const TParamLanes& params, double* rates);

struct TKernel {
    const char* Name;
    int Width;
    TEpidemicKernelFn Epidemic;
    TEconomicKernelFn Economic;
    TRatesFn EpidemicRates;
    TRatesFn EconomicRates;
};

// The loops built for each instruction set (lockstep_*.cpp). The wide ones
// may only be called where the processor has the unit.
extern const TKernel GenericKernel; // baseline x86-64, eight lanes in pairs
extern const TKernel Avx2Kernel;    // four lanes
extern const TKernel Avx512Kernel;  // eight lanes

} // namespace lockstep
