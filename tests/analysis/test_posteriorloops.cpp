// The posterior's loops over many values: the logarithm of every value and
// the log densities of many points under one normal give, on whatever vector
// unit the processor has, the same bits as one value at a time, at every
// length (the blocks' and the vector's remainders), and the values the
// formulas give.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/lnnormal.h"
#include "analysis/posteriorloops.h"

namespace {

TEST(LnNormals, SameBitsAsOneAtATimeAtEveryLength)
{
    // The hand-picked values include 1, 2 and 0.5, sqrt2 and the double just below it, 1/sqrt2,
    // the smallest normal double and the largest double.
    std::vector<double> values = {1,
                                  2,
                                  0.5,
                                  std::numbers::sqrt2,
                                  std::nextafter(std::numbers::sqrt2, 0.0),
                                  1 / std::numbers::sqrt2,
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  1e-300,
                                  7148,
                                  2.36223e6};
    // A fixed seed gives the same filler values on every run, so a failure repeats.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> exponent(-300, 300);
    while (values.size() < 1000)
        values.push_back(std::pow(10.0, exponent(random)));
    for (std::size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 36u, 72u, 1000u}) {
        const std::span<const double> x = std::span<const double>(values).first(length);
        // Output starts at -1.0, so any element LnNormals leaves unwritten fails the checks
        // instead of passing by chance.
        std::vector<double> out(length, -1.0);
        LnNormals(x, out);
        for (std::size_t i = 0; i < length; ++i) {
            // Comparing bit patterns rather than values also tells -0 from +0.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(out[i]), std::bit_cast<std::uint64_t>(LnNormal(x[i])))
                << "length " << length << ", x = " << x[i];
            // The tolerance is relative to |log x|; at x = 1 it is 0, so the result must be
            // exactly 0.
            EXPECT_NEAR(out[i], std::log(x[i]), 4 * std::numeric_limits<double>::epsilon() * std::abs(std::log(x[i])))
                << "x = " << x[i];
        }
    }
}

// A normal of n dimensions with a factor that mixes every coordinate.
struct TNormal {
    // Factor is an n by n lower triangle stored by rows, with entry (i, k) at i * n + k.
    std::size_t N;
    std::vector<double> Mean, Factor;
    // The log determinant of Factor times its transpose, which is the sum of twice the log of each
    // diagonal entry.
    double LogDet = 0;
};

TNormal MakeNormal(std::size_t n)
{
    // Factor starts at zero, so the upper triangle stays zero.
    TNormal normal{n, std::vector<double>(n), std::vector<double>(n * n, 0.0)};
    for (std::size_t i = 0; i < n; ++i) {
        normal.Mean[i] = 0.3 * static_cast<double>(i) - 1;
        for (std::size_t k = 0; k < i; ++k)
            normal.Factor[i * n + k] = 0.1 * static_cast<double>(i + 2 * k + 1) - 0.4;
        // The diagonal, 0.5, 0.75, 1.0 and so on, stays positive, so the log and the division in
        // OnePoint are defined.
        normal.Factor[i * n + i] = 0.5 + 0.25 * static_cast<double>(i);
        normal.LogDet += 2 * std::log(normal.Factor[i * n + i]);
    }
    return normal;
}

// One point's log density, solving the triangle one row after the other.
double OnePoint(const TNormal& normal, const std::vector<double>& x)
{
    const std::size_t n = normal.N;
    std::vector<double> w(n);
    double quadratic = 0;
    // Forward substitution solves Factor w = x - Mean row by row; row i needs every w[k] with k <
    // i already found. The sum of w squared is the quadratic form of the inverse covariance.
    for (std::size_t i = 0; i < n; ++i) {
        double sum = x[i] - normal.Mean[i];
        for (std::size_t k = 0; k < i; ++k)
            sum -= normal.Factor[i * n + k] * w[k];
        w[i] = sum / normal.Factor[i * n + i];
        quadratic += w[i] * w[i];
    }
    return -0.5 * (static_cast<double>(n) * std::log(2 * std::numbers::pi) + normal.LogDet + quadratic);
}

class DensityCases : public ::testing::TestWithParam<std::size_t> { };

TEST_P(DensityCases, SameBitsAsOnePointAtATime)
{
    const TNormal normal = MakeNormal(GetParam());
    const std::size_t n = normal.N;
    // The constant is built with the same expression and order as the first two terms in OnePoint,
    // so the bitwise comparison does not hinge on how the constant rounds.
    const TNormalDensityTerms terms{n, normal.Mean.data(), normal.Factor.data(),
                                    static_cast<double>(n) * std::log(2 * std::numbers::pi) + normal.LogDet};
    std::mt19937_64 random(11);
    std::normal_distribution<double> spread(0, 2);
    // The counts 63, 64, 65 and 130 straddle 64 and its double.
    for (std::size_t count : {1u, 3u, 63u, 64u, 65u, 130u}) {
        // Points are passed by coordinate: columns[k][p] is coordinate k of point p, with one
        // pointer for each dimension.
        std::vector<std::vector<double>> columns(n, std::vector<double>(count));
        for (auto& column : columns)
            for (double& v : column)
                v = spread(random);
        std::vector<const double*> pointers;
        for (const auto& column : columns)
            pointers.push_back(column.data());
        std::vector<double> out(count);
        LogNormalDensities(terms, pointers, count, out);
        for (std::size_t p = 0; p < count; ++p) {
            std::vector<double> x(n);
            for (std::size_t k = 0; k < n; ++k)
                x[k] = columns[k][p];
            EXPECT_EQ(std::bit_cast<std::uint64_t>(out[p]), std::bit_cast<std::uint64_t>(OnePoint(normal, x)))
                << n << " dimensions, point " << p << " of " << count;
        }
    }
}

// MaxBlockDimensions is itself one of the dimensions tried.
INSTANTIATE_TEST_SUITE_P(Dimensions, DensityCases, ::testing::Values(1u, 2u, 3u, 6u, MaxBlockDimensions, 17u));

// Two dimensions by the formula: covariance L L^T = [[4, 2], [2, 5]] (L =
// [[2, 0], [1, 2]]), det 16, inverse [[5, -2], [-2, 4]] / 16.
TEST(LogNormalDensities, MatchTheFormula)
{
    // The factor is stored by rows as [[2, 0], [1, 2]].
    const double mean[] = {1, -1}, factor[] = {2, 0, 1, 2};
    const TNormalDensityTerms terms{2, mean, factor, 2 * std::log(2 * std::numbers::pi) + std::log(16.0)};
    const double xs[] = {1, 3, -2}, ys[] = {-1, 0, 4};
    const double* columns[] = {xs, ys};
    std::vector<double> out(3);
    LogNormalDensities(terms, columns, 3, out);
    for (std::size_t p = 0; p < 3; ++p) {
        const double a = xs[p] - mean[0], b = ys[p] - mean[1];
        // For example, the point (3, 0) gives a = 2 and b = 1, so the quadratic is (20 - 8 + 4) /
        // 16 = 1. The point (1, -1) sits at the mean and gives 0.
        const double quadratic = (5 * a * a - 4 * a * b + 4 * b * b) / 16;
        // The test allows a tolerance here instead of matching bits, because this sum is grouped
        // differently from the code under test.
        EXPECT_NEAR(out[p], -std::log(2 * std::numbers::pi) - 0.5 * std::log(16.0) - 0.5 * quadratic, 1e-13);
    }
}

} // namespace
