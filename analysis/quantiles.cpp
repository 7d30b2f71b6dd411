#include "analysis/quantiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

std::array<double, 6> SummaryValues(const TQuantiles& q) { return {q.P5, q.P25, q.P50, q.P75, q.P95, q.Mean}; }

namespace {

// The rank of the lower order statistic of the percent % quantile of n values
// and the remainder of the interpolation towards the next one, in hundredths.
std::pair<std::uint64_t, std::uint32_t> QuantileRank(std::uint64_t n, int percent)
{
    const std::uint64_t scaled = (n - 1) * static_cast<std::uint64_t>(percent);
    return {scaled / 100, static_cast<std::uint32_t>(scaled % 100)};
}

// The quantile between the order statistics low and high (the next one) by
// remainder hundredths of the way; low alone when remainder is 0.
double Interpolate(double low, double high, std::uint32_t remainder)
{
    if (remainder == 0)
        return low;
    const double fraction = static_cast<double>(remainder) / 100;
    return low + fraction * (high - low);
}

} // namespace

double SortedQuantile(std::span<const double> sorted, int percent)
{
    const auto [below, remainder] = QuantileRank(sorted.size(), percent);
    return Interpolate(sorted[below], remainder == 0 ? 0.0 : sorted[below + 1], remainder);
}

namespace {

using TValueQuad = double __attribute__((vector_size(32)));

// Whether the processor has four-wide registers of doubles (AVX2), asked once.
// The code for them is chosen at run time, so that the program runs on every
// x86-64 processor; it counts and adds exactly as the other.
bool HasWideRegisters()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
#else
    return false;
#endif
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMORA_WIDE __attribute__((target("avx2")))
#else
#define VELMORA_WIDE
#endif

// Four sums side by side (value i into sum i mod 4), so that the additions
// need not wait for each other, in one four-wide register (two halves where
// the processor has none): the same additions in the same order either way.
__attribute__((always_inline)) inline double OrderedMeanOf(std::span<const double> values)
{
    const double first = values[0];
    const std::size_t n = values.size();
    const TValueQuad firsts = {first, first, first, first};
    TValueQuad sums = {0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        TValueQuad x;
        __builtin_memcpy(&x, values.data() + i, sizeof x);
        sums += x - firsts;
    }
    for (; i < n; ++i)
        sums[i % 4] += values[i] - first;
    return first + ((sums[0] + sums[1]) + (sums[2] + sums[3])) / static_cast<double>(n);
}

VELMORA_WIDE double OrderedMeanWide(std::span<const double> values) { return OrderedMeanOf(values); }
double OrderedMeanBaseline(std::span<const double> values) { return OrderedMeanOf(values); }

} // namespace

double OrderedMean(std::span<const double> values)
{
    return HasWideRegisters() ? OrderedMeanWide(values) : OrderedMeanBaseline(values);
}

TQuantiles SummarizeSorted(std::span<const double> sorted, double mean)
{
    return {SortedQuantile(sorted, 5),  SortedQuantile(sorted, 25), SortedQuantile(sorted, 50),
            SortedQuantile(sorted, 75), SortedQuantile(sorted, 95), mean};
}

TQuantiles Summarize(std::span<double> values)
{
    const double mean = OrderedMean(values);
    std::sort(values.begin(), values.end());
    return SummarizeSorted(values, mean);
}

bool RanksBefore(double x, double y)
{
    if (x < y)
        return true;
    if (x > y)
        return false;
    if (x == y)
        return std::signbit(x) && !std::signbit(y);
    return !std::isnan(x) && std::isnan(y);
}

namespace {

using TCountQuad = long long __attribute__((vector_size(32)));

constexpr std::size_t Quantiles = QuantilePercents.size();

// How many of values lie below low[q] and how many at or below high[q], for
// every q (NaN counts in neither), and OrderedMean of values, in one pass:
// four values at a time (in two halves where the processor has no four-wide
// registers), the mean's sums in its own pattern.
__attribute__((always_inline)) inline double CountBelowOf(std::span<const double> values,
                                                          const std::array<double, Quantiles>& low,
                                                          const std::array<double, Quantiles>& high,
                                                          std::array<std::int64_t, Quantiles>& below,
                                                          std::array<std::int64_t, Quantiles>& atOrBelow)
{
    TValueQuad lows[Quantiles], highs[Quantiles];
    TCountQuad countLow[Quantiles], countHigh[Quantiles];
    for (std::size_t q = 0; q < Quantiles; ++q) {
        lows[q] = TValueQuad{low[q], low[q], low[q], low[q]};
        highs[q] = TValueQuad{high[q], high[q], high[q], high[q]};
        countLow[q] = TCountQuad{0, 0, 0, 0};
        countHigh[q] = TCountQuad{0, 0, 0, 0};
    }
    const double first = values[0];
    const TValueQuad firsts = {first, first, first, first};
    TValueQuad sums = {0, 0, 0, 0};
    const std::size_t n = values.size();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        TValueQuad x;
        __builtin_memcpy(&x, values.data() + i, sizeof x);
        sums += x - firsts;
#pragma GCC unroll 5
        for (std::size_t q = 0; q < Quantiles; ++q) {
            countLow[q] -= x < lows[q];
            countHigh[q] -= x <= highs[q];
        }
    }
    for (std::size_t q = 0; q < Quantiles; ++q) {
        below[q] = countLow[q][0] + countLow[q][1] + countLow[q][2] + countLow[q][3];
        atOrBelow[q] = countHigh[q][0] + countHigh[q][1] + countHigh[q][2] + countHigh[q][3];
    }
    for (; i < n; ++i) {
        sums[i % 4] += values[i] - first;
        for (std::size_t q = 0; q < Quantiles; ++q) {
            below[q] += values[i] < low[q];
            atOrBelow[q] += values[i] <= high[q];
        }
    }
    return first + ((sums[0] + sums[1]) + (sums[2] + sums[3])) / static_cast<double>(n);
}

VELMORA_WIDE double CountBelowWide(std::span<const double> values, const std::array<double, Quantiles>& low,
                                   const std::array<double, Quantiles>& high,
                                   std::array<std::int64_t, Quantiles>& below,
                                   std::array<std::int64_t, Quantiles>& atOrBelow)
{
    return CountBelowOf(values, low, high, below, atOrBelow);
}

// The mean of values, as OrderedMean gives it.
double CountBelow(std::span<const double> values, const std::array<double, Quantiles>& low,
                  const std::array<double, Quantiles>& high, std::array<std::int64_t, Quantiles>& below,
                  std::array<std::int64_t, Quantiles>& atOrBelow)
{
    if (HasWideRegisters())
        return CountBelowWide(values, low, high, below, atOrBelow);
    return CountBelowOf(values, low, high, below, atOrBelow);
}

// FindInRange's runs from run on, one at a time, after k found before them.
std::size_t FindInRangeFrom(std::span<const double> month, std::uint32_t run, double lowest, double highest,
                            const std::uint8_t* member, std::pair<double, std::uint32_t>* found, std::size_t k,
                            std::int64_t& beneath)
{
    for (; run < month.size(); ++run) {
        const double x = month[run];
        beneath += x < lowest;
        if (x >= lowest && x <= highest && member[run] == 0)
            found[k++] = {x, run};
    }
    return k;
}

// The runs r of month whose values lie in [lowest, highest] and that are not
// members, into found (their value and run, in run order; found has room for
// every run); returns how many, and in beneath how many values lie below
// lowest (NaN in neither). Four values at a time: few lie in the range.
__attribute__((always_inline)) inline std::size_t FindInRangeOf(std::span<const double> month, double lowest,
                                                                double highest, const std::uint8_t* member,
                                                                std::pair<double, std::uint32_t>* found,
                                                                std::int64_t& beneath)
{
    const TValueQuad lowests = {lowest, lowest, lowest, lowest};
    const TValueQuad highests = {highest, highest, highest, highest};
    TCountQuad counts = {0, 0, 0, 0};
    std::size_t k = 0;
    const auto n = static_cast<std::uint32_t>(month.size());
    std::uint32_t run = 0;
    for (; run + 4 <= n; run += 4) {
        TValueQuad x;
        __builtin_memcpy(&x, month.data() + run, sizeof x);
        counts -= x < lowests;
        const TCountQuad inside = (x >= lowests) & (x <= highests);
        if ((inside[0] | inside[1] | inside[2] | inside[3]) == 0)
            continue;
        for (std::uint32_t l = 0; l < 4; ++l)
            if (inside[l] != 0 && member[run + l] == 0)
                found[k++] = {double{x[l]}, run + l};
    }
    beneath = counts[0] + counts[1] + counts[2] + counts[3];
    return FindInRangeFrom(month, run, lowest, highest, member, found, k, beneath);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same with the four-wide registers, which tell at once whether any of
// four values lies in the range.
VELMORA_WIDE std::size_t FindInRangeWide(std::span<const double> month, double lowest, double highest,
                                         const std::uint8_t* member, std::pair<double, std::uint32_t>* found,
                                         std::int64_t& beneath)
{
    const __m256d lowests = _mm256_set1_pd(lowest), highests = _mm256_set1_pd(highest);
    __m256i counts = _mm256_setzero_si256();
    std::size_t k = 0;
    const auto n = static_cast<std::uint32_t>(month.size());
    std::uint32_t run = 0;
    for (; run + 4 <= n; run += 4) {
        const __m256d x = _mm256_loadu_pd(month.data() + run);
        counts = _mm256_sub_epi64(counts, _mm256_castpd_si256(_mm256_cmp_pd(x, lowests, _CMP_LT_OQ)));
        int inside = _mm256_movemask_pd(
            _mm256_and_pd(_mm256_cmp_pd(x, lowests, _CMP_GE_OQ), _mm256_cmp_pd(x, highests, _CMP_LE_OQ)));
        for (; inside != 0; inside &= inside - 1) {
            const std::uint32_t at = run + static_cast<std::uint32_t>(__builtin_ctz(static_cast<unsigned>(inside)));
            if (member[at] == 0)
                found[k++] = {month[at], at};
        }
    }
    alignas(32) std::int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), counts);
    beneath = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    return FindInRangeFrom(month, run, lowest, highest, member, found, k, beneath);
}
#else
std::size_t FindInRangeWide(std::span<const double> month, double lowest, double highest, const std::uint8_t* member,
                            std::pair<double, std::uint32_t>* found, std::int64_t& beneath)
{
    return FindInRangeOf(month, lowest, highest, member, found, beneath);
}
#endif

std::size_t FindInRange(std::span<const double> month, double lowest, double highest, const std::uint8_t* member,
                        std::pair<double, std::uint32_t>* found, std::int64_t& beneath)
{
    if (HasWideRegisters())
        return FindInRangeWide(month, lowest, highest, member, found, beneath);
    return FindInRangeOf(month, lowest, highest, member, found, beneath);
}

// Sorts values ascending by RanksBefore and carries runs along, by insertion:
// cheap when they come nearly sorted, as a band's values do in the order of
// the month before; by a full sort after about 8 moves per value.
void SortBand(std::span<double> values, std::span<std::uint32_t> runs)
{
    std::size_t budget = 8 * values.size() + 64;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double x = values[i];
        const std::uint32_t run = runs[i];
        std::size_t j = i;
        while (j > 0 && RanksBefore(x, values[j - 1])) {
            values[j] = values[j - 1];
            runs[j] = runs[j - 1];
            --j;
        }
        values[j] = x;
        runs[j] = run;
        const std::size_t moves = i - j;
        if (moves > budget) {
            std::vector<std::pair<double, std::uint32_t>> pairs(values.size());
            for (std::size_t k = 0; k < values.size(); ++k)
                pairs[k] = {values[k], runs[k]};
            std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
                return RanksBefore(a.first, b.first) || (!RanksBefore(b.first, a.first) && a.second < b.second);
            });
            for (std::size_t k = 0; k < values.size(); ++k) {
                values[k] = pairs[k].first;
                runs[k] = pairs[k].second;
            }
            return;
        }
        budget -= moves;
    }
}

} // namespace

TQuantileTracker::TQuantileTracker(std::size_t runs) : runs_(runs)
{
    // The guard: runs kept in a band outside its counted range, which catch
    // the runs that cross the range's ends. Runs move in rank from month to
    // month by more the more runs there are, so it widens with the runs; the
    // wider it is, the longer a band holds every run that moves into its
    // range, and the more it costs to keep in order.
    guard_ = std::max<std::int64_t>(8, static_cast<std::int64_t>(runs / 128));
    // The counted range reaches this many ranks beyond the order statistics,
    // so that they stay inside it from one month to the next; for the same
    // reason it widens with the runs, else a month sorted in full in place of
    // an order statistic that left the range costs more than the wider count.
    reach_ = guard_ + std::max<std::int64_t>(4, static_cast<std::int64_t>(runs / 1250));
    for (std::size_t q = 0; q < Count; ++q) {
        const auto [low, remainder] = QuantileRank(runs, QuantilePercents[q]);
        followed_[q].Low = low;
        followed_[q].Remainder = remainder;
    }
}

void TQuantileTracker::SetBand(TFollowed& followed, std::span<const std::uint32_t> runs, std::int64_t first)
{
    const std::int64_t high = static_cast<std::int64_t>(followed.Low) + (followed.Remainder != 0 ? 1 : 0);
    const auto size = static_cast<std::int64_t>(runs.size());
    const std::int64_t from =
        std::clamp(static_cast<std::int64_t>(followed.Low) - reach_ - first, std::int64_t{0}, size);
    const std::int64_t to = std::clamp(high + reach_ + 1 - first, from, size);
    if (runs.data() == followed.Band.data()) { // a window of the band itself
        std::copy(runs.begin() + from, runs.begin() + to, followed.Band.begin());
        followed.Band.resize(static_cast<std::size_t>(to - from));
    } else {
        followed.Band.assign(runs.begin() + from, runs.begin() + to);
    }
    followed.BandStart = first + from;
}

void TQuantileTracker::SortFully(std::span<const double> month)
{
    order_.resize(runs_);
    std::iota(order_.begin(), order_.end(), std::uint32_t{0});
    std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
        return RanksBefore(month[a], month[b]) || (!RanksBefore(month[b], month[a]) && a < b);
    });
    for (std::size_t q = 0; q < Count; ++q) {
        TFollowed& followed = followed_[q];
        lowOf_[q] = month[order_[followed.Low]];
        highOf_[q] = followed.Remainder != 0 ? month[order_[followed.Low + 1]] : lowOf_[q];
        SetBand(followed, order_, 0);
    }
}

bool TQuantileTracker::Follow(std::span<const double> month, double& mean)
{
    // Each band in this month's order, and the value range counted around its
    // order statistics: from the band's run at rank Low - (reach - guard) to
    // the one at High + (reach - guard), as far as the band goes.
    std::array<double, Count> low{}, high{};
    std::array<std::size_t, Count> lowPlace{}, highPlace{}; // their places in the band
    std::array<std::size_t, Count + 1> offset{};
    for (std::size_t q = 0; q < Count; ++q)
        offset[q + 1] = offset[q] + followed_[q].Band.size();
    bandValues_.resize(offset[Count]);
    for (std::size_t q = 0; q < Count; ++q) {
        TFollowed& followed = followed_[q];
        const std::span<double> values(bandValues_.data() + offset[q], followed.Band.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = month[followed.Band[i]];
        SortBand(values, followed.Band);
        const auto last = static_cast<std::int64_t>(values.size()) - 1;
        const std::int64_t inner = reach_ - guard_;
        const std::int64_t upper = static_cast<std::int64_t>(followed.Low) + (followed.Remainder != 0 ? 1 : 0);
        lowPlace[q] = static_cast<std::size_t>(
            std::clamp(static_cast<std::int64_t>(followed.Low) - inner - followed.BandStart, std::int64_t{0}, last));
        highPlace[q] = static_cast<std::size_t>(std::clamp(upper + inner - followed.BandStart, std::int64_t{0}, last));
        low[q] = values[lowPlace[q]];
        high[q] = values[highPlace[q]];
    }
    std::array<std::int64_t, Count> below{}, atOrBelow{};
    mean = CountBelow(month, low, high, below, atOrBelow);

    // Which bands hold every run of their range; the others, with the whole
    // value range of the band, for one more pass.
    std::array<double, Count> from{}, to{};
    std::array<bool, Count> lookUp{};
    std::size_t lookUps = 0;
    for (std::size_t q = 0; q < Count; ++q) {
        TFollowed& followed = followed_[q];
        const std::span<const double> values(bandValues_.data() + offset[q], followed.Band.size());
        const std::int64_t inside = atOrBelow[q] - below[q];
        const std::int64_t lowAt = static_cast<std::int64_t>(followed.Low) - below[q];
        const std::int64_t highAt = lowAt + (followed.Remainder != 0 ? 1 : 0);
        if (inside <= 0 || lowAt < 0 || highAt >= inside)
            return false; // the band no longer holds the order statistics
        // The band's runs inside the range follow each other in its order,
        // from about the places of the range's ends on: the values below
        // low, and those at or below high, are each a leading part of the
        // band, which the ends belong to but for a high that is NaN.
        std::size_t first = lowPlace[q];
        while (first > 0 && !(values[first - 1] < low[q]))
            --first;
        std::size_t end = first;
        if (values[highPlace[q]] <= high[q])
            end = highPlace[q] + 1;
        while (end < values.size() && values[end] <= high[q])
            ++end;
        if (inside == static_cast<std::int64_t>(end - first)) {
            lowOf_[q] = values[first + static_cast<std::size_t>(lowAt)];
            highOf_[q] = values[first + static_cast<std::size_t>(highAt)];
            // The band's runs outside the range keep the places they had.
            SetBand(followed, followed.Band, below[q] - static_cast<std::int64_t>(first));
            continue;
        }
        if (inside > 4 * static_cast<std::int64_t>(values.size()) + 64)
            return false;
        // Runs from outside the band have moved into the range.
        lookUp[q] = true;
        ++lookUps;
        // The band's whole value range, but no wider than about its guard's
        // share of ranks at the range's density: a run of the band that has
        // moved far off would make the pass keep every run in between.
        const double reach = (high[q] - low[q]) / static_cast<double>(inside) * static_cast<double>(2 * guard_);
        from[q] = std::max(values.front(), low[q] - reach);
        to[q] = std::min(values.back(), high[q] + reach);
        if (!(from[q] <= low[q])) // NaN
            from[q] = low[q];
        if (!(to[q] >= high[q]))
            to[q] = high[q];
    }
    if (lookUps == 0)
        return true;

    // One more pass for each band that needs it finds the runs from outside
    // the band within the band's whole value range, and how many runs lie
    // below it; with the band's own runs in that range (in its order already)
    // they make the band of the runs around its order statistics again, its
    // outer runs included.
    lookups_ += lookUps;
    member_.resize(runs_, 0);
    found_.resize(runs_ + 1);
    for (std::size_t q = 0; q < Count; ++q) {
        if (!lookUp[q])
            continue;
        TFollowed& followed = followed_[q];
        const std::span<const double> values(bandValues_.data() + offset[q], followed.Band.size());
        for (const std::uint32_t run : followed.Band)
            member_[run] = 1;
        std::int64_t beneath = 0;
        const double lowest = from[q], highest = to[q];
        const std::size_t k = FindInRange(month, lowest, highest, member_.data(), found_.data(), beneath);
        for (const std::uint32_t run : followed.Band)
            member_[run] = 0;
        // The band's runs in the range follow each other in its order.
        std::size_t first = 0;
        while (first < values.size() && values[first] < lowest)
            ++first;
        std::size_t end = first;
        while (end < values.size() && values[end] <= highest)
            ++end;
        if (k + (end - first) > 8 * followed.Band.size() + 64)
            return false;
        const auto byValue = [](const std::pair<double, std::uint32_t>& a, const std::pair<double, std::uint32_t>& b) {
            return RanksBefore(a.first, b.first) || (!RanksBefore(b.first, a.first) && a.second < b.second);
        };
        std::sort(found_.begin(), found_.begin() + static_cast<std::ptrdiff_t>(k), byValue);
        // Both in rank order, merged.
        merged_.clear();
        std::size_t i = first, j = 0;
        while (i < end || j < k) {
            if (j == k || (i < end && !RanksBefore(found_[j].first, values[i])))
                merged_.emplace_back(values[i], followed.Band[i]), ++i;
            else
                merged_.push_back(found_[j++]);
        }
        const std::int64_t at = static_cast<std::int64_t>(followed.Low) - beneath;
        const std::int64_t highAt = at + (followed.Remainder != 0 ? 1 : 0);
        if (at < 0 || highAt >= static_cast<std::int64_t>(merged_.size()))
            return false;
        lowOf_[q] = merged_[static_cast<std::size_t>(at)].first;
        highOf_[q] = merged_[static_cast<std::size_t>(highAt)].first;
        union_.clear();
        for (const auto& [value, run] : merged_)
            union_.push_back(run);
        SetBand(followed, union_, beneath);
    }
    return true;
}

TQuantiles TQuantileTracker::Next(std::span<const double> month)
{
    double mean = 0;
    if (!started_)
        mean = OrderedMean(month);
    if (!started_ || !Follow(month, mean)) {
        SortFully(month);
        ++fullSorts_;
        started_ = true;
    }
    std::array<double, Count> q{};
    for (std::size_t i = 0; i < Count; ++i)
        q[i] = Interpolate(lowOf_[i], highOf_[i], followed_[i].Remainder);
    return {q[0], q[1], q[2], q[3], q[4], mean};
}
