#pragma once
// What every recorded chart drawing must get right, whatever series it shows:
// each coordinate near the paint box (never a value clamped to the ends of the
// int range or thrown far off by an overflow), and each text either the title,
// the legend, a month numeral or a number.
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cmath>
#include <string>

#include "recording_canvas.h"

// How far outside the paint box a coordinate may lie: the label column and
// the legend reach past a box narrower than themselves, never further.
constexpr int DrawingMargin = 1000;

// The texts of a drawing that are no numbers.
inline bool IsWordText(const QString& text, const QString& title)
{
    static const QStringList numerals = {QStringLiteral("I"),   QStringLiteral("II"),   QStringLiteral("III"),
                                         QStringLiteral("IV"),  QStringLiteral("V"),    QStringLiteral("VI"),
                                         QStringLiteral("VII"), QStringLiteral("VIII"), QStringLiteral("IX"),
                                         QStringLiteral("X"),   QStringLiteral("XI"),   QStringLiteral("XII")};
    return text == title || text == QStringLiteral("user-defined") || numerals.contains(text);
}

// A value label: the small font in purple on white.
inline bool IsLevelLabel(const TDrawOp& op)
{
    return op.Kind == TOpKind::Text && op.State.FontName == QStringLiteral("Arial Narrow") &&
           op.State.FontColor == clPurple && op.State.BrushColor == clWhite;
}

// The segments of a data line in the given colour (the legend's included).
inline std::size_t DataSegments(const TRecordingCanvas& canvas, QColor colour)
{
    std::size_t count = 0;
    for (const TDrawOp& op : canvas.Ops())
        count += op.Kind == TOpKind::Line && op.State.PenWidth == 2 && op.State.PenColor == colour;
    return count;
}

// The first operation that breaks the rules above, described; empty when none.
inline std::string FirstUnsafeOp(const TRecordingCanvas& canvas, int width, int height, const QString& title)
{
    const auto inRange = [](int v, int extent) { return v >= -DrawingMargin && v <= extent + DrawingMargin; };
    for (const TDrawOp& op : canvas.Ops()) {
        const bool twoPoints = op.Kind != TOpKind::Text;
        if (!inRange(op.X0, width) || !inRange(op.Y0, height) ||
            (twoPoints && (!inRange(op.X1, width) || !inRange(op.Y1, height))))
            return "coordinate outside the box: " + std::to_string(op.X0) + "," + std::to_string(op.Y0) + " " +
                   std::to_string(op.X1) + "," + std::to_string(op.Y1) + " in " + std::to_string(width) + "x" +
                   std::to_string(height);
        if (op.Kind != TOpKind::Text || IsWordText(op.Text, title))
            continue;
        // Digits, a point, an exponent: a label rounded beyond the largest
        // double ("-1.8E+308") is still a number; INF and NAN are not.
        static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?(E[+-][0-9]+)?$"));
        if (!number.match(op.Text).hasMatch())
            return "text that is no number: \"" + op.Text.toStdString() + "\"";
    }
    return {};
}
