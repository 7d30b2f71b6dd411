/*
 * Runs many model runs in batches as wide as the current kernel, keeping each batch's months
 * interleaved so one kernel loop steps every lane at once. RunLanes fills a TLane per run and
 * prepares its results, then hands the batch to TBatch. TBatch makes the epidemic half, or loads
 * one made before, and then the economic half. A month in which a lane raises an alarm is redone
 * for that lane by the strict month, and a lane that fails there is sent to a sink and later made
 * again alone by RunScalar. Each thread reuses one TScratch across batches. The kernel is picked
 * on first use from the processor's features and can be switched through a relaxed atomic.
 */
#include "model/lockstep.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "model/lockstepkernel.h"
#include "model/modelrun.h"
#include "model/monthvalues.h"
#include "model/runparts.h"

namespace {

using lockstep::MaxLanes;
// The batch's lane arrays are sized by MaxLanes, while callers are told MaxLockstepWidth, so the
// two must agree or a full batch would overrun them.
static_assert(MaxLanes == MaxLockstepWidth);

// Name and width of each kernel. Info falls back to the first entry, the scalar one, for any
// kernel not listed here.
constexpr TLockstepKernelInfo KernelInfos[] = {
    {TLockstepKernel::Scalar, "scalar", 1},
    {TLockstepKernel::Generic, "generic", 8},
    {TLockstepKernel::Avx2, "avx2", 4},
    {TLockstepKernel::Avx512, "avx512", 8},
};

// __builtin_cpu_init must run before __builtin_cpu_supports can answer; calling it again is
// harmless. AVX-512 is judged by its foundation set alone. Scalar and Generic need no special
// unit, and a value outside the enum gets false.
bool Supported(TLockstepKernel kernel)
{
    __builtin_cpu_init();
    switch (kernel) {
    case TLockstepKernel::Avx2:
        return __builtin_cpu_supports("avx2");
    case TLockstepKernel::Avx512:
        return __builtin_cpu_supports("avx512f");
    case TLockstepKernel::Scalar:
    case TLockstepKernel::Generic:
        return true;
    }
    return false;
}

// Scalar maps to null, which RunLanes takes as the signal to make every run alone through
// RunScalar.
const lockstep::TKernel* Loops(TLockstepKernel kernel)
{
    switch (kernel) {
    case TLockstepKernel::Generic:
        return &lockstep::GenericKernel;
    case TLockstepKernel::Avx2:
        return &lockstep::Avx2Kernel;
    case TLockstepKernel::Avx512:
        return &lockstep::Avx512Kernel;
    case TLockstepKernel::Scalar:
        break;
    }
    return nullptr;
}

// Tries the wider unit first, so a processor with both gets AVX-512. Generic is never picked here;
// it is only reached through UseLockstepKernel.
TLockstepKernel Widest()
{
    for (const TLockstepKernel kernel : {TLockstepKernel::Avx512, TLockstepKernel::Avx2})
        if (Supported(kernel))
            return kernel;
    return TLockstepKernel::Scalar;
}

std::atomic<TLockstepKernel>& Current()
{
    // Initialised once, on the first call, which the language makes thread-safe. Relaxed loads and
    // stores suffice because only the kernel value itself is shared.
    static std::atomic<TLockstepKernel> current{Widest()};
    return current;
}

const TLockstepKernelInfo& Info(TLockstepKernel kernel)
{
    for (const TLockstepKernelInfo& info : KernelInfos)
        if (info.Kernel == kernel)
            return info;
    // Not reached for the four listed kernels.
    return KernelInfos[0];
}

// The productivity levels of the longest period, the same in every run.
struct TProductivity {
    // Month t sits at index t. Runs shorter than MaxMonthCount read only a prefix, which RunLanes
    // ensures by refusing lockstep for longer periods.
    std::array<double, MaxMonthCount> Capital, Labour;
    TProductivity() { engine::ProductivityLevels(MaxMonthCount, Capital.data(), Labour.data()); }
};

const TProductivity& Productivity()
{
    static const TProductivity productivity;
    return productivity;
}

// One run of a batch.
struct TLane {
    const TScenarioParams* Params = nullptr;
    const TRunResults* Epidemic = nullptr; // for the economy alone: the epidemic half made before
    TRunResults* Results = nullptr;
    // Built afresh for each batch in RunLanes. It is read for the rate values and masks and for
    // whether the path is constant.
    std::optional<engine::TMonthlyParams> Monthly;
    // Set by Epidemic or LoadEpidemic and cleared by Fail; only live lanes are stepped, finished
    // and have their bit set in the kernel's Live mask.
    bool Live = false;   // started and not failed
    bool Failed = false; // stopped on an arithmetic failure
};

// The interleaved months of a batch, kept by each thread from batch to batch.
struct TScratch {
    // Month t of slot s is at t * width + s. NewIdu and NewNonIdu start with HistoryMonths months
    // before month 0.
    std::vector<double> NewIdu, NewNonIdu, InfectedIdu, InfectedNonIdu, UninfectedNonIdu, Labour, Deaths;
    std::vector<double> LabourIndex, LabourTerm;
    std::vector<double> EpidemicRates, EconomicRates;
    // One lane long, history included, so any series pointer of a slot without a run can point
    // here without overrunning it.
    std::vector<double> Sink; // where a lane without a running run writes its series
    // For the economy alone on shared epidemics: the labour index and its
    // power of the last few epidemics, with the labour months (month t at
    // [t]) and the elasticity they were worked out from.
    struct TLabourPowers {
        // The elasticity's bit pattern, so only the identical double counts as a match.
        std::uint64_t Elasticity = 0;
        std::vector<double> Labour, Index, Term;
    };
    // A ring of four: NextRecent names the entry the next new labour series overwrites, the oldest
    // one.
    std::array<TLabourPowers, 4> RecentLabour;
    std::size_t NextRecent = 0;
};

TScratch& ThreadScratch()
{
    // One per thread, so batches on different threads never share buffers, and buffers keep their
    // capacity from batch to batch.
    thread_local TScratch scratch;
    return scratch;
}

// Live cleared so later steps skip the lane; Failed set so RunLanes makes it again alone.
void Fail(TLane& lane)
{
    lane.Failed = true;
    lane.Live = false;
}

int FirstLive(std::span<TLane> lanes)
{
    for (std::size_t l = 0; l < lanes.size(); ++l)
        if (lanes[l].Live)
            return static_cast<int>(l);
    // -1 when no lane is live, which callers take as nothing left to step.
    return -1;
}

bool AnyPathsAmongLive(std::span<TLane> lanes)
{
    // True when any live lane's parameters change over the months. Monthly is dereferenced only
    // for live lanes, which RunLanes has built.
    return std::any_of(lanes.begin(), lanes.end(),
                       [](const TLane& lane) { return lane.Live && !lane.Monthly->Constant(); });
}

// The batch's runs in the kernel's lanes. A lane whose slot holds no running
// run computes the inputs of another (the donor) again and writes into the
// sink, so that every lane works on ordinary numbers; its alarms are ignored.
class TBatch {
public:
    // keepLabour: lanes of this batch and of later ones are expected to share
    // their epidemic, so their labour's powers are kept for those.
    TBatch(const lockstep::TKernel& kernel, const TModelWorkspace& workspace, std::span<TLane> lanes, TScratch& scratch,
           bool keepLabour = false)
        : kernel_(kernel),
          workspace_(workspace),
          lanes_(lanes),
          s_(scratch),
          w_(kernel.Width),
          n_(workspace.MonthCount),
          keepLabour_(keepLabour)
    {
        // resize keeps the storage of earlier batches, so after the first batch of a given size
        // these calls allocate nothing.
        const auto months = static_cast<std::size_t>(n_);
        const auto w = static_cast<std::size_t>(w_);
        const std::size_t withHistory = HistoryMonths + months;
        for (std::vector<double>* buffer : {&s_.NewIdu, &s_.NewNonIdu})
            buffer->resize(withHistory * w);
        for (std::vector<double>* buffer : {&s_.InfectedIdu, &s_.InfectedNonIdu, &s_.UninfectedNonIdu, &s_.Labour,
                                            &s_.Deaths, &s_.LabourIndex, &s_.LabourTerm})
            buffer->resize(months * w);
        s_.Sink.resize(withHistory);
    }

    void Epidemic();
    // For the economy alone: every lane's epidemic, in its results already,
    // as Epidemic leaves it.
    void LoadEpidemic();
    void Economy();

private:
    // Slots past the end of a short last batch count as not running, as do failed lanes.
    bool Runs(int slot) const { return slot < static_cast<int>(lanes_.size()) && lanes_[slot].Live; }
    // For example, with width 8, five runs and lane 0 the first live one, slots 5 to 7 take lane
    // 0's inputs.
    int Source(int slot, int donor) const { return Runs(slot) ? slot : donor; }
    double At(const std::vector<double>& buffer, std::size_t month, int slot) const
    {
        // For example, with width 4, month 2 of slot 1 is at index 9.
        return buffer[month * static_cast<std::size_t>(w_) + static_cast<std::size_t>(slot)];
    }
    double& At(std::vector<double>& buffer, std::size_t month, int slot)
    {
        return buffer[month * static_cast<std::size_t>(w_) + static_cast<std::size_t>(slot)];
    }
    // Whether two slots hold the same months of buffer, bit for bit.
    bool SameMonths(const std::vector<double>& buffer, int a, int b) const
    {
        // Compares months 0 to MonthCount - 1. Bitwise, so -0.0 and 0.0 differ, and a NaN matches
        // only the same pattern.
        for (std::size_t t = 0; t < static_cast<std::size_t>(n_); ++t)
            if (std::bit_cast<std::uint64_t>(At(buffer, t, a)) != std::bit_cast<std::uint64_t>(At(buffer, t, b)))
                return false;
        return true;
    }

    // Months 1 .. MonthCount - 1 of every running lane. A month with an alarm
    // is computed again for each lane that raised it by strict(lane, slot,
    // month), RunModel's strict month; a lane whose month fails stops there
    // and writes into the sink from then on.
    template <typename Lanes, typename Strict>
    void StepMonths(int (*loop)(Lanes&, int), Lanes& lanes, Strict strict)
    {
        for (int t = 1; t < n_; ++t) {
            // The loop returns the month it stopped at: MonthCount when every month is done, or a
            // month whose Alarm bits name the slots to redo.
            t = loop(lanes, t);
            if (t >= n_)
                break;
            // State still holds month t - 1 here, which the strict month reads as its previous
            // state.
            for (int slot = 0; slot < w_; ++slot) {
                if ((lanes.Alarm >> slot & 1u) == 0)
                    continue;
                TLane& lane = lanes_[static_cast<std::size_t>(slot)];
                try {
                    strict(lane, slot, t);
                } catch (const TArithmeticError&) {
                    Fail(lane);
                    // The slot's bit is cleared and its series redirected to the sink, so later
                    // months write nothing the caller reads. The lane is then made again by
                    // RunScalar.
                    lanes.Live &= ~(1u << slot);
                    for (auto& series : lanes.Series)
                        series[slot] = s_.Sink.data();
                }
            }
            // Month t's four state values become the state the next month starts from; the loop
            // then resumes at t + 1.
            for (int g = 0; g < 4; ++g)
                std::copy_n(lanes.Next[g], w_, lanes.State[g]);
        }
    }

    // Months 1 .. MonthCount - 1 of the slot's labour index and its power.
    void LabourPowers(int slot, const double* labourProductivity);

    // Every slot's rates into rates through fill, rateCount a lane: of every
    // month when a running lane has paths (the result), else of month 0.
    bool LaneRates(lockstep::TRatesFn fill, int rateCount, std::vector<double>& rates, int donor) const
    {
        // Rates are worked out for every month only when some live lane has a changing path;
        // otherwise month 0's rates serve every month, which saves the work.
        const bool perMonth = AnyPathsAmongLive(lanes_);
        lockstep::TParamLanes params;
        params.Months = perMonth ? n_ : 1;
        params.InfectedSavingsFactor = workspace_.Constants.InfectedSavingsFactor;
        for (int slot = 0; slot < w_; ++slot) {
            // A slot without a run copies the donor's values, so every slot's rates are ordinary
            // numbers.
            const engine::TMonthlyParams& monthly = *lanes_[static_cast<std::size_t>(Source(slot, donor))].Monthly;
            params.Layout = &monthly.Params();
            for (std::size_t k = 0; k < 17; ++k) {
                params.Values[k][slot] = monthly.Values(k);
                params.Mask[k][slot] = monthly.Mask(k);
            }
        }
        // Sized as months, then rate count, then width, matching what fill writes.
        rates.resize(static_cast<std::size_t>(params.Months * rateCount * w_));
        fill(params, rates.data());
        return perMonth;
    }

    const lockstep::TKernel& kernel_;
    const TModelWorkspace& workspace_;
    std::span<TLane> lanes_;
    TScratch& s_;
    int w_;
    int n_;
    bool keepLabour_;
};

void TBatch::LabourPowers(int slot, const double* labourProductivity)
{
    // TEconomicStep's expressions. They read the effective labour alone
    // (month 0 included) and the elasticity: a slot whose labour is an
    // earlier slot's, as in runs that share their epidemic, takes that
    // slot's, and with keepLabour_ one kept from an earlier batch.
    const auto months = static_cast<std::size_t>(n_);
    const double elasticity = workspace_.Constants.LabourElasticity;
    // Looks for an earlier slot with identical labour. For example, if slots 0 and 2 share an
    // epidemic, slot 2 copies slot 0's index and term and computes neither.
    int same = 0;
    while (same < slot && !SameMonths(s_.Labour, same, slot))
        ++same;
    // Month 0 is never written: the economy reads these buffers from month 1.
    if (same < slot) {
        for (std::size_t t = 1; t < months; ++t) {
            At(s_.LabourIndex, t, slot) = At(s_.LabourIndex, t, same);
            At(s_.LabourTerm, t, slot) = At(s_.LabourTerm, t, same);
        }
        return;
    }
    const auto sameAsKept = [&](const TScratch::TLabourPowers& kept) {
        if (kept.Labour.size() != months || kept.Elasticity != std::bit_cast<std::uint64_t>(elasticity))
            return false;
        for (std::size_t t = 0; t < months; ++t)
            if (std::bit_cast<std::uint64_t>(kept.Labour[t]) != std::bit_cast<std::uint64_t>(At(s_.Labour, t, slot)))
                return false;
        return true;
    };
    // Only the economy-alone path keeps labour across batches, since only there do later batches
    // share epidemics.
    if (keepLabour_)
        for (const TScratch::TLabourPowers& kept : s_.RecentLabour)
            if (sameAsKept(kept)) {
                for (std::size_t t = 1; t < months; ++t) {
                    At(s_.LabourIndex, t, slot) = kept.Index[t];
                    At(s_.LabourTerm, t, slot) = kept.Term[t];
                }
                return;
            }
    // Index is labour relative to month 0, scaled by productivity. For example, labour 100 at
    // month 0 and 98 at month t, with productivity 1.02, gives index 0.9996, and the term 0.9996
    // raised to the elasticity.
    const double labourAtStart = At(s_.Labour, 0, slot);
    for (std::size_t t = 1; t < months; ++t) {
        const double index = At(s_.Labour, t, slot) * labourProductivity[t] / labourAtStart;
        At(s_.LabourIndex, t, slot) = index;
        At(s_.LabourTerm, t, slot) = std::pow(index, elasticity);
    }
    if (!keepLabour_)
        return;
    TScratch::TLabourPowers& kept = s_.RecentLabour[s_.NextRecent];
    // Advances the ring 0, 1, 2, 3, 0, so the fifth new series replaces the first.
    s_.NextRecent = (s_.NextRecent + 1) % s_.RecentLabour.size();
    kept.Elasticity = std::bit_cast<std::uint64_t>(elasticity);
    kept.Labour.resize(months);
    kept.Index.resize(months);
    kept.Term.resize(months);
    // Month 0 is stored as well, since sameAsKept compares every month from 0.
    for (std::size_t t = 0; t < months; ++t) {
        kept.Labour[t] = At(s_.Labour, t, slot);
        kept.Index[t] = At(s_.LabourIndex, t, slot);
        kept.Term[t] = At(s_.LabourTerm, t, slot);
    }
}

void TBatch::Epidemic()
{
    // Zeroed so unused entries hold ordinary numbers; slots only ever read the entry of a live
    // source lane.
    engine::TGroups start[MaxLanes] = {};
    for (std::size_t l = 0; l < lanes_.size(); ++l) {
        TLane& lane = lanes_[l];
        // StartEpidemic may fail on arithmetic; such a lane never goes live and is made again
        // alone later.
        try {
            start[l] = engine::StartEpidemic(workspace_, *lane.Monthly, *lane.Results);
            lane.Live = true;
        } catch (const TArithmeticError&) {
            Fail(lane);
        }
    }
    const int donor = FirstLive(lanes_);
    // With no live lane there is nothing to step; every lane has failed and RunLanes redoes each
    // one alone.
    if (donor < 0)
        return;

    lockstep::TEpidemicLanes e;
    e.Months = n_;
    e.HealthyWeight = workspace_.Constants.HealthyProductivity;
    e.InfectedWeight = workspace_.Constants.InfectedProductivity;
    e.IduWeight = workspace_.Constants.IduProductivity;
    e.NewIdu = s_.NewIdu.data();
    e.NewNonIdu = s_.NewNonIdu.data();
    e.InfectedIdu = s_.InfectedIdu.data();
    e.InfectedNonIdu = s_.InfectedNonIdu.data();
    e.UninfectedNonIdu = s_.UninfectedNonIdu.data();
    e.Labour = s_.Labour.data();
    e.RatesPerMonth = LaneRates(kernel_.EpidemicRates, lockstep::EpidemicRateCount, s_.EpidemicRates, donor);
    e.Rates = s_.EpidemicRates.data();

    for (int slot = 0; slot < w_; ++slot) {
        const int source = Source(slot, donor);
        TLane& lane = lanes_[static_cast<std::size_t>(source)];
        TRunResults& r = *lane.Results;
        // Index HistoryMonths is month 0 of the new-infection buffers, so the history months and
        // month 0 are copied together.
        for (std::uint32_t i = 0; i <= HistoryMonths; ++i) {
            At(s_.NewIdu, i, slot) = r.NewInfectionsIdu[i];
            At(s_.NewNonIdu, i, slot) = r.NewInfectionsNonIdu[i];
        }
        At(s_.InfectedIdu, 0, slot) = r.InfectedIdu[0];
        At(s_.InfectedNonIdu, 0, slot) = r.InfectedNonIdu[0];
        At(s_.UninfectedNonIdu, 0, slot) = r.UninfectedNonIdu[0];
        At(s_.Labour, 0, slot) = r.EffectiveLabour[0];
        const engine::TGroups& groups = start[source];
        // The order infected IDU, uninfected IDU, infected non-IDU, uninfected non-IDU is the one
        // the strict month reads back below.
        e.State[0][slot] = groups.InfectedIdu;
        e.State[1][slot] = groups.UninfectedIdu;
        e.State[2][slot] = groups.InfectedNonIdu;
        e.State[3][slot] = groups.UninfectedNonIdu;
        const bool runs = Runs(slot);
        // The new-infection series are offset by HistoryMonths so that index t is month t, as in
        // the other series.
        double* series[10] = {r.NewInfectionsIdu.Data() + HistoryMonths,
                              r.NewInfectionsNonIdu.Data() + HistoryMonths,
                              r.InfectedIdu.Data(),
                              r.UninfectedIdu.Data(),
                              r.InfectedNonIdu.Data(),
                              r.UninfectedNonIdu.Data(),
                              r.ProgressionIdu.Data(),
                              r.ProgressionNonIdu.Data(),
                              r.HivInfected.Data(),
                              r.EffectiveLabour.Data()};
        for (int k = 0; k < 10; ++k)
            e.Series[k][slot] = runs ? series[k] : s_.Sink.data();
        if (runs)
            e.Live |= 1u << slot;
    }

    StepMonths(kernel_.Epidemic, e, [&](TLane& lane, int slot, int t) {
        // State still holds month t - 1 when the strict month runs.
        const engine::TGroups previous{e.State[0][slot], e.State[1][slot], e.State[2][slot], e.State[3][slot]};
        engine::StrictEpidemicMonth(workspace_, *lane.Monthly, *lane.Results, previous, t);
    });

    // Deaths are worked out per live lane once all months are done. A failure here marks the lane
    // failed like any other.
    for (TLane& lane : lanes_) {
        if (!lane.Live)
            continue;
        try {
            engine::EpidemicDeaths(*lane.Results, n_);
        } catch (const TArithmeticError&) {
            Fail(lane);
        }
    }
}

void TBatch::LoadEpidemic()
{
    // RunLanes has already copied the epidemic into each lane's results, so every lane starts
    // live. All months are loaded, not just month 0, because the economy reads every month of
    // these buffers.
    const auto months = static_cast<std::size_t>(n_);
    for (std::size_t l = 0; l < lanes_.size(); ++l) {
        lanes_[l].Live = true;
        const TRunResults& r = *lanes_[l].Results;
        const auto slot = static_cast<int>(l);
        for (std::size_t t = 0; t < months; ++t) {
            At(s_.InfectedIdu, t, slot) = r.InfectedIdu[t];
            At(s_.InfectedNonIdu, t, slot) = r.InfectedNonIdu[t];
            At(s_.UninfectedNonIdu, t, slot) = r.UninfectedNonIdu[t];
            At(s_.Labour, t, slot) = r.EffectiveLabour[t];
        }
    }
}

void TBatch::Economy()
{
    // Lanes that failed in the epidemic stay dead; a failure here marks the lane failed as well.
    engine::TEconomy start[MaxLanes] = {};
    for (std::size_t l = 0; l < lanes_.size(); ++l) {
        TLane& lane = lanes_[l];
        if (!lane.Live)
            continue;
        try {
            start[l] = engine::StartEconomy(workspace_, *lane.Monthly, *lane.Results);
        } catch (const TArithmeticError&) {
            Fail(lane);
        }
    }
    const int donor = FirstLive(lanes_);
    if (donor < 0)
        return;

    const TModelConstants& constants = workspace_.Constants;
    lockstep::TEconomicLanes c;
    c.Months = n_;
    c.CapitalProductivity = Productivity().Capital.data();
    c.CapitalElasticity = constants.CapitalElasticity;
    c.Population = constants.Population;
    c.InfectedIdu = s_.InfectedIdu.data();
    c.InfectedNonIdu = s_.InfectedNonIdu.data();
    c.UninfectedNonIdu = s_.UninfectedNonIdu.data();
    c.Deaths = s_.Deaths.data();
    c.LabourIndex = s_.LabourIndex.data();
    c.LabourTerm = s_.LabourTerm.data();
    c.RatesPerMonth = LaneRates(kernel_.EconomicRates, lockstep::EconomicRateCount, s_.EconomicRates, donor);
    c.Rates = s_.EconomicRates.data();

    // Starts true and stays true only if every slot's starting capital is exactly 1.0.
    c.UnitCapitalAtStart = true;
    const auto months = static_cast<std::size_t>(n_);
    for (int slot = 0; slot < w_; ++slot) {
        const int source = Source(slot, donor);
        TLane& lane = lanes_[static_cast<std::size_t>(source)];
        TRunResults& r = *lane.Results;
        const bool runs = Runs(slot);
        // The epidemic's months: a lane without a run takes the donor's.
        const double* deaths = r.HivDeaths.Data();
        for (std::size_t t = 0; t < months; ++t)
            At(s_.Deaths, t, slot) = deaths[t];
        // A slot without a run gets the donor's epidemic months. Otherwise it could hold stale
        // months from an earlier batch or a lane that stopped, instead of ordinary numbers.
        if (!runs)
            for (std::vector<double>* buffer : {&s_.InfectedIdu, &s_.InfectedNonIdu, &s_.UninfectedNonIdu, &s_.Labour})
                for (std::size_t t = 0; t < months; ++t)
                    At(*buffer, t, slot) = At(*buffer, t, source);
        c.CapitalAtStart[slot] = r.FixedCapital[0];
        // Called after that copy, so a slot without a run matches its donor in SameMonths when the
        // donor's slot comes first and reuses its powers.
        LabourPowers(slot, Productivity().Labour.data());
        c.UnitCapitalAtStart = c.UnitCapitalAtStart && c.CapitalAtStart[slot] == 1.0;
        const engine::TEconomy& economy = start[source];
        // Capital, investment, balance and GDP, in the order the strict month reads them back.
        c.State[0][slot] = economy.Capital;
        c.State[1][slot] = economy.Investment;
        c.State[2][slot] = economy.Balance;
        c.State[3][slot] = economy.Gdp;
        double* series[9] = {r.FixedCapital.Data(),      r.GdpLevel.Data(),         r.SavingsRate.Data(),
                             r.PrivateInvestment.Data(), r.HivTreatmentCost.Data(), r.PublicInvestment.Data(),
                             r.Investment.Data(),        r.BudgetBalance.Data(),    r.GdpGrowth.Data()};
        for (int k = 0; k < 9; ++k)
            c.Series[k][slot] = runs ? series[k] : s_.Sink.data();
        if (runs)
            c.Live |= 1u << slot;
    }

    StepMonths(kernel_.Economic, c, [&](TLane& lane, int slot, int t) {
        const engine::TEconomy previous{c.State[0][slot], c.State[1][slot], c.State[2][slot], c.State[3][slot]};
        // The strict month gets month t's capital and labour productivity from the same shared
        // table the kernel reads.
        engine::StrictEconomicMonth(workspace_, *lane.Monthly, *lane.Results, previous, t, c.CapitalProductivity[t],
                                    Productivity().Labour[static_cast<std::size_t>(t)]);
    });

    for (TLane& lane : lanes_) {
        if (!lane.Live)
            continue;
        try {
            // Completed is set only when the finish succeeds, so a lane that fails here stays
            // incomplete until it is made again.
            engine::FinishEconomy(workspace_, *lane.Results, lane.Results->GdpPresentValue);
            lane.Results->Completed = true;
        } catch (const TArithmeticError&) {
            Fail(lane);
        }
    }
}

// Which halves of a run a batch makes.
enum class THalves {
    Both,
    Epidemic, // as a hindcast runs it
    Economy,  // on an epidemic made before
};

// One run alone, as RunModel, or the half that RunEpidemicModels and
// RunEconomicModels promise, makes it.
void RunScalar(THalves halves, const TModelWorkspace& workspace, const TLane& lane,
               std::optional<TArithmeticError>& failure)
{
    // Only TArithmeticError is caught into failure; any other exception leaves RunLanes.
    TRunResults& results = *lane.Results;
    try {
        switch (halves) {
        case THalves::Both:
            RunModel(workspace, *lane.Params, results);
            break;
        case THalves::Epidemic:
            ResizeEpidemicSeries(results, static_cast<std::uint32_t>(workspace.MonthCount));
            RunEpidemicModel(workspace, *lane.Params, results);
            break;
        case THalves::Economy:
            // The economy-alone case prepares the full series, copies in the epidemic made before,
            // and marks the run complete once the economic half succeeds.
            PrepareRunResults(results, static_cast<std::uint32_t>(workspace.MonthCount));
            CopyEpidemicSeries(*lane.Epidemic, results);
            RunEconomicModel(workspace, *lane.Params, results, results.GdpPresentValue);
            results.Completed = true;
            break;
        }
    } catch (const TArithmeticError& error) {
        failure = error;
    }
}

// What PrepareRunResults does, for a run that completes: it writes every
// element but the history months the data leave out and the month-0 infected
// groups, which start a sum, so series that have their length already need
// only those cleared. (A run that fails is made again by RunModel.)
void PrepareLane(const TModelWorkspace& workspace, TRunResults& results, std::uint32_t months)
{
    results.GdpPresentValue = 0.0;
    results.Completed = false;
    for (const TSeriesField& field : RunSeriesFields) {
        TSeries& series = results.*field.Member;
        // Series with history carry HistoryMonths extra months ahead of month 0.
        const std::uint32_t length = months + (field.WithHistory ? HistoryMonths : 0);
        if (series.Length() != length)
            series.Resize(length, 0.0);
    }
    // Clears only the history months from the data's length up to HistoryMonths; if the data are
    // at least HistoryMonths long, nothing is cleared.
    for (std::uint32_t i = workspace.DrugUsersData.Length(); i < HistoryMonths; ++i)
        results.NewInfectionsIdu[i] = results.NewInfectionsNonIdu[i] = 0.0;
    // These two month-0 values start a sum, so they must begin at zero.
    results.InfectedIdu[0] = results.InfectedNonIdu[0] = 0.0;
}

// epidemics is empty unless halves is Economy.
void RunLanes(const TModelWorkspace& workspace, std::span<const TScenarioParams* const> params,
              std::span<const TRunResults* const> epidemics, std::span<TRunResults* const> results,
              std::span<std::optional<TArithmeticError>> failures, THalves halves)
{
    // Checked before any result is touched.
    if (results.size() != params.size() || failures.size() != params.size() ||
        (halves == THalves::Economy && epidemics.size() != params.size()))
        throw std::invalid_argument("lockstep runs: parameter sets, results and failures differ in number");
    // Cleared first, so an empty failure after the call means the run completed.
    for (std::optional<TArithmeticError>& failure : failures)
        failure.reset();
    const lockstep::TKernel* loops = Loops(CurrentLockstepKernel().Kernel);
    const int n = workspace.MonthCount;
    std::array<TLane, MaxLanes> lanes;
    const auto setLane = [&](TLane& lane, std::size_t i) {
        lane.Params = params[i];
        lane.Epidemic = halves == THalves::Economy ? epidemics[i] : nullptr;
        lane.Results = results[i];
        lane.Live = lane.Failed = false;
    };
    // Falls back to one run at a time when the kernel is scalar or the month count lies outside
    // the range the buffers and productivity table cover. Each run in turn reuses lanes[0].
    if (loops == nullptr || n < MinMonthCount || n > MaxMonthCount) {
        for (std::size_t i = 0; i < params.size(); ++i) {
            setLane(lanes[0], i);
            RunScalar(halves, workspace, lanes[0], failures[i]);
        }
        return;
    }
    TScratch& scratch = ThreadScratch();
    const auto width = static_cast<std::size_t>(loops->Width);
    // Batches of the kernel's width. For example, ten runs at width 4 give batches of 4, 4 and 2.
    for (std::size_t first = 0; first < params.size(); first += width) {
        const std::size_t count = std::min(width, params.size() - first);
        for (std::size_t l = 0; l < count; ++l) {
            TLane& lane = lanes[l];
            setLane(lane, first + l);
            // Each lane's monthly parameters are rebuilt for every batch, because lanes are reused
            // from batch to batch.
            lane.Monthly.emplace(workspace, *lane.Params);
            // The epidemic half only needs its series sized. The other halves need PrepareLane's
            // clearing, and the economy-alone case also needs the epidemic copied in for
            // LoadEpidemic to read.
            if (halves == THalves::Epidemic) {
                ResizeEpidemicSeries(*lane.Results, static_cast<std::uint32_t>(n));
            } else {
                PrepareLane(workspace, *lane.Results, static_cast<std::uint32_t>(n));
                if (halves == THalves::Economy)
                    CopyEpidemicSeries(*lane.Epidemic, *lane.Results);
            }
        }
        // keepLabour is on only for the economy alone, where runs of this and later batches may
        // share an epidemic.
        TBatch batch(*loops, workspace, std::span<TLane>(lanes.data(), count), scratch, halves == THalves::Economy);
        if (halves == THalves::Economy)
            batch.LoadEpidemic();
        else
            batch.Epidemic();
        if (halves != THalves::Epidemic)
            batch.Economy();
        // A run that failed is made again alone, which leaves its series as
        // RunModel leaves them and gives its failure.
        for (std::size_t l = 0; l < count; ++l)
            if (lanes[l].Failed)
                RunScalar(halves, workspace, lanes[l], failures[first + l]);
    }
}

// What RunModel refuses, it refuses before touching any results: a call for
// each such set throws exactly its message.
void RefuseAsRunModel(const TModelWorkspace& workspace, std::span<const TScenarioParams* const> params,
                      std::span<TRunResults* const> results)
{
    // Bounded by both sizes because the size mismatch is checked only later, in RunLanes. A set
    // that passes both checks is not run here.
    for (std::size_t i = 0; i < params.size() && i < results.size(); ++i)
        if (workspace.MonthCount < MinMonthCount || !ParamPathsFault(*params[i]).empty())
            RunModel(workspace, *params[i], *results[i]);
}

} // namespace

std::vector<TLockstepKernelInfo> AvailableLockstepKernels()
{
    std::vector<TLockstepKernelInfo> kernels;
    // Follows the table's order, so scalar comes first and Generic is always included.
    for (const TLockstepKernelInfo& info : KernelInfos)
        if (Supported(info.Kernel))
            kernels.push_back(info);
    return kernels;
}

TLockstepKernelInfo CurrentLockstepKernel() { return Info(Current().load(std::memory_order_relaxed)); }

void UseLockstepKernel(TLockstepKernel kernel)
{
    // Throws before storing, so an unsupported choice leaves the current kernel as it was.
    if (!Supported(kernel))
        throw std::invalid_argument(std::string("this processor cannot run the lockstep kernel ") + Info(kernel).Name);
    Current().store(kernel, std::memory_order_relaxed);
}

int LockstepWidth() { return CurrentLockstepKernel().Width; }

void RunModels(const TModelWorkspace& workspace, std::span<const TScenarioParams* const> params,
               std::span<TRunResults* const> results, std::span<std::optional<TArithmeticError>> failures)
{
    // Runs first so that a refused set throws RunModel's own exception before any lane is prepared
    // or run.
    RefuseAsRunModel(workspace, params, results);
    RunLanes(workspace, params, {}, results, failures, THalves::Both);
}

void RunEpidemicModels(const TModelWorkspace& workspace, std::span<const TScenarioParams* const> params,
                       std::span<TRunResults* const> results, std::span<std::optional<TArithmeticError>> failures)
{
    // The epidemic half goes straight to RunLanes without RefuseAsRunModel.
    RunLanes(workspace, params, {}, results, failures, THalves::Epidemic);
}

void RunEconomicModels(const TModelWorkspace& workspace, std::span<const TScenarioParams* const> params,
                       std::span<const TRunResults* const> epidemics, std::span<TRunResults* const> results,
                       std::span<std::optional<TArithmeticError>> failures)
{
    // The same refusal as RunModels, made before any epidemic series is copied into the results.
    RefuseAsRunModel(workspace, params, results);
    RunLanes(workspace, params, epidemics, results, failures, THalves::Economy);
}
