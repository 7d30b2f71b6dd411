#include "analysis/sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace {

// The finaliser of splitmix64: a bijection of 64-bit words that spreads every
// input bit over the output, so that neighbouring run numbers give unrelated seeds.
std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

} // namespace

std::uint64_t GeneratorSeed(std::uint64_t seed, std::uint64_t stream, std::uint64_t index)
{
    return Mix(Mix(Mix(seed) ^ stream) ^ index);
}

std::mt19937_64 SeededGenerator(std::uint64_t seed, std::uint64_t stream, std::uint64_t index)
{
    return std::mt19937_64(GeneratorSeed(seed, stream, index));
}

TFirstOutputs::TFirstOutputs(std::uint64_t seed, std::size_t count)
{
    // std::mt19937_64's seeding, word after word, as far as the outputs reach.
    words_[0] = seed;
    const std::size_t end = Most + std::min(count, Most);
    for (std::size_t i = 1; i < end; ++i)
        words_[i] = 6364136223846793005ull * (words_[i - 1] ^ (words_[i - 1] >> 62)) + i;
}

std::uint64_t TFirstOutputs::operator()()
{
    // Word j renewed as the generator renews it (from words j, j + 1 and
    // j + 156 of the seeding, none renewed yet), then tempered.
    constexpr std::uint64_t upper = ~std::uint64_t{0} << 31;
    const std::size_t j = next_++;
    const std::uint64_t y = (words_[j] & upper) | (words_[j + 1] & ~upper);
    std::uint64_t z = words_[j + Most] ^ (y >> 1) ^ ((y & 1) != 0 ? 0xB5026F5AA96619E9ull : 0);
    z ^= (z >> 29) & 0x5555555555555555ull;
    z ^= (z << 17) & 0x71D67FFFEDA60000ull;
    z ^= (z << 37) & 0xFFF7EEE000000000ull;
    return z ^ (z >> 43);
}

std::uint64_t UniformBelow(std::mt19937_64& generator, std::uint64_t bound)
{
    // Draws at or above the largest multiple of bound below 2^64 are redrawn.
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t excess = (max % bound + 1) % bound; // 2^64 mod bound
    for (;;) {
        const std::uint64_t x = generator();
        if (excess == 0 || x < max - excess + 1)
            return x % bound;
    }
}

TSampler::TSampler(TSamplingPlan plan) : plan_(std::move(plan))
{
    if (std::string message = CheckParamRanges(plan_.Ranges); !message.empty())
        throw std::invalid_argument(message);
    if (plan_.RunCount == 0)
        throw std::invalid_argument("An analysis needs at least one run.");
    if (plan_.Method != TSamplingMethod::LatinHypercube)
        return;
    if (plan_.RunCount > std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1)
        throw std::invalid_argument("A Latin hypercube holds at most 4294967296 runs.");
    const std::uint64_t n = plan_.RunCount;
    strata_.resize(plan_.Ranges.size() * n);
    for (std::size_t i = 0; i < plan_.Ranges.size(); ++i) {
        std::uint32_t* strata = strata_.data() + i * n;
        std::iota(strata, strata + n, std::uint32_t{0});
        // Fisher-Yates shuffle with the range's own generator.
        std::mt19937_64 generator = SeededGenerator(plan_.Seed, 1, i);
        for (std::uint64_t k = n - 1; k > 0; --k)
            std::swap(strata[k], strata[UniformBelow(generator, k + 1)]);
    }
}

std::uint32_t TSampler::Stratum(std::size_t range, std::uint64_t run) const
{
    return strata_[range * plan_.RunCount + run];
}

void TSampler::SampleValues(std::uint64_t run, std::span<double> values) const
{
    const bool lhs = plan_.Method == TSamplingMethod::LatinHypercube;
    const double n = static_cast<double>(plan_.RunCount);
    const auto draw = [&](auto& generator) {
        for (std::size_t i = 0; i < plan_.Ranges.size(); ++i) {
            double u = UnitInterval(generator());
            if (lhs) {
                // A point drawn uniformly inside the stratum; the division may round
                // up to 1 only in the top stratum, where the quantile is clamped anyway.
                u = (static_cast<double>(Stratum(i, run)) + u) / n;
                if (u >= 1)
                    u = std::nextafter(1.0, 0.0);
            }
            values[i] = RangeQuantile(plan_.Ranges[i], u);
        }
    };
    // One output per range: with few ranges, only the part of the generator they need.
    const std::uint64_t seed = GeneratorSeed(plan_.Seed, 0, run);
    if (plan_.Ranges.size() <= TFirstOutputs::Most) {
        TFirstOutputs generator(seed, plan_.Ranges.size());
        draw(generator);
    } else {
        std::mt19937_64 generator(seed);
        draw(generator);
    }
}

TScenarioParams TSampler::SampleParams(const TScenarioParams& base, std::uint64_t run, std::span<double> values) const
{
    SampleValues(run, values);
    TScenarioParams params = base;
    for (std::size_t i = 0; i < plan_.Ranges.size(); ++i)
        values[i] = PutRangeValue(params, plan_.Ranges[i], values[i]);
    return params;
}

TScenarioParams TSampler::SampleParams(const TScenarioParams& base, std::uint64_t run) const
{
    std::vector<double> values(plan_.Ranges.size());
    return SampleParams(base, run, values);
}
