#pragma once
// TSeries: the resizable array of doubles that holds every monthly quantity.
// Element i of a monthly result series is month i of the forecast period.
#include <cstdint>
#include <vector>

class TSeries {
public:
    TSeries() = default;
    // n values; their contents are not meant to be read before they are written
    // (they are 0.0 here).
    explicit TSeries(std::uint32_t n);
    // n copies of value.
    TSeries(double value, std::uint32_t n);

    // Discards every old value: the length becomes n and every element equals value.
    void Resize(std::uint32_t n, double value);
    // Every element becomes value; the length is unchanged.
    void Fill(double value);

    std::uint32_t Length() const { return static_cast<std::uint32_t>(values_.size()); }
    // The caller keeps 0 <= i < Length().
    double& operator[](std::uint32_t i) { return values_[i]; }
    double operator[](std::uint32_t i) const { return values_[i]; }

    const double* Data() const { return values_.data(); }
    double* Data() { return values_.data(); }
    const std::vector<double>& Values() const { return values_; }

    friend bool operator==(const TSeries&, const TSeries&) = default;

private:
    std::vector<double> values_;
};

// Element-wise sum and difference, as long as the shorter operand.
TSeries operator+(const TSeries& a, const TSeries& b);
TSeries operator-(const TSeries& a, const TSeries& b);
// Element-wise scaling, as long as the input.
TSeries operator*(const TSeries& a, double c);
TSeries operator/(const TSeries& a, double c);
