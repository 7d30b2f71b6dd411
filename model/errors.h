#pragma once
// Typed failures of the engine. what() is a complete sentence for the user.
#include <cstdint>
#include <stdexcept>
#include <string>

// An arithmetic failure inside a run (0/0, division by zero, overflow, a power
// of a negative base, or any NaN or infinity that arises). The run stops where
// it happened; the series keep what was computed before.
class TArithmeticError : public std::runtime_error {
public:
    // whatFailed names the operation and quantity, e.g. "0/0 in production (GDP)";
    // month is the forecast month index (0-based) in which it happened.
    TArithmeticError(const std::string& whatFailed, std::int32_t month);
    const std::string& WhatFailed() const { return whatFailed_; }
    std::int32_t Month() const { return month_; }

private:
    std::string whatFailed_;
    std::int32_t month_;
};

// A data file that cannot be opened or is not acceptable; names the file.
class TDataFileError : public std::runtime_error {
public:
    TDataFileError(const std::string& fileName, const std::string& message);
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};
