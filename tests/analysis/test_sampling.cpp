// Ranges and the sampled parameter sets, checked against properties worked
// out by hand: one sample per Latin hypercube stratum, the bounds, the share
// of a triangular distribution below its mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "model/ranges.h"
#include "analysis/sampling.h"

namespace {

std::size_t Field(const char* name) { return ParameterIndex(*FindParameter(name)); }

TSamplingPlan Plan(std::vector<TParamRange> ranges, std::uint64_t runs, TSamplingMethod method, std::uint64_t seed = 7)
{
    return TSamplingPlan{std::move(ranges), runs, seed, method};
}

// values[run][range] of every run.
std::vector<std::vector<double>> AllValues(const TSampler& sampler)
{
    std::vector<std::vector<double>> all;
    for (std::uint64_t run = 0; run < sampler.Plan().RunCount; ++run) {
        std::vector<double> values(sampler.Plan().Ranges.size());
        sampler.SampleValues(run, values);
        all.push_back(values);
    }
    return all;
}

TEST(Ranges, QuantilesOfTheDistributionsByHand)
{
    const TParamRange uniform = UniformRange(0, 2, 4);
    EXPECT_EQ(RangeQuantile(uniform, 0.0), 2.0);
    EXPECT_EQ(RangeQuantile(uniform, 0.25), 2.5);
    EXPECT_EQ(RangeQuantile(uniform, 0.5), 3.0);
    // Triangular over [0, 10] with its mode at 5: F(x) = x^2 / 50 below 5.
    const TParamRange triangle = TriangularRange(0, 0, 5, 10);
    EXPECT_EQ(RangeQuantile(triangle, 0.125), 2.5);
    EXPECT_EQ(RangeQuantile(triangle, 0.5), 5.0);
    EXPECT_EQ(RangeQuantile(triangle, 0.875), 7.5);
    // The mode at an end: F(x) = 1 - (10 - x)^2 / 100.
    const TParamRange falling = TriangularRange(0, 0, 0, 10);
    EXPECT_EQ(RangeQuantile(falling, 0.0), 0.0);
    EXPECT_EQ(RangeQuantile(falling, 0.75), 5.0);
    // Zero width: the one value whatever u is.
    for (const double u : {0.0, 0.3, 0.999})
        EXPECT_EQ(RangeQuantile(TriangularRange(0, 1.5, 1.5, 1.5), u), 1.5);
}

TEST(Ranges, ChecksNameTheParameter)
{
    const std::size_t tax = Field("TaxRate");
    struct TCase {
        TParamRange Range;
        const char* Part; // a piece the message must hold; empty: acceptable
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const TCase cases[] = {
        {UniformRange(tax, 1, 2), ""},
        {UniformRange(tax, 2, 2), ""},
        {TriangularRange(tax, 1, 1, 2), ""},
        {UniformRange(tax, 3, 2), "TaxRate has its low end 3 above its high end 2"},
        // The numbers as typed, not seventeen digits of the nearest double.
        {UniformRange(tax, 0.3, 0.1), "TaxRate has its low end 0.3 above its high end 0.1."},
        {TriangularRange(tax, 0.1, 0.7, 0.3), "most likely value 0.7 of TaxRate lies outside its range 0.1 to 0.3."},
        {UniformRange(tax, nan, 2), "TaxRate must be given by finite numbers"},
        {UniformRange(tax, 0, inf), "TaxRate must be given by finite numbers"},
        {TriangularRange(tax, 0, nan, 1), "TaxRate must be given by finite numbers"},
        {TriangularRange(tax, 0, 3, 1), "most likely value 3 of TaxRate lies outside"},
        {UniformRange(17, 0, 1), "no scenario parameter number 17"},
    };
    for (const TCase& c : cases) {
        const std::string message = CheckParamRange(c.Range);
        if (*c.Part == 0)
            EXPECT_EQ(message, "");
        else
            EXPECT_NE(message.find(c.Part), std::string::npos) << message;
    }
    const std::vector<TParamRange> twice = {UniformRange(tax, 0, 1), UniformRange(1, 0, 1), UniformRange(tax, 0, 2)};
    EXPECT_EQ(CheckParamRanges(twice), "The range of TaxRate is given twice.");
    EXPECT_EQ(FindParameter("NoSuchParameter"), nullptr);
    EXPECT_EQ(ParameterIndex(*FindParameter("PreventionBudget")), 0u);
    EXPECT_EQ(ParameterIndex(*FindParameter("IduGrowth")), 16u);
}

TEST(Ranges, AroundParamsKeepsLowBelowHighForNegativeValues)
{
    TScenarioParams params;
    params.TaxRate = 20;
    params.PopulationGrowth = -0.5;
    const std::vector<TParamRange> ranges = RangesAroundParams(params, 10);
    ASSERT_EQ(ranges.size(), 17u);
    EXPECT_EQ(ranges[Field("TaxRate")], UniformRange(Field("TaxRate"), 18, 22));
    EXPECT_EQ(ranges[Field("PopulationGrowth")], UniformRange(Field("PopulationGrowth"), -0.55, -0.45));
    EXPECT_EQ(ranges[Field("Multiplier")], UniformRange(Field("Multiplier"), 0, 0));
}

TEST(Sampling, UnitIntervalTakesTheTop53Bits)
{
    EXPECT_EQ(UnitInterval(0), 0.0);
    EXPECT_EQ(UnitInterval(std::numeric_limits<std::uint64_t>::max()), 1.0 - 0x1.0p-53);
    EXPECT_EQ(UnitInterval(std::uint64_t{1} << 63), 0.5);
    EXPECT_EQ(UnitInterval((std::uint64_t{1} << 11) - 1), 0.0);
}

// The generator's first outputs made from part of its state are the standard
// generator's own, for every count it takes and for seeds whose words differ
// in the bits the renewal mixes (the top bit and the low 31 bits).
TEST(Sampling, FirstOutputsAreTheGeneratorsOwn)
{
    for (const std::uint64_t seed :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{5489}, ~std::uint64_t{0}, GeneratorSeed(DefaultSeed, 0, 7)})
        for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{17}, TFirstOutputs::Most}) {
            std::mt19937_64 standard(seed);
            TFirstOutputs first(seed, count);
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(first(), standard()) << "seed " << seed << ", output " << i << " of " << count;
        }
}

TEST(Sampling, UniformBelowStaysBelowAndReachesEveryValue)
{
    std::mt19937_64 generator = SeededGenerator(1, 2, 3);
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 700; ++i) {
        const std::uint64_t x = UniformBelow(generator, 7);
        ASSERT_LT(x, 7u);
        ++seen[x];
    }
    for (const int count : seen)
        EXPECT_GT(count, 0);
    EXPECT_EQ(UniformBelow(generator, 1), 0u);
}

TEST(Sampling, EachLatinHypercubeStratumHoldsExactlyOneSample)
{
    for (const std::uint64_t runs : {1u, 2u, 10u, 997u}) {
        const TSampler sampler(Plan({UniformRange(0, 0, 1), UniformRange(3, -5, 5), UniformRange(9, 100, 101)}, runs,
                                    TSamplingMethod::LatinHypercube));
        const auto values = AllValues(sampler);
        for (std::size_t i = 0; i < 3; ++i) {
            const TParamRange& range = sampler.Plan().Ranges[i];
            std::vector<int> hits(runs, 0);
            for (std::uint64_t run = 0; run < runs; ++run) {
                const double share = (values[run][i] - range.Low) / (range.High - range.Low);
                const auto stratum = static_cast<std::uint64_t>(std::floor(share * static_cast<double>(runs)));
                ASSERT_LT(stratum, runs);
                ++hits[stratum];
                EXPECT_EQ(sampler.Stratum(i, run), stratum);
            }
            EXPECT_TRUE(std::all_of(hits.begin(), hits.end(), [](int h) { return h == 1; }))
                << runs << " runs, range " << i;
        }
    }
}

TEST(Sampling, TheStrataOfDifferentParametersAreShuffledApart)
{
    // Read from the values: the stratum a value falls in, for two ranges over [0, 1).
    constexpr std::uint64_t runs = 100;
    const TSampler sampler(Plan({UniformRange(0, 0, 1), UniformRange(1, 0, 1)}, runs, TSamplingMethod::LatinHypercube));
    const auto values = AllValues(sampler);
    const auto stratum = [&](std::uint64_t run, std::size_t i) { return std::floor(values[run][i] * runs); };
    int same = 0;
    for (std::uint64_t run = 0; run < runs; ++run)
        same += stratum(run, 0) == stratum(run, 1);
    // Two independent orders of 100 strata share about one place.
    EXPECT_LT(same, 10);
}

TEST(Sampling, BoundsHoldForEveryMethodAndDistribution)
{
    const std::vector<TParamRange> ranges = {UniformRange(0, -1, 1), TriangularRange(1, 0, 0, 1e-300),
                                             TriangularRange(2, 5, 9, 9), TriangularRange(4, -3, -2, 10),
                                             UniformRange(5, 1, std::nextafter(1.0, 2.0))};
    for (const TSamplingMethod method : {TSamplingMethod::LatinHypercube, TSamplingMethod::Random}) {
        const TSampler sampler(Plan(ranges, 2000, method));
        for (const auto& values : AllValues(sampler))
            for (std::size_t i = 0; i < ranges.size(); ++i) {
                EXPECT_GE(values[i], ranges[i].Low);
                EXPECT_LE(values[i], ranges[i].High);
            }
    }
}

TEST(Sampling, TriangularSharesBelowAndAboveTheMode)
{
    // Over [0, 10] with the mode at 3, 30 % of the probability lies below the
    // mode; a Latin hypercube of 1000 runs puts exactly strata 0..299 there.
    const TSampler lhs(Plan({TriangularRange(0, 0, 3, 10)}, 1000, TSamplingMethod::LatinHypercube));
    const auto values = AllValues(lhs);
    const auto below = std::count_if(values.begin(), values.end(), [](const auto& v) { return v[0] < 3; });
    EXPECT_EQ(below, 300);
    // The density peaks at the mode: the unit bin [3, 4) holds more samples
    // than any other (by hand: F(x) = x^2 / 30 below the mode and
    // 1 - (10 - x)^2 / 70 above it give 18.6 %, next [2, 3) with 16.7 % and
    // [4, 5) with 15.7 %); the strata 300 to 484 lie wholly in it.
    std::vector<int> bins(10, 0);
    for (const auto& v : values)
        ++bins[static_cast<std::size_t>(v[0])];
    EXPECT_EQ(std::max_element(bins.begin(), bins.end()) - bins.begin(), 3);
    EXPECT_GE(bins[3], 185);
    EXPECT_LE(bins[3], 186);
    // Random sampling only approaches the 30 %.
    const TSampler random(Plan({TriangularRange(0, 0, 3, 10)}, 4000, TSamplingMethod::Random));
    const auto randomValues = AllValues(random);
    const auto randomBelow =
        std::count_if(randomValues.begin(), randomValues.end(), [](const auto& v) { return v[0] < 3; });
    EXPECT_NEAR(static_cast<double>(randomBelow) / 4000, 0.3, 0.03);
}

TEST(Sampling, SetsArePureFunctionsOfThePlan)
{
    const std::vector<TParamRange> ranges = {UniformRange(0, 0, 1), TriangularRange(6, 10, 20, 40)};
    for (const TSamplingMethod method : {TSamplingMethod::LatinHypercube, TSamplingMethod::Random}) {
        const auto first = AllValues(TSampler(Plan(ranges, 50, method, 11)));
        EXPECT_EQ(first, AllValues(TSampler(Plan(ranges, 50, method, 11))));
        EXPECT_NE(first, AllValues(TSampler(Plan(ranges, 50, method, 12))));
    }
    // Random sampling: a run's numbers do not depend on the run count.
    const auto fifty = AllValues(TSampler(Plan(ranges, 50, TSamplingMethod::Random)));
    const auto hundred = AllValues(TSampler(Plan(ranges, 100, TSamplingMethod::Random)));
    EXPECT_TRUE(std::equal(fifty.begin(), fifty.end(), hundred.begin()));
}

TEST(Sampling, SampledParamsChangeOnlyTheRangedFields)
{
    TScenarioParams base;
    base.TaxRate = 13;
    base.Multiplier = 4;
    const TSampler sampler(Plan({UniformRange(Field("Multiplier"), 1, 2)}, 10, TSamplingMethod::Random));
    for (std::uint64_t run = 0; run < 10; ++run) {
        TScenarioParams params = sampler.SampleParams(base, run);
        EXPECT_GE(params.Multiplier, 1);
        EXPECT_LT(params.Multiplier, 2);
        params.Multiplier = 4;
        EXPECT_EQ(params, base);
    }
}

TEST(Sampling, UnusablePlansAreRefused)
{
    EXPECT_THROW(TSampler(Plan({UniformRange(0, 2, 1)}, 10, TSamplingMethod::Random)), std::invalid_argument);
    EXPECT_THROW(TSampler(Plan({UniformRange(0, 1, 2)}, 0, TSamplingMethod::Random)), std::invalid_argument);
}

} // namespace
