#pragma once
// The posterior's inner loops over many values at once, on the widest vector
// unit the processor has (chosen once, when first needed). Each lane does
// the operations of the plain loop in the same order, so the values are the
// same bit for bit whatever the unit.
#include <cstddef>
#include <span>

// out[i] = LnNormal(x[i]) for every i (the same lengths). A value of x that is
// not normal, finite and above 0 gives an unspecified result in its place
// and nowhere else.
void LnNormals(std::span<const double> x, std::span<double> out);

// A multivariate normal of n dimensions by its mean, the lower Cholesky
// factor of its covariance (row-major, n x n) and n ln(2 pi) + ln det.
// The most dimensions the loops take many points at a time for; more take
// them one at a time.
inline constexpr std::size_t MaxBlockDimensions = 16;

struct TNormalDensityTerms {
    std::size_t N = 0;
    const double* Mean = nullptr;
    const double* Factor = nullptr;
    double Constant = 0;
};

// The log densities of count points given by their coordinates, columns[k]
// holding coordinate k of every point (count values from columns[k]): out[p]
// = -(Constant + |L^-1 (x_p - mean)|^2) / 2, the triangle solved row by row.
void LogNormalDensities(const TNormalDensityTerms& normal, std::span<const double* const> columns, std::size_t count,
                        std::span<double> out);
