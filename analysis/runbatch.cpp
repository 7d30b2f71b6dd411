/*
 * Runs a batch of parameter sets and keeps each set's results and failure in slots that are reused
 * from one call to the next. Whole runs and epidemic-only runs share RunWith. It passes the sets
 * to a lockstep function when no model is given, or calls the model once per set otherwise.
 * RunEconomy always goes through the lockstep path.
 */
#include "analysis/runbatch.h"

#include <algorithm>
#include <stdexcept>

#include "model/lockstep.h"

TRunBatch::TRunBatch() : TRunBatch(static_cast<std::size_t>(LockstepWidth())) { }

// The capacity is raised to at least 1. failures_ can be sized from results_ because results_ is
// declared, and so built, first.
TRunBatch::TRunBatch(std::size_t capacity) : results_(std::max<std::size_t>(capacity, 1)), failures_(results_.size())
{
    // These pointers stay valid because results_ is never resized after construction.
    for (TRunResults& results : results_)
        pointers_.push_back(&results);
}

void TRunBatch::Run(const TModelWorkspace& workspace, std::span<const TScenarioParams* const> sets,
                    const TModelRunFn& model)
{
    RunWith(RunModels, workspace, sets, model);
}

void TRunBatch::RunEpidemic(const TModelWorkspace& workspace, std::span<const TScenarioParams* const> sets,
                            const TModelRunFn& model)
{
    RunWith(RunEpidemicModels, workspace, sets, model);
}

void TRunBatch::RunEconomy(const TModelWorkspace& workspace, std::span<const TScenarioParams* const> sets,
                           std::span<const TRunResults* const> epidemics)
{
    if (sets.size() > Capacity())
        throw std::invalid_argument("a batch of runs holds at most the lockstep width");
    RunEconomicModels(workspace, sets, epidemics, std::span(pointers_.data(), sets.size()),
                      std::span(failures_.data(), sets.size()));
}

void TRunBatch::RunWith(TLockstepFn lockstep, const TModelWorkspace& workspace,
                        std::span<const TScenarioParams* const> sets, const TModelRunFn& model)
{
    if (sets.size() > Capacity())
        throw std::invalid_argument("a batch of runs holds at most the lockstep width");
    if (!model) {
        // The lockstep function receives only the first sets.size() slots.
        lockstep(workspace, sets, std::span(pointers_.data(), sets.size()), std::span(failures_.data(), sets.size()));
        return;
    }
    for (std::size_t i = 0; i < sets.size(); ++i) {
        // This clears a failure left by an earlier batch in the same slot.
        failures_[i].reset();
        try {
            model(workspace, *sets[i], results_[i]);
        } catch (const TArithmeticError& error) {
            failures_[i] = error;
        }
    }
}
