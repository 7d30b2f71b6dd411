#pragma once
// Numbers as text, without any locale library: the decimal separator is passed
// in by the caller (the program passes its locale's, the batch runner '.').
#include <optional>
#include <string>
#include <string_view>

// Parses optional blanks, an optional sign, digits with at most one decimal
// separator, an optional exponent (E or e, optional sign, digits), optional
// blanks, and nothing else. Values that overflow to infinity are not numbers.
std::optional<double> ParseDecimal(std::string_view text, char decimalSeparator);

// The general decimal form: up to 15 significant digits, no trailing zeros and no
// trailing separator; exponent form only for very large or very small magnitudes.
std::string FormatGeneral(double value, char decimalSeparator);

// The shortest text that reads back as exactly the same double, with '.':
// "0.3", "9.049", "1e+300", for messages, files and command lines alike. NaN
// and infinities give "nan", "inf", "-inf".
std::string FormatRoundTrip(double value);
