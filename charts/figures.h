#pragma once
// Figures as people read them in the report and on the charts drawn for it:
// no exponent, digits grouped in threes by a narrow no-break space from five
// digits on ("1234", "12 345"), the locale's decimal separator and minus sign.
#include <QLocale>
#include <QString>

// A figure as the report prints it for people: five significant digits,
// grouped as above; a value below 0.001 in magnitude reads "< 0,001". Whole:
// rounded to a whole number (people).
QString ReportFigure(double value, const QLocale& locale, bool whole = false);

// A value with exactly decimals decimals (trailing zeros kept, so that the
// labels of one axis line up), grouped as above.
QString FixedFigure(double value, int decimals, const QLocale& locale);
