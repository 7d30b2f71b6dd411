/*
 * Converts between doubles and decimal text with a separator chosen by the caller. ParseDecimal
 * scans the text by hand and copies the mantissa and exponent into a string that uses '.'. It then
 * leaves the conversion to std::from_chars, so the result never depends on the C locale.
 * FormatGeneral starts from the correctly rounded scientific form that std::to_chars writes and
 * rearranges its digits. FormatRoundTrip returns the shortest form from std::to_chars unchanged.
 */
#include "model/numtext.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::optional<double> ParseDecimal(std::string_view text, char decimalSeparator)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Only spaces count as blanks. A tab, for instance, stops the digit scan before any digit, so
    // the text is rejected.
    while (i < n && text[i] == ' ')
        ++i;

    // The sign is kept apart and applied at the end, because std::from_chars takes no leading '+'.
    // So "-0" gives negative zero.
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    // The mantissa, rewritten with '.' so that the conversion below never
    // depends on the C locale.
    std::string normalised;
    normalised.reserve(n + 2);
    std::size_t digits = 0;
    bool separatorSeen = false;
    // Decimal position of the first non-zero digit: 1 for units, 0 for tenths,
    // -1 for hundredths, 2 for tens...; tells an overflow from an underflow below.
    long leadPosition = 0;
    bool leadFound = false;
    bool leadInInteger = false;
    long integerDigits = 0;
    long fractionDigits = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            ++digits;
            if (separatorSeen)
                ++fractionDigits;
            else
                ++integerDigits;
            if (c != '0' && !leadFound) {
                leadFound = true;
                leadInInteger = !separatorSeen;
                // In the integer part this first holds how many integer digits come up to and
                // including the lead. It becomes a position once the integer part has ended.
                // Example: "123.4" records 1 here, and below 3 - 1 + 1 = 3; "0.05" records 1 - 2 =
                // -1 at once.
                leadPosition = separatorSeen ? 1 - fractionDigits : integerDigits;
            }
            normalised.push_back(c);
        } else if (c == decimalSeparator && !separatorSeen) {
            separatorSeen = true;
            normalised.push_back('.');
        } else {
            break;
        }
    }
    // A lone separator or sign, or text with no mantissa at all, is rejected here.
    if (digits == 0)
        return std::nullopt;
    if (leadInInteger)
        leadPosition = integerDigits - leadPosition + 1;

    long exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool exponentNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            exponentNegative = text[i] == '-';
            ++i;
        }
        const std::size_t exponentStart = i;
        normalised.push_back('e');
        if (exponentNegative)
            normalised.push_back('-');
        for (; i < n && IsDigit(text[i]); ++i) {
            normalised.push_back(text[i]);
            // The value stops growing past a billion, so a very long exponent cannot overflow the
            // long, yet it stays large enough for the sign test below. Every exponent digit still
            // goes into the text for from_chars.
            if (exponent < 1000000000L)
                exponent = exponent * 10 + (text[i] - '0');
        }
        // An 'E' with no digits after it, as in "1e" or "1e+", is not a number.
        if (i == exponentStart)
            return std::nullopt;
        if (exponentNegative)
            exponent = -exponent;
    }

    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        return std::nullopt;

    double value = 0.0;
    const char* first = normalised.data();
    const char* last = first + normalised.size();
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // When the value is out of range, the lead position plus the exponent tells which way it went.
    // "1e400" gives 1 + 400 > 0 and is refused; "1e-400" gives 1 - 400 and reads as 0.
    if (ec == std::errc::result_out_of_range) {
        // Too large is not a number; too small rounds to zero.
        if (leadPosition + exponent > 0)
            return std::nullopt;
        value = 0.0;
    } else if (ec != std::errc() || end != last) {
        return std::nullopt;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::string FormatGeneral(double value, char decimalSeparator)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0.0)
        return "0";

    // Fifteen significant digits, correctly rounded: "d.dddddddddddddde+XX".
    constexpr int Precision = 15;
    char buffer[64];
    // Precision - 1 digits after the point give fifteen significant digits. The exponent is read
    // from this rounded text, so 999999999999999.9 rounds to 1e+15 and takes the exponent form
    // "1E15".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, Precision - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));

    std::string out;
    std::size_t pos = 0;
    if (text[pos] == '-') {
        out.push_back('-');
        ++pos;
    }
    std::string digits;
    for (; pos < text.size() && text[pos] != 'e'; ++pos)
        if (IsDigit(text[pos]))
            digits.push_back(text[pos]);
    const int exponent = std::atoi(std::string(text.substr(pos + 1)).c_str());
    // Trailing zeros are dropped, but at least one digit is kept; zero itself has already
    // returned.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int count = static_cast<int>(digits.size());

    // Example: 1234.5 gives digits "12345" and exponent 3, hence four integer digits: "1234",
    // separator, "5". 0.00012 gives exponent -4: "0", separator, three zeros, "12". 1e20 gives
    // "1E20".
    if (exponent >= Precision || exponent < -5) {
        out.push_back(digits[0]);
        if (count > 1) {
            out.push_back(decimalSeparator);
            out.append(digits, 1, std::string::npos);
        }
        out.push_back('E');
        out.append(std::to_string(exponent));
    } else if (exponent >= 0) {
        const int integerDigits = exponent + 1;
        if (count <= integerDigits) {
            out.append(digits);
            // Digits that stop short of the units place are padded with zeros: 1e14 gives "1" and
            // fourteen zeros.
            out.append(static_cast<std::size_t>(integerDigits - count), '0');
        } else {
            out.append(digits, 0, static_cast<std::size_t>(integerDigits));
            out.push_back(decimalSeparator);
            out.append(digits, static_cast<std::size_t>(integerDigits), std::string::npos);
        }
    } else {
        out.push_back('0');
        out.push_back(decimalSeparator);
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits);
    }
    return out;
}

std::string FormatRoundTrip(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}
