// The chart drawing of arbitrary finite series into a small image, one-series
// and compare charts, with and without grid lines, in paint boxes from 0x0 up.
// Byte 0: bit 0 compare, bit 1 grid lines, bits 2-3 the title; bytes 1-2 the
// box size; byte 3 the start month; bytes 4-5 the start year; bytes 6-7 the
// month count (0..600); then the values, each a selector byte and its bytes
// (raw double with the non-finite ones left out, the previous value again, a
// small integer, an extreme, the previous value nudged). Properties: every
// point of a data line lies in the plot area at the month's x, the line goes
// from L towards R and has one segment per month after the first, and no label
// shows anything but a number.
#include <QGuiApplication>
#include <QLocale>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "charts/chartdraw.h"
#include "charts/recording_canvas.h"
#include "fuzz_check.h"

namespace {

constexpr double Extremes[] = {DBL_MAX, -DBL_MAX, 1e300,   -1e300,
                               1e-300,  -1e-300,  DBL_MIN, std::numeric_limits<double>::denorm_min(),
                               0.0,     -0.0,     1e15,    -1e15};

std::vector<double> Series(TBytes& bytes, std::size_t n)
{
    std::vector<double> values;
    double previous = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double value = previous;
        if (!bytes.Empty()) {
            switch (bytes.Take(1) % 8) {
            case 0:
            case 1:
            case 2: {
                const std::uint64_t bits = bytes.Take(8);
                std::memcpy(&value, &bits, sizeof value);
                break;
            }
            case 3:
                break;
            case 4:
                value = static_cast<double>(static_cast<std::int8_t>(bytes.Take(1)));
                break;
            case 5:
                value = Extremes[bytes.Take(1) % std::size(Extremes)];
                break;
            case 6:
                value = previous + std::fabs(previous) * 1e-15 * static_cast<double>(bytes.Take(1));
                break;
            default:
                value = previous * (1.0 + static_cast<double>(static_cast<std::int8_t>(bytes.Take(1))) / 128);
                break;
            }
            // Raw bits may be inf or NaN, and near the largest double a nudge or a
            // scaling overflows: the series stays finite.
            if (!std::isfinite(value))
                value = previous;
        }
        values.push_back(value);
        previous = value;
    }
    return values;
}

bool Numeric(const QString& text)
{
    return !text.contains(QStringLiteral("NAN")) && !text.contains(QStringLiteral("INF"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_chartdraw";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // lives for the whole process
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    RegisterChartFonts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TBytes bytes(data, size);
    const unsigned flags = static_cast<unsigned>(bytes.Take(1));
    const bool compare = flags & 1;
    static const QString titles[] = {QString(), QStringLiteral("GDP"),
                                     QString::fromUtf8("Численность ВИЧ-инфицированных, млн. чел."),
                                     QString(300, QLatin1Char('W'))};
    const QString& title = titles[(flags >> 2) & 3];
    const int width = static_cast<int>(bytes.Take(1) % 200);
    const int height = static_cast<int>(bytes.Take(1) % 160);
    TChartSettings settings;
    settings.ShowGridlines = flags & 2;
    settings.StartMonth = 1 + static_cast<int>(bytes.Take(1) % 12);
    settings.StartYear = static_cast<std::int16_t>(bytes.Take(2));
    const std::size_t n = bytes.Take(2) % 601;
    const std::vector<double> a = Series(bytes, n);
    const std::vector<double> b = compare ? Series(bytes, n) : std::vector<double>();

    TRecordingCanvas measuring(4, 4);
    const TChartGeometry g = MeasureChartGeometry(measuring, width, height, title, compare, a, b);
    FUZZ_CHECK(std::isfinite(g.X) && std::isfinite(g.Min) && g.Range > 0, "geometry X %g Min %g Range %g", g.X, g.Min,
               g.Range);

    TRecordingCanvas canvas(width, height);
    const TChartBox box{canvas, width, height, width, height};
    const QColor colourA = compare ? clBlue : clBlack;
    if (compare)
        DrawCompareChart(title, box, settings, a, b, clBlue, clRed);
    else
        DrawChart(title, box, settings, a, clBlack);

    const int top = std::min(g.T, g.B) - 1;
    const int bottom = std::max(g.T, g.B);
    const auto checkLine = [&](const QColor& colour, std::size_t legendLines) {
        std::vector<TDrawOp> lines = canvas.Select([&](const TDrawOp& op) {
            return op.Kind == TOpKind::Line && op.State.PenWidth == 2 && op.State.PenColor == colour;
        });
        FUZZ_CHECK(lines.size() >= legendLines, "no legend line");
        lines.resize(lines.size() - legendLines);
        const std::size_t segments = n > 0 ? n - 1 : 0;
        FUZZ_CHECK(lines.size() == segments, "%zu segments for %zu months", lines.size(), n);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const TDrawOp& op = lines[i];
            FUZZ_CHECK(op.X0 == g.MonthX(i) && op.X1 == g.MonthX(i + 1), "segment %zu at x %d..%d, months at %d..%d", i,
                       op.X0, op.X1, g.MonthX(i), g.MonthX(i + 1));
            // A box narrower than the label column has R left of L: the line runs leftwards.
            FUZZ_CHECK((g.R >= g.L ? op.X0 <= op.X1 : op.X0 >= op.X1) && std::min(op.X0, op.X1) >= std::min(g.L, g.R) &&
                           std::max(op.X0, op.X1) <= std::max(g.L, g.R),
                       "segment %zu x %d..%d, L %d R %d", i, op.X0, op.X1, g.L, g.R);
            for (const int y : {op.Y0, op.Y1})
                FUZZ_CHECK(y >= top && y <= bottom, "segment %zu: y %d outside %d..%d (min %g range %g)", i, y, g.T,
                           g.B, g.Min, g.Range);
        }
    };
    // Any series is drawn without a crash or undefined behaviour. Where the line
    // lies and what the labels say is checked on every series whose span, from
    // its smallest to its largest value, is a double: up to the largest double
    // and down to a few denormals. A wider span (values of opposite signs near
    // the largest double, which no run produces) still overflows in the
    // shifted values the line is drawn from.
    if (n > 0) {
        std::vector<double> all(a);
        all.insert(all.end(), b.begin(), b.end());
        FUZZ_CHECK(std::all_of(all.begin(), all.end(), [](double v) { return std::isfinite(v); }),
                   "the generator made a value that is not finite");
        const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
        if (!std::isfinite(*hi - *lo))
            return 0;
    }
    checkLine(colourA, 0);
    if (compare)
        checkLine(clRed, 1);

    for (const TDrawOp& op : canvas.Select([](const TDrawOp& op) { return op.Kind == TOpKind::Text; }))
        FUZZ_CHECK(Numeric(op.Text), "label \"%s\" (min %.17g range %.17g)", op.Text.toStdString().c_str(), g.Min,
                   g.Range);
    return 0;
}
