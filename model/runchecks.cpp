/*
 * Builds the messages of the arithmetic guards and throws TArithmeticError with the month; these
 * functions run only once a check has failed.
 */
#include "model/runchecks.h"

#include <string>

#include "model/numtext.h"

namespace runchecks {

void FailNonFinite(double value, const char* quantity, std::int32_t month)
{
    // A non-finite value that is not NaN is an infinity, reported as overflow.
    const std::string kind = std::isnan(value) ? "invalid operation (result is not a number)" : "overflow";
    throw TArithmeticError(kind + " in " + quantity, month);
}

void FailDivision(double numerator, const char* quantity, const char* divisor, std::int32_t month)
{
    // A numerator of zero or NaN over zero is reported as 0/0.
    const std::string kind = numerator == 0.0 || std::isnan(numerator) ? "0/0" : "division by zero";
    throw TArithmeticError(kind + " in " + quantity + " (" + divisor + " is 0)", month);
}

void FailNegativePower(double base, double exponent, const char* quantity, const char* baseName, std::int32_t month)
{
    throw TArithmeticError("power of a negative base (" + std::string(baseName) + " " + FormatGeneral(base, '.') +
                               " to the power " + FormatGeneral(exponent, '.') + ") in " + quantity,
                           month);
}

} // namespace runchecks
