#pragma once
// The parameter sets of an analysis of many runs, drawn from the ranges by
// Latin hypercube or plain random sampling.
//
// The sets are a pure function of (ranges, run count, seed, method): the
// random numbers come from std::mt19937_64, whose output sequence the C++
// standard fixes, turned into doubles here rather than by a standard
// distribution (those differ between library implementations). Each run's
// numbers come from the seed and the run number alone, and the Latin
// hypercube's strata from the seed and the run count, so any slice of the
// runs can be drawn without the others.
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "model/ranges.h"

enum class TSamplingMethod { LatinHypercube, Random };

// The seed an analysis uses unless it is given another.
inline constexpr std::uint64_t DefaultSeed = 20240601;

struct TSamplingPlan {
    std::vector<TParamRange> Ranges;
    std::uint64_t RunCount = 1000;
    std::uint64_t Seed = DefaultSeed;
    TSamplingMethod Method = TSamplingMethod::LatinHypercube;
};

// The top 53 bits of a generator output as a double in [0, 1).
inline double UnitInterval(std::uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1.0p-53; }

// A generator seeded from (seed, stream, index) alone: run r of an ensemble
// uses stream 0 and index r, the strata of range i stream 1 and index i.
std::mt19937_64 SeededGenerator(std::uint64_t seed, std::uint64_t stream, std::uint64_t index);
// The seed SeededGenerator gives std::mt19937_64.
std::uint64_t GeneratorSeed(std::uint64_t seed, std::uint64_t stream, std::uint64_t index);

// The first outputs of std::mt19937_64(seed), the same numbers in the same
// order, for a caller that needs only a few of them: output j < 156 comes
// from words j, j + 1 and j + 156 of the seeded state alone, so Count
// outputs need the first 156 + Count words of the seeding, where the
// generator seeds all 312 and renews them all before its first output.
class TFirstOutputs {
public:
    static constexpr std::size_t Most = 156;

    // count: the outputs to be asked for, at most Most.
    TFirstOutputs(std::uint64_t seed, std::size_t count);

    // The next output; at most count calls.
    std::uint64_t operator()();

private:
    std::uint64_t words_[Most + Most];
    std::size_t next_ = 0;
};

// A uniformly drawn integer in [0, bound), bound > 0, by rejection (unbiased).
std::uint64_t UniformBelow(std::mt19937_64& generator, std::uint64_t bound);

class TSampler {
public:
    // Throws std::invalid_argument when a range is not usable (the message
    // names the parameter), the run count is 0, or a Latin hypercube is asked
    // for more than 2^32 runs. A Latin hypercube keeps 4 bytes per run and range.
    explicit TSampler(TSamplingPlan plan);

    const TSamplingPlan& Plan() const { return plan_; }

    // values[i] becomes range i's value in run `run`, 0 <= run < RunCount;
    // values has one element per range.
    void SampleValues(std::uint64_t run, std::span<double> values) const;
    // base with every field that has a range set to its value in run `run`.
    TScenarioParams SampleParams(const TScenarioParams& base, std::uint64_t run) const;
    // The same, with values receiving the values the set uses: those SampleValues
    // gives, except that a knot's month holds the months the knot actually moved
    // (stopped short of its neighbours), as the run and every record of it see it.
    TScenarioParams SampleParams(const TScenarioParams& base, std::uint64_t run, std::span<double> values) const;

    // The Latin hypercube stratum of range i in run `run` (0 .. RunCount - 1);
    // for tests of the strata.
    std::uint32_t Stratum(std::size_t range, std::uint64_t run) const;

private:
    TSamplingPlan plan_;
    // Latin hypercube: stratum of (range i, run r) at i * RunCount + r; each
    // range's RunCount entries are a permutation of 0 .. RunCount - 1.
    std::vector<std::uint32_t> strata_;
};
