// The posterior's loops built for AVX2: four values in a 256-bit register.
#include "analysis/posteriorloops.inc"

namespace posteriorloops {

void LnNormalsAvx2(const double* x, double* out, std::size_t n) { LnNormalsLoop(x, out, n); }

void LogNormalDensitiesAvx2(const TNormalDensityTerms& normal, const double* const* columns, std::size_t count,
                            double* out)
{
    LogNormalDensitiesLoop(normal, columns, count, out);
}

} // namespace posteriorloops
