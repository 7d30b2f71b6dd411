#pragma once
// Runs in lockstep: several model runs at once, one in each lane of the
// processor's vector unit (eight with AVX-512, four with AVX2), for the
// analyses that make many runs. Each run gives exactly what RunModel gives
// for it, bit for bit, in every series and month: the lanes compute the
// same operations in the same order, the library functions are applied lane
// by lane, and a month in which a lane's quick check raises an alarm is
// computed again for that lane by RunModel's own strict month. A run that
// stops on an arithmetic failure stops alone, with RunModel's message and
// partial series; the other lanes go on.
//
// The program is built for the baseline x86-64; the wide loops sit in files
// of their own and are chosen once, when first needed, from what the
// processor has. Where it has neither unit the runs are plain RunModel calls.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "model/errors.h"
#include "model/workspace.h"

// The most runs any kernel runs at once.
inline constexpr std::size_t MaxLockstepWidth = 8;

enum class TLockstepKernel {
    Scalar,  // one RunModel call per run
    Generic, // eight lanes in baseline code: for tests of the eight-lane loops anywhere
    Avx2,    // four lanes
    Avx512,  // eight lanes
};

struct TLockstepKernelInfo {
    TLockstepKernel Kernel;
    const char* Name; // "scalar", "generic", "avx2", "avx512"
    int Width;        // runs at once
};

// The kernels this processor can run, the scalar one first.
std::vector<TLockstepKernelInfo> AvailableLockstepKernels();
// The kernel the runs use: the widest unit the processor has (AVX-512, then
// AVX2, else scalar) unless UseLockstepKernel chose another.
TLockstepKernelInfo CurrentLockstepKernel();
// For tests and benchmarks: every later run uses kernel, which must be one of
// AvailableLockstepKernels (std::invalid_argument otherwise).
void UseLockstepKernel(TLockstepKernel kernel);

// Runs at once with the current kernel: how many runs a caller should hand
// over together.
int LockstepWidth();

// For every i: what RunModel(workspace, *params[i], *results[i]) does, with
// failures[i] the TArithmeticError it would throw (empty when the run
// completed). A period RunModel refuses or a path that is not sound throws
// std::invalid_argument before any results are touched; any other exception
// comes out here and leaves the results unspecified. The three spans have
// the same length, any length; the results must be distinct records.
void RunModels(const TModelWorkspace& workspace, std::span<const TScenarioParams* const> params,
               std::span<TRunResults* const> results, std::span<std::optional<TArithmeticError>> failures);

// The same for the epidemic half alone, as a hindcast runs it: for every i,
// ResizeEpidemicSeries(*results[i], MonthCount), then
// RunEpidemicModel(workspace, *params[i], *results[i]).
void RunEpidemicModels(const TModelWorkspace& workspace, std::span<const TScenarioParams* const> params,
                       std::span<TRunResults* const> results, std::span<std::optional<TArithmeticError>> failures);

// The economic half alone, on epidemic halves made before: for every i, what
// RunModel(workspace, *params[i], *results[i]) does, where *epidemics[i]
// holds the epidemic half, completed, that RunEpidemicModels gives for a set
// the epidemic reads as it reads *params[i] (SameEpidemic); its epidemic
// series are copied into results[i]. Runs may share an epidemic record; none
// may be one of the results. Refuses what RunModels refuses, the same way.
void RunEconomicModels(const TModelWorkspace& workspace, std::span<const TScenarioParams* const> params,
                       std::span<const TRunResults* const> epidemics, std::span<TRunResults* const> results,
                       std::span<std::optional<TArithmeticError>> failures);
