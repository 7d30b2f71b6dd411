/*
 * Sends the posterior's two batch loops to their AVX2 builds or their plain builds, choosing once
 * by a processor check on first use. Normal densities with more than MaxBlockDimensions dimensions
 * go to a solver that handles one point at a time.
 */
#include <vector>

#include "analysis/posteriorloops.inc"

namespace posteriorloops {

// Built for AVX2 in posteriorloops_avx2.cpp.
void LnNormalsAvx2(const double* x, double* out, std::size_t n);
void LogNormalDensitiesAvx2(const TNormalDensityTerms& normal, const double* const* columns, std::size_t count,
                            double* out);

} // namespace posteriorloops

namespace {

struct TLoops {
    void (*LnNormals)(const double*, double*, std::size_t);
    void (*LogNormalDensities)(const TNormalDensityTerms&, const double* const*, std::size_t, double*);
};

const TLoops& Loops()
{
    // The static is set up once, on the first call; __builtin_cpu_init runs before the feature
    // query so that the answer is valid.
    static const TLoops loops = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            return TLoops{posteriorloops::LnNormalsAvx2, posteriorloops::LogNormalDensitiesAvx2};
        return TLoops{LnNormalsLoop, LogNormalDensitiesLoop};
    }();
    return loops;
}

// LogNormalDensitiesLoop one point at a time, for more dimensions than a block holds.
void LogNormalDensitiesByPoint(const TNormalDensityTerms& normal, const double* const* columns, std::size_t count,
                               double* out)
{
    const std::size_t n = normal.N;
    // Each point reuses w, and row i is written before any later row reads it.
    std::vector<double> w(n);
    for (std::size_t p = 0; p < count; ++p) {
        double quadratic = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Forward substitution solves L w = x - mean; for example, n=1, Factor 2, x-mean 4
            // gives w=2 and out = -0.5(Constant+4).
            double sum = columns[i][p] - normal.Mean[i];
            for (std::size_t k = 0; k < i; ++k)
                sum -= normal.Factor[i * n + k] * w[k];
            w[i] = sum / normal.Factor[i * n + i];
            quadratic += w[i] * w[i];
        }
        out[p] = -0.5 * (normal.Constant + quadratic);
    }
}

} // namespace

// Only x.size() is passed, so out must be at least that long.
void LnNormals(std::span<const double> x, std::span<double> out) { Loops().LnNormals(x.data(), out.data(), x.size()); }

void LogNormalDensities(const TNormalDensityTerms& normal, std::span<const double* const> columns, std::size_t count,
                        std::span<double> out)
{
    if (normal.N <= MaxBlockDimensions)
        Loops().LogNormalDensities(normal, columns.data(), count, out.data());
    else
        LogNormalDensitiesByPoint(normal, columns.data(), count, out.data());
}
