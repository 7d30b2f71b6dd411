#pragma once
// The fixed numbers of the monthly steps of a run, shared by RunModel and the
// lockstep runs, which must compute every month the same way.

namespace engine {

// Weighted new infections of earlier months that reach the fatal stage in
// month t. Offsets are relative to element t of the new-infection series,
// whose element 144 + t is forecast month t; so offset 0 is the infections of
// 144 months earlier, offset -28 those of 172 months earlier.
struct TProgressionTerm {
    double Weight;
    int Offset;
};

// Drug users progress faster than non-users; the sums are taken in this order.
inline constexpr TProgressionTerm IduTerms[] = {
    {0.5, 0}, {0.34, 20}, {0.2, 47}, {0.1, 76}, {0.34, -28}, {0.2, -49}, {0.1, -68}, {0.05, -93},
};
inline constexpr TProgressionTerm NonIduTerms[] = {
    {0.5, 0}, {0.34, 30}, {0.2, 41}, {0.1, 67}, {0.34, -18}, {0.2, -55}, {0.1, -77}, {0.05, -100},
};

// From this month on every term of both tables lies inside the series.
inline constexpr int AllTermsFrom = 101;

// Roubles to trillion roubles.
inline constexpr double Trillion = 1e-12;
// Capital grows by a sixtieth of last month's investment (no depreciation).
inline constexpr double InvestmentToCapital = 60;

} // namespace engine
