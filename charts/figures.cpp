#include "charts/figures.h"

#include <cmath>

namespace {

// U+202F: digits are grouped by a narrow space that never breaks a line.
const QChar GroupSeparator(0x202F);

// Plain digits with an optional '.' fraction ("12345.6") in the locale's form.
QString Grouped(const QString& plain, bool negative, const QLocale& locale)
{
    const qsizetype dot = plain.indexOf(QLatin1Char('.'));
    QString digits = dot < 0 ? plain : plain.left(dot);
    const QString fraction = dot < 0 ? QString() : locale.decimalPoint() + plain.mid(dot + 1);
    if (digits.size() > 4) // 1234 stays together, 12 345 is grouped
        for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
            digits.insert(at, GroupSeparator);
    return (negative ? locale.negativeSign() : QString()) + digits + fraction;
}

} // namespace

QString ReportFigure(double value, const QLocale& locale, bool whole)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    const QString point = locale.decimalPoint();
    const QString minus = locale.negativeSign();
    double magnitude = std::fabs(value);
    if (whole)
        magnitude = std::round(magnitude);
    if (magnitude == 0)
        return QStringLiteral("0");
    if (magnitude < 0.001)
        return value > 0 ? QStringLiteral("< 0") + point + QStringLiteral("001")
                         : QStringLiteral("> ") + minus + QStringLiteral("0") + point + QStringLiteral("001");
    constexpr int Significant = 5;
    int decimals = 0;
    if (!whole) {
        const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
        decimals = std::max(0, Significant - 1 - exponent);
        if (exponent >= Significant) { // whole digits beyond the fifth are zeros
            const double unit = std::pow(10.0, exponent - Significant + 1);
            magnitude = std::round(magnitude / unit) * unit;
        }
    }
    QString text = QString::number(magnitude, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) { // no trailing zeros after the point
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QStringLiteral("0"))
        return text;
    return Grouped(text, value < 0, locale);
}

QString FixedFigure(double value, int decimals, const QLocale& locale)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    const QString text = QString::number(std::fabs(value), 'f', std::max(0, decimals));
    // A value that rounds to zero reads without a sign.
    const bool zero = text.count(QLatin1Char('0')) + (text.contains(QLatin1Char('.')) ? 1 : 0) == text.size();
    return Grouped(text, value < 0 && !zero, locale);
}
