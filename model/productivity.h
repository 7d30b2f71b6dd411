#pragma once
// Monthly growth factors of capital and labour productivity. Both rise
// linearly from 1.00165 to 1.0033 a month, hold there, then fall by 0.00165
// over a stretch of months: capital is back at 1.0 in month 347, labour in
// month 359, and both keep falling below 1.0 after that.
#include <array>
#include <cstdint>

#include "model/workspace.h"

// rampMonths: the month in which the rise reaches 1.0033; declineStart: the
// first month of the fall; declineSpan: months the fall takes per 0.00165.
inline double ProductivityFactor(std::int32_t t, int rampMonths, int declineStart, int declineSpan)
{
    if (t <= rampMonths)
        return 1.00165 + t * 0.00165 / rampMonths;
    if (t < declineStart)
        return 1.0033;
    return 1.0033 - (t - declineStart) * 0.00165 / declineSpan;
}

// Factor applied in month t (t >= 1) to the capital productivity of month t - 1.
inline double CapitalProductivityFactor(std::int32_t t) { return ProductivityFactor(t, 24, 85, 131); }

// Factor applied in month t (t >= 1) to the labour productivity of month t - 1.
inline double LabourProductivityFactor(std::int32_t t) { return ProductivityFactor(t, 48, 73, 143); }

// The two productivity levels of month t, 1.0 in month 0 and multiplied by
// each month's factor. They are the same in every run, so the levels of the
// longest period are worked out once, by the same multiplications in the same
// order; a run simply reads them.
class TProductivityPath {
public:
    static const TProductivityPath& Get()
    {
        static const TProductivityPath path;
        return path;
    }

    // t < MaxMonthCount.
    double Capital(std::int32_t t) const { return capital_[t]; }
    double Labour(std::int32_t t) const { return labour_[t]; }

private:
    TProductivityPath()
    {
        capital_[0] = labour_[0] = 1.0;
        for (std::int32_t t = 1; t < MaxMonthCount; ++t) {
            capital_[t] = capital_[t - 1] * CapitalProductivityFactor(t);
            labour_[t] = labour_[t - 1] * LabourProductivityFactor(t);
        }
    }

    std::array<double, MaxMonthCount> capital_, labour_;
};
