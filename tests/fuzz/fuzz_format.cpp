// FormatChartValue on arbitrary doubles. Bytes 0-7 are the double (every bit
// pattern), byte 8 picks the separator. Properties for finite x: for
// 0.01 <= |x| <= 100 the text is -?d+.dd and reads back within half a
// hundredth; otherwise -?d.dE[+-]d+ with a first digit that is not 0 (unless
// x is 0: "0.0E+0"), reading back within half a unit of the second digit.
// NaN and the infinities give NAN, INF and -INF.
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "charts/chartdraw.h"
#include "fuzz_check.h"

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return 0;
    double x;
    std::memcpy(&x, data, sizeof x);
    const bool comma = size > 8 && (data[8] & 1);
    const std::string text = FormatChartValue(x, comma ? QStringLiteral(",") : QStringLiteral(".")).toStdString();
    const char separator = comma ? ',' : '.';

    if (std::isnan(x)) {
        FUZZ_CHECK(text == "NAN", "NaN gave \"%s\"", text.c_str());
        return 0;
    }
    if (std::isinf(x)) {
        FUZZ_CHECK(text == (x < 0 ? "-INF" : "INF"), "%g gave \"%s\"", x, text.c_str());
        return 0;
    }

    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    FUZZ_CHECK(negative == (x < 0), "sign of %.17g shown as \"%s\"", x, text.c_str());
    std::string normal = negative ? "-" : "";
    const double magnitude = std::fabs(x);

    if (magnitude >= 0.01 && magnitude <= 100) {
        const std::size_t start = i;
        while (i < text.size() && Digit(text[i]))
            normal += text[i++];
        FUZZ_CHECK(i > start && i - start <= 3, "\"%s\" for %.17g: integer part", text.c_str(), x);
        FUZZ_CHECK(i < text.size() && text[i] == separator, "\"%s\" for %.17g: separator", text.c_str(), x);
        normal += '.';
        ++i;
        FUZZ_CHECK(i + 2 == text.size() && Digit(text[i]) && Digit(text[i + 1]), "\"%s\" for %.17g: two decimals",
                   text.c_str(), x);
        normal += text.substr(i);
        const double shown = std::strtod(normal.c_str(), nullptr);
        FUZZ_CHECK(std::fabs(shown) >= 0.01 && std::fabs(shown) <= 100, "\"%s\" for %.17g out of range", text.c_str(),
                   x);
        FUZZ_CHECK(std::fabs(shown - x) <= 0.005 + 1e-12, "\"%s\" for %.17g is off", text.c_str(), x);
        return 0;
    }

    FUZZ_CHECK(i + 6 <= text.size() && Digit(text[i]) && text[i + 1] == separator && Digit(text[i + 2]) &&
                   text[i + 3] == 'E' && (text[i + 4] == '+' || text[i + 4] == '-'),
               "\"%s\" for %.17g: d.dE and a sign", text.c_str(), x);
    for (std::size_t k = i + 5; k < text.size(); ++k)
        FUZZ_CHECK(Digit(text[k]), "\"%s\" for %.17g: exponent digits", text.c_str(), x);
    FUZZ_CHECK(text.size() - (i + 5) <= 3 && (text[i + 5] != '0' || text.size() == i + 6), "\"%s\" for %.17g: exponent",
               text.c_str(), x);
    if (magnitude == 0) {
        FUZZ_CHECK(text == "0" + std::string(1, separator) + "0E+0", "zero gave \"%s\"", text.c_str());
        return 0;
    }
    FUZZ_CHECK(text[i] != '0', "\"%s\" for %.17g: leading zero", text.c_str(), x);
    const int exponent = std::atoi(text.c_str() + i + 4);
    // Compare mantissas: |x| / 10^exponent against d.d, within half a tenth.
    // Below 1e-300 (subnormal numbers included) x is first scaled up by 1e300,
    // so that the power of ten stays a normal double.
    const double mantissa = (text[i] - '0') + (text[i + 2] - '0') / 10.0;
    const double scaled =
        exponent < -290 ? magnitude * 1e300 / std::pow(10.0, exponent + 300) : magnitude / std::pow(10.0, exponent);
    FUZZ_CHECK(std::isfinite(scaled), "\"%s\" for %.17g: exponent", text.c_str(), x);
    FUZZ_CHECK(std::fabs(scaled - mantissa) <= 0.05 + 1e-9, "\"%s\" for %.17g is off (%.17g)", text.c_str(), x, scaled);
    return 0;
}
