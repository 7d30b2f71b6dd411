#pragma once
// The runs of one batch of an analysis's worker: up to LockstepWidth()
// parameter sets run at once, in lockstep, or one after the other when the
// caller gives a model of its own in RunModel's place (tests do). Each run's
// results and failure are what RunModel gives and throws for it.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "analysis/ensemble.h"
#include "model/errors.h"
#include "model/workspace.h"

class TRunBatch {
public:
    // A batch of the lockstep width.
    TRunBatch();
    // A batch of capacity sets (at least 1), run in lockstep groups of the width.
    explicit TRunBatch(std::size_t capacity);

    // The sets a batch takes at most: the lockstep width unless given.
    std::size_t Capacity() const { return results_.size(); }

    // Runs sets[i] into Results(i) (at most Capacity() sets) with model, or
    // RunModel when it is empty. An exception other than TArithmeticError
    // comes out here.
    void Run(const TModelWorkspace& workspace, std::span<const TScenarioParams* const> sets, const TModelRunFn& model);
    // The same for the epidemic half alone, as RunHindcastEpidemic runs it
    // when model is empty.
    void RunEpidemic(const TModelWorkspace& workspace, std::span<const TScenarioParams* const> sets,
                     const TModelRunFn& model);

    // The economic half alone on epidemic halves made before, as
    // RunEconomicModels runs it: the results are RunModel's for each set.
    void RunEconomy(const TModelWorkspace& workspace, std::span<const TScenarioParams* const> sets,
                    std::span<const TRunResults* const> epidemics);

    TRunResults& Results(std::size_t i) { return results_[i]; }
    // Why run i stopped; empty when it completed.
    const std::optional<TArithmeticError>& Failure(std::size_t i) const { return failures_[i]; }

private:
    using TLockstepFn = void (*)(const TModelWorkspace&, std::span<const TScenarioParams* const>,
                                 std::span<TRunResults* const>, std::span<std::optional<TArithmeticError>>);
    // The sets with lockstep, or with model one after the other when it is given.
    void RunWith(TLockstepFn lockstep, const TModelWorkspace& workspace, std::span<const TScenarioParams* const> sets,
                 const TModelRunFn& model);

    std::vector<TRunResults> results_;
    std::vector<TRunResults*> pointers_;
    std::vector<std::optional<TArithmeticError>> failures_;
};
