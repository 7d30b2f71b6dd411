/*
 * Builds the PDF report of a scenario, page by page, with a QPainter on a QPdfWriter.
 * MakeReportPdf lays the document out twice. A dry pass only measures: it counts the pages and
 * notes the page each section's heading lands on. The real pass then draws the table of contents
 * and the "page N of M" footers from those numbers. TPageWriter holds the current line position
 * and breaks pages, and it draws paragraphs, headings and tables. The sections in ReportSections
 * each draw through a shared TReportPage, charts go through TQPainterCanvas, and WriteReportPdf
 * saves the finished bytes.
 */
#include "charts/report.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>
#include <vector>

#include "charts/catalogue.h"
#include "charts/ceacharts.h"
#include "charts/chartpaint.h"
#include "charts/pairsplot.h"
#include "charts/pathchart.h"
#include "charts/qpaintercanvas.h"
#include "charts/tornado.h"
#include "model/chartquantities.h"
#include "model/resultsio.h"
#include "model/xmltext.h"
#include "platform/atomicfile.h"

namespace {

// The page is laid out in pixels of the 96-dpi screen the charts are drawn
// for (a vector page: the resolution only sets the unit), A4 with margins.
constexpr int PageDpi = 96;
// 15 mm in page pixels: 15 / 25.4 * 96, about 56.7.
constexpr double Margin = 15.0 / 25.4 * PageDpi; // 15 mm
// Bands above and below the text area for the running header and the page footer. Lines never go
// into them.
constexpr double HeaderHeight = 22;
constexpr double FooterHeight = 22;
constexpr double ChartGap = 12;
// The height of one chart. ChartsSection adds the legend, the caption, 2 pixels and the gap to it
// for each row of two charts.
constexpr double ChartHeight = 245;
constexpr double LegendHeight = 16;
constexpr double CaptionHeight = 16;
// The height of the sensitivity figure, across the whole text width.
constexpr double TornadoHeight = 440;
// The small chart of a parameter's path in the parameter section.
constexpr double PathChartHeight = 110;
// The path chart is drawn at most this wide, even where the text width is larger.
constexpr int PathChartWidth = 360;

// Colours of the header rules and headings, table header fill, group heading fill, highlighted
// cells and rules between table rows.
const QColor HeaderRule(58, 110, 165); // the charts' title band colour
const QColor TableHeaderFill(220, 230, 242);
const QColor GroupFill(238, 242, 248);
const QColor DifferenceFill(255, 241, 176); // a user value that differs from the preset's
const QColor RuleColour(150, 150, 150);

// Indexed 0 for January to 11 for December, as MonthYear uses them.
const char* const RussianMonths[12] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                       "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
// Short names with the same indexing, used by YearLabel for partial years.
const char* const ShortMonths[12] = {"янв.", "февр.", "март",  "апр.", "май",   "июнь",
                                     "июль", "авг.",  "сент.", "окт.", "нояб.", "дек."};

QString MonthYear(int month, int year)
{
    // Maps month 1..12 to index 0..11. A month of 0 reads as December and 13 as January.
    return QString::fromUtf8(RussianMonths[(month - 1 + 12) % 12]) + QLatin1Char(' ') + QString::number(year);
}

// The groups of the parameters as the scenario window's scroll box holds them, from the top.
struct TParamGroup {
    // The group heading row's text in the parameter table.
    const char* Caption;
    // The parameters of the group, in the order of their rows.
    std::vector<double TScenarioParams::*> Members;
};
// The order here is the order of the groups and rows in the parameter table.
const TParamGroup ParamGroups[] = {
    {"Распространение ВИЧ (среднегодовые темпы передачи инфекции)",
     {&TScenarioParams::TransmissionIdu, &TScenarioParams::TransmissionNonIdu,
      &TScenarioParams::TransmissionIduToNonIdu}},
    {"Затраты на лечение ВИЧ",
     {&TScenarioParams::ArvCoverage, &TScenarioParams::ArvMonthlyCost, &TScenarioParams::CareCoverage,
      &TScenarioParams::CareMonthlyCost}},
    {"Народонаселение",
     {&TScenarioParams::PopulationGrowth, &TScenarioParams::LabourForceShare, &TScenarioParams::IduGrowth,
      &TScenarioParams::Multiplier}},
    {"Экономика",
     {&TScenarioParams::PublicInvestmentShare, &TScenarioParams::PrivateSavingsShare, &TScenarioParams::InterestRate,
      &TScenarioParams::TaxRate}},
    {"Прочее", {&TScenarioParams::PreventionBudget, &TScenarioParams::MinPublicSpending}},
};

// The parameter index of a member. The member must be one that FindParameter finds, since its
// result is dereferenced.
std::size_t FieldOf(double TScenarioParams::*member) { return ParameterIndex(*FindParameter(member)); }

// A parameter's caption on one line, its brackets closed.
QString ParamName(std::size_t field) { return ClosedParamCaption(field); }

// What a range moves, as the tables name it: the parameter, or a knot of its path.
QString MovedName(const TParamRange& range)
{
    // A range on the constant is named by its parameter; any other target is named by
    // RangeCaption.
    return range.Target == TRangeTarget::Constant ? ParamName(range.Field) : RangeCaption(range);
}

// A row of the model constants table: the field to read, its name for the "Имя" column, and its
// caption.
struct TConstantRow {
    double TModelConstants::*Member;
    const char* Name;
    const char* Caption;
};
// The order of the constants table in the closing section. Population is the one row written as a
// whole number.
constexpr TConstantRow ConstantRows[] = {
    {&TModelConstants::LabourElasticity, "LabourElasticity", "Эластичность выпуска по труду"},
    {&TModelConstants::CapitalElasticity, "CapitalElasticity", "Эластичность выпуска по капиталу"},
    {&TModelConstants::DiscountRate, "DiscountRate", "Ставка дисконтирования (в год)"},
    {&TModelConstants::InfectedSavingsFactor, "InfectedSavingsFactor", "Коэффициент сбережений инфицированных"},
    {&TModelConstants::IduProductivity, "IduProductivity", "Производительность наркоманов"},
    {&TModelConstants::InfectedProductivity, "InfectedProductivity", "Производительность инфицированных"},
    {&TModelConstants::HealthyProductivity, "HealthyProductivity", "Производительность здоровых"},
    {&TModelConstants::IduShare, "IduShare", "Доля наркоманов в населении (месяц 0)"},
    {&TModelConstants::InitialCapital, "InitialCapital", "Индекс капитала (месяц 0)"},
    {&TModelConstants::Population, "Population", "Население в начале прогноза (чел.)"},
};

// The unit of the present value of GDP, as the summary table gives it.
QString PresentValueUnit() { return QString::fromUtf8(SummaryColumns[0].UnitRu); }

// An outcome's caption with its unit: the present values' unit is the summary table's.
QString OutcomeWithUnit(TOutcome outcome) { return OutcomeCaptionWithUnit(outcome); }

// The report's own text font: Tahoma at a whole pixel size of at least 1. 10.5 becomes 11, because
// qRound rounds halves up.
QFont TextFont(double pixels, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(std::max(1, qRound(pixels)));
    font.setBold(bold);
    // Outline glyphs rather than bitmap ones, at any size.
    font.setStyleStrategy(QFont::ForceOutline);
    // Advances of the outlines as designed: hinted to whole pixels of the page
    // unit they spread the letters of large and bold text apart.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Page pixel sizes of body text and of small text, used for tables, notes and captions.
constexpr double BodyPixels = 12;
constexpr double SmallPixels = 10.5;

// A table cell: its text and how it is set.
struct TCell {
    // The text drawn in the cell, wrapped at words.
    QString Text;
    // Drawn in bold, with the bold font also used when the cell's font is shrunk.
    bool Bold = false;
    // Filled with DifferenceFill behind the text.
    bool Highlight = false;
};

struct TColumn {
    // Drawn in the header row, which Table repeats after each page break.
    QString Title;
    // In page pixels. The callers give fractions of the text width that add up to the whole width.
    double Width = 0;
    // Horizontal alignment of the column's texts, header included.
    Qt::Alignment Align = Qt::AlignLeft;
};

// A row of a table: its cells, or a group heading across the whole row.
struct TRow {
    // One cell per column, in column order. Table reads as many cells as there are columns.
    std::vector<TCell> Cells;
    // A heading row is drawn across the full width in bold, and its cells are not read.
    QString Group; // non-empty: a heading row
};

// The pages of the document and where the next line goes on the current one.
// A dry writer only measures: it counts the pages and finds where each section
// begins, so that the real pass can print the table of contents and "N of M".
class TPageWriter {
public:
    // The text area lies between the margins; its top and bottom also leave room for the header
    // and footer bands.
    TPageWriter(QPdfWriter& pdf, QPainter& painter, bool dry, int totalPages, const QString& header,
                const QString& date)
        : pdf_(pdf), painter_(painter), dry_(dry), totalPages_(totalPages), header_(header), date_(date)
    {
        // The writer's width and height in device units, which SetUpPdf sets to page pixels at
        // PageDpi.
        const QRectF paper(0, 0, pdf.width(), pdf.height());
        left_ = paper.left() + Margin;
        right_ = paper.right() - Margin;
        top_ = paper.top() + Margin + HeaderHeight;
        bottom_ = paper.bottom() - Margin - FooterHeight;
        paper_ = paper;
    }

    double Left() const { return left_; }
    double Width() const { return right_ - left_; }
    double Y() const { return y_; }
    // The height left between the current line and the bottom of the text area; it can be negative
    // after Skip.
    double Room() const { return bottom_ - y_; }
    int Pages() const { return page_; }
    bool Dry() const { return dry_; }
    QPainter& Painter() { return painter_; }
    bool Failed() const { return failed_; }

    // The writer opens its first page itself, so newPage is asked for only from the second page
    // on. A failing newPage is recorded and layout carries on. Both passes count pages the same
    // way.
    void NewPage()
    {
        if (page_ > 0 && !pdf_.newPage())
            failed_ = true;
        ++page_;
        y_ = top_;
        // Only the real pass draws the header and footer, since the dry pass does not know the
        // total page count yet.
        if (!dry_)
            DrawFrame();
    }

    // A new page unless height fits below the last line.
    void Ensure(double height)
    {
        // With no page begun yet, page_ is 0, so the first Ensure of a pass always opens page 1.
        if (page_ == 0 || y_ + height > bottom_)
            NewPage();
    }

    // Skip can move below the bottom edge; the next Ensure then breaks the page.
    void Skip(double height) { y_ += height; }

    // Text wrapped at the words across the text width (anywhere in a long word).
    void Paragraph(const QString& text, const QFont& font, QColor colour = Qt::black, double indent = 0)
    {
        painter_.setFont(font);
        // A box a million pixels tall, so that boundingRect gives the full wrapped height of any
        // paragraph.
        const QRectF box(left_ + indent, 0, Width() - indent, 1e6);
        const int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
        // Measured with the painter's font in both passes, so that dry and real layouts break at
        // the same lines.
        const QRectF need = painter_.boundingRect(box, flags, text);
        Ensure(need.height());
        if (!dry_) {
            painter_.setPen(colour);
            // Drawn 2 pixels taller than measured, and y_ moves on by the same amount in both
            // passes.
            painter_.drawText(QRectF(box.left(), y_, box.width(), need.height() + 2), flags, text);
        }
        y_ += need.height() + 2;
    }

    // One line of text with a second text at its right end (a page number).
    void Line(const QString& text, const QString& right, const QFont& font, double indent)
    {
        painter_.setFont(font);
        // One line's height on the PDF device plus 2 pixels, with the right text in the same box.
        const double height = QFontMetricsF(font, &pdf_).height() + 2;
        Ensure(height);
        if (!dry_) {
            painter_.setPen(Qt::black);
            const QRectF box(left_ + indent, y_, Width() - indent, height);
            painter_.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
            painter_.drawText(box, Qt::AlignRight | Qt::AlignVCenter, right);
        }
        y_ += height;
    }

    // Lines of fixed text, never wrapped: a font small enough for the widest line.
    void Lines(const std::vector<QString>& lines, double pixels, double indent)
    {
        // The font shrinks in proportion to the widest line, with 2 % to spare and at least 5
        // pixels. A 700-pixel line in 500 pixels of room at 10.5 gives 10.5 * 500 / 700 * 0.98 =
        // 7.35, rounded to 7.
        QFont font = TextFont(pixels);
        double widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, QFontMetricsF(font, &pdf_).horizontalAdvance(line));
        const double room = Width() - indent;
        if (widest > room)
            font = TextFont(std::max(5.0, pixels * room / widest * 0.98));
        painter_.setFont(font);
        const double height = QFontMetricsF(font, &pdf_).height() + 1;
        // Kept on one page when they fit on one: a command is copied whole.
        if (height * double(lines.size()) <= bottom_ - top_)
            Ensure(height * double(lines.size()));
        for (const QString& line : lines) {
            Ensure(height);
            if (!dry_) {
                painter_.setPen(Qt::black);
                painter_.drawText(QRectF(left_ + indent, y_, room, height), Qt::AlignLeft | Qt::AlignVCenter, line);
            }
            y_ += height;
        }
    }

    // A numbered heading; room below it for the first lines of what it heads.
    void Heading(const QString& text, double keep = 3 * BodyPixels + 60)
    {
        // The heading needs keep + 40 pixels below the current line. The default keep is 3 * 12 +
        // 60 = 96, so a heading with less than 136 pixels left moves to the next page.
        Ensure(keep + 40); // never a heading alone at the foot of a page
        y_ += 6;
        Paragraph(text, TextFont(17, true), HeaderRule);
        if (!dry_) {
            painter_.setPen(QPen(HeaderRule, 1.5));
            // The rule under the heading spans the full text width at the line below the heading
            // text.
            painter_.drawLine(QPointF(left_, y_), QPointF(right_, y_));
        }
        y_ += 8;
    }

    // A table of rows under a header row, continued with its header on the
    // next page where it does not fit.
    void Table(const std::vector<TColumn>& columns, const std::vector<TRow>& rows)
    {
        const QFont font = TextFont(SmallPixels);
        const QFont bold = TextFont(SmallPixels, true);
        const double pad = 4;
        const int flags = Qt::TextWordWrap | Qt::AlignTop;
        // A null row stands for the header row, which takes its texts from the column titles.
        auto cellText = [&](const TRow* row, std::size_t c) -> const QString& {
            return row ? row->Cells[c].Text : columns[c].Title;
        };
        // The cell's font, smaller where a word would not fit the column: no word is cut.
        auto cellFont = [&](const TRow* row, std::size_t c) {
            // Header cells are always bold; other cells are bold when they ask for it.
            const QFont& base = !row || row->Cells[c].Bold ? bold : font;
            const double room = columns[c].Width - 2 * pad;
            double widest = 0;
            // The widest whitespace-separated word decides the font: wrapping can break between
            // words but never inside one.
            for (const QString& word : cellText(row, c).split(QRegularExpression(QStringLiteral("\\s+"))))
                widest = std::max(widest, QFontMetricsF(base, &pdf_).horizontalAdvance(word));
            if (widest <= room)
                return base;
            // For example, an 80-pixel word in a column with 60 pixels of room gives 10.5 * 60 /
            // 80 * 0.97, about 7.64, which TextFont rounds to 8.
            return TextFont(std::max(5.0, SmallPixels * room / widest * 0.97), base.bold());
        };
        // A heading row measures its wrapped text across the full width in bold. Any other row is
        // as tall as its tallest cell. Both add the padding above and below.
        auto rowHeight = [&](const TRow* row) {
            double h = 0;
            if (row && !row->Group.isEmpty()) {
                painter_.setFont(bold);
                return painter_.boundingRect(QRectF(0, 0, Width() - 2 * pad, 1e6), flags, row->Group).height() +
                       2 * pad;
            }
            for (std::size_t c = 0; c < columns.size(); ++c) {
                painter_.setFont(cellFont(row, c));
                const QRectF need =
                    painter_.boundingRect(QRectF(0, 0, columns[c].Width - 2 * pad, 1e6), flags, cellText(row, c));
                h = std::max(h, need.height());
            }
            return h + 2 * pad;
        };
        auto drawRow = [&](const TRow* row, double h) {
            // The dry pass only moves down by the row's height, which rowHeight has already
            // measured with the same fonts.
            if (dry_) {
                y_ += h;
                return;
            }
            double x = left_;
            if (row && !row->Group.isEmpty()) {
                const QRectF cell(left_, y_, Width(), h);
                painter_.fillRect(cell, GroupFill);
                painter_.setFont(bold);
                painter_.setPen(Qt::black);
                painter_.drawText(cell.adjusted(pad, pad, -pad, -pad), flags | Qt::AlignLeft, row->Group);
                // After a heading row the rule below it spans the full width.
                x = right_;
            } else {
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    const QRectF cell(x, y_, columns[c].Width, h);
                    const bool highlight = row && row->Cells[c].Highlight;
                    // The header row is filled with TableHeaderFill, highlighted cells with
                    // DifferenceFill, and other cells are left unfilled.
                    if (!row || highlight)
                        painter_.fillRect(cell, !row ? TableHeaderFill : DifferenceFill);
                    painter_.setFont(cellFont(row, c));
                    painter_.setPen(Qt::black);
                    painter_.drawText(cell.adjusted(pad, pad, -pad, -pad), flags | columns[c].Align, cellText(row, c));
                    x += columns[c].Width;
                }
            }
            // A thin rule under the row, from the left edge to the end of the last column drawn.
            painter_.setPen(QPen(RuleColour, 0.5));
            painter_.drawLine(QPointF(left_, y_ + h), QPointF(x, y_ + h));
            y_ += h;
        };
        // Measured once: the header row's height is the same on every page.
        const double headerHeight = rowHeight(nullptr);
        bool headerDrawn = false;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            double h = rowHeight(&rows[r]);
            // A group heading stays with its first row.
            const double keep = !rows[r].Group.isEmpty() && r + 1 < rows.size() ? h + rowHeight(&rows[r + 1]) : h;
            // The header goes above the first row, and again whenever a row and what it keeps do
            // not fit. In that second case y_ + headerHeight + keep is past the bottom as well, so
            // Ensure always opens a new page under a repeated header.
            if (!headerDrawn || y_ + keep > bottom_) {
                Ensure(headerHeight + keep);
                drawRow(nullptr, headerHeight);
                headerDrawn = true;
            }
            drawRow(&rows[r], h);
        }
        // A gap after every table before what follows.
        y_ += 8;
    }

private:
    // The running header shows the document name on the left and the date on the right above a
    // rule, and the footer shows the page number of totalPages_. It is drawn inside save and
    // restore, so the section's font and pen survive it.
    void DrawFrame()
    {
        painter_.save();
        const double headerTop = paper_.top() + Margin;
        const QRectF header(left_, headerTop, right_ - left_, HeaderHeight - 6);
        QFont font = TextFont(SmallPixels);
        const double room = header.width() * 0.8;
        const double wide = QFontMetricsF(font, &pdf_).horizontalAdvance(header_);
        // A name longer than 80 % of the width is set smaller so that it is shown whole, at least
        // 5 pixels.
        if (wide > room) // the whole name, smaller, rather than a cut one
            font = TextFont(std::max(5.0, SmallPixels * room / wide));
        painter_.setFont(font);
        painter_.setPen(Qt::black);
        painter_.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, header_);
        painter_.setFont(TextFont(SmallPixels));
        painter_.drawText(header, Qt::AlignRight | Qt::AlignVCenter, date_);
        painter_.setPen(QPen(HeaderRule, 1));
        painter_.drawLine(QPointF(left_, headerTop + HeaderHeight - 4), QPointF(right_, headerTop + HeaderHeight - 4));
        const QRectF footer(left_, bottom_ + 6, right_ - left_, FooterHeight - 6);
        painter_.setPen(Qt::black);
        painter_.drawText(footer, Qt::AlignHCenter | Qt::AlignVCenter,
                          QStringLiteral("стр. %1 из %2").arg(page_).arg(totalPages_));
        painter_.restore();
    }

    QPdfWriter& pdf_;
    QPainter& painter_;
    bool dry_;
    int totalPages_;
    QString header_;
    QString date_;
    QRectF paper_;
    double left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
    double y_ = 0;
    int page_ = 0;
    bool failed_ = false;
};

// What every section's drawing routine works with.
struct TReportPage {
    // The page writer shared by every section of one pass.
    TPageWriter& W;
    const TReportContent& Content;
    // A copy of the content's workspace holding the report's runs, which the chart routines read.
    const TModelWorkspace& ChartWorkspace; // the workspace with the report's runs, for the charts
    const TReportProgress& Progress;
    // Refers to the caller's step counter, so the progress steps carry on across sections.
    int& Step;
    int Steps;
    // Set by ChartsSection when the progress callback asks to stop; LayOut then draws no further
    // sections.
    bool Cancelled = false;
    // Counts figures across all sections. It also counts in the dry pass, which draws nothing, so
    // the numbering matches in both passes.
    int FigureNumber = 0;

    QString Figure(double value, bool whole = false) const { return ReportFigure(value, Content.Locale, whole); }
    // A second run is the user-defined one compared with the preset.
    bool Compares() const { return Content.Runs.size() > 1; }
};

QString RunCaption(const TReportContent& content, std::size_t row)
{
    // Row 0 is the preset's run; any other row is named as the user-defined set.
    return PresetName(row == 0 ? content.Preset : TPreset::UserDefined);
}

QString RunName(const TReportContent& content, std::size_t row)
{
    return QStringLiteral("«%1»").arg(RunCaption(content, row));
}

void DrawFigure(TReportPage& page, double height, const std::function<void(const TChartBox&)>& draw,
                const QString& caption);

// "0 → 50, ноябрь 2026 … декабрь 2030, линейно": a path in words, its values
// as the report writes figures.
QString PathInWords(const TReportPage& page, const TParamPath& path)
{
    // The knots' values in order, then the first knot's month. A single knot stops there.
    // Otherwise the last knot's month and the shapes of the segments follow, each shape once in
    // order of first use. Knots 0 (linear), 50 (step), 70 give "линейно, ступенькой". The last
    // knot's shape starts no segment and is not read.
    QStringList values;
    for (const TPathKnot& knot : path.Knots)
        values << page.Figure(knot.Value);
    // Russian standalone month names, lower-cased, with the year: "ноябрь 2026".
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const auto month = [&](std::int32_t m) {
        return russian.standaloneMonthName(CalendarMonthOf(m), QLocale::LongFormat).toLower() + QLatin1Char(' ') +
               QString::number(CalendarYearOf(m));
    };
    // The path must have at least one knot, since front() is read unchecked.
    QString words = values.join(QStringLiteral(" → ")) + QStringLiteral(", ") + month(path.Knots.front().Month);
    if (path.Knots.size() == 1)
        return words;
    QStringList shapes;
    for (std::size_t k = 0; k + 1 < path.Knots.size(); ++k) {
        const TPathShape shape = path.Knots[k].Shape;
        const QString name = shape == TPathShape::Step     ? QStringLiteral("ступенькой")
                             : shape == TPathShape::SCurve ? QStringLiteral("по S-кривой")
                                                           : QStringLiteral("линейно");
        if (!shapes.contains(name))
            shapes << name;
    }
    return words + QStringLiteral(" … ") + month(path.Knots.back().Month) + QStringLiteral(", ") +
           shapes.join(QStringLiteral(", "));
}

// A parameter's value in a run's column: its constant, or its path in words.
QString ParamValueText(const TReportPage& page, const TScenarioParams& params, double TScenarioParams::*member)
{
    // A path replaces the constant in the table; the constant is shown only when the member has no
    // path.
    const TParamPath* path = params.Paths.Find(member);
    return path ? PathInWords(page, *path) : page.Figure(params.*member);
}

// A member with a path on either side is the same only when both have equal paths. Two constants
// are compared exactly.
bool SameValue(const TScenarioParams& a, const TScenarioParams& b, double TScenarioParams::*member)
{
    const TParamPath* pathA = a.Paths.Find(member);
    const TParamPath* pathB = b.Paths.Find(member);
    if (pathA || pathB)
        return pathA && pathB && *pathA == *pathB;
    return a.*member == b.*member;
}

void ParametersSection(TReportPage& page)
{
    TPageWriter& w = page.W;
    const TReportContent& content = page.Content;
    const TScenarioParams& preset = content.Runs[0].Params;
    // The user's parameters only when the report compares two runs; otherwise the table has one
    // value column.
    const TScenarioParams* user = page.Compares() ? &content.Runs[1].Params : nullptr;
    const double width = w.Width();
    std::vector<TColumn> columns = {{QStringLiteral("Параметр"), width * 0.44},
                                    {QStringLiteral("Единица"), width * 0.2},
                                    {RunCaption(content, 0), width * 0.18, Qt::AlignRight}};
    // Without a user column its 18 % goes to the name column, so the columns still fill the width:
    // 0.44 + 0.2 + 0.18 + 0.18 = 1.
    if (user)
        columns.push_back({RunCaption(content, 1), width * 0.18, Qt::AlignRight});
    else
        columns[0].Width += width * 0.18;
    std::vector<TRow> rows;
    int differences = 0;
    for (const TParamGroup& group : ParamGroups) {
        // A group heading row: no cells, only the group's caption.
        rows.push_back({{}, QString::fromUtf8(group.Caption)});
        for (const auto member : group.Members) {
            TRow row{{{ParamName(FieldOf(member))},
                      {ParamUnit(FieldOf(member))},
                      {ParamValueText(page, preset, member)}},
                     {}};
            if (user) {
                // A user value that differs is set bold and highlighted, and so is its parameter's
                // name. differences counts these for the note under the table.
                const bool differs = !SameValue(*user, preset, member);
                differences += differs;
                row.Cells.push_back({ParamValueText(page, *user, member), differs, differs});
                if (differs)
                    row.Cells[0].Highlight = true;
            }
            rows.push_back(row);
        }
    }
    w.Table(columns, rows);
    if (user)
        w.Paragraph(differences == 0
                        ? QStringLiteral("Пользовательские значения совпадают с набором %1.").arg(RunName(content, 0))
                        : QStringLiteral("Выделены %1 пользовательских значений, отличающихся от "
                                         "набора %2.")
                              .arg(differences)
                              .arg(RunName(content, 0)),
                    TextFont(SmallPixels));
    // Each path as a small chart over the forecast, beside the constant it replaces.
    const TModelWorkspace& ws = *content.Workspace;
    // The preset's paths first, then the user's.
    for (std::size_t r = 0; r < (user ? 2u : 1u); ++r)
        for (const TParamPathEntry& entry : content.Runs[r].Params.Paths.Entries()) {
            // A user path equal to the preset's is already drawn. A user path on a member where
            // the preset has only a constant is drawn again.
            if (r == 1 && SameValue(*user, preset, entry.Member))
                continue; // drawn for the first run already
            const std::size_t field = FieldOf(entry.Member);
            // Its values in the report's own figures ("0", not the axes' "0,0E+0").
            const TPathChartInput input{&entry.Path,
                                        content.Runs[r].Params.*entry.Member,
                                        CalendarMonth(ws.StartYear, ws.StartMonth),
                                        ws.MonthCount,
                                        QString(content.Locale.decimalPoint()),
                                        [&page](double value) { return page.Figure(value); }};
            DrawFigure(
                page, PathChartHeight,
                [&](const TChartBox& box) {
                    // The chart is drawn at most PathChartWidth wide inside the full-width figure
                    // box.
                    DrawPathChart(box.Canvas, QRect(0, 0, std::min(box.Width, PathChartWidth), box.Height), input);
                },
                QStringLiteral("%1, %2: %3").arg(ParamName(field), RunName(content, r), PathInWords(page, entry.Path)));
        }
}

// The unit a row of figures reads best in: trillion roubles down to billion
// or million roubles while the largest magnitude is below one.
struct TScaledUnit {
    QString Unit;
    double Factor = 1;
};
// Steps the unit down by a thousand while the largest magnitude times the factor is below 1,
// keeping any text after the unit. Largest 0.0004 with "трлн. руб.": 0.0004 < 1 gives billions at
// factor 1000, 0.4 < 1 gives millions at 1e6, and 400 stops there. A largest of 0, and any unit
// not starting with one of these, is left as it is.
TScaledUnit SuitedUnit(const QString& unit, double largest)
{
    static const char* const Roubles[] = {"трлн. руб.", "млрд. руб.", "млн. руб.", "тыс. руб."};
    TScaledUnit scaled{unit, 1};
    for (std::size_t i = 0; i + 1 < std::size(Roubles); ++i)
        if (scaled.Unit.startsWith(QString::fromUtf8(Roubles[i])) && largest * scaled.Factor < 1 && largest > 0) {
            scaled.Unit.replace(0, QString::fromUtf8(Roubles[i]).size(), QString::fromUtf8(Roubles[i + 1]));
            scaled.Factor *= 1000;
        }
    return scaled;
}

// People are written as whole numbers.
bool IsPeople(const QString& unit) { return unit == QStringLiteral("чел."); }

void ResultsSection(TReportPage& page)
{
    TPageWriter& w = page.W;
    const TReportContent& content = page.Content;
    const QFont font = TextFont(BodyPixels);
    for (std::size_t r = 0; r < content.Runs.size(); ++r) {
        const TScenarioSummary& s = content.Runs[r].Summary;
        // One pair of lines per run: the present value, then its loss.
        w.Paragraph(QStringLiteral("Приведённая стоимость ВВП, сценарий %1: %2 (%3)")
                        .arg(RunName(content, r), page.Figure(s.GdpPresentValue), PresentValueUnit()),
                    TextFont(BodyPixels, true));
        // The value without HIV, with a multiplier of 0, is the run's present value plus its loss.
        w.Paragraph(QStringLiteral("Потери приведённой стоимости ВВП от ВИЧ (по сравнению с расчётом при множителе "
                                   "0, приведённая стоимость %1): %2 (%3)")
                        .arg(page.Figure(s.GdpPresentValue + s.GdpPresentValueLost), page.Figure(s.GdpPresentValueLost),
                             PresentValueUnit()),
                    font, Qt::black, 16);
    }
    w.Skip(8);
    const double width = w.Width();
    std::vector<TColumn> columns = {{QStringLiteral("Показатель"), width * 0.4},
                                    {QStringLiteral("Единица"), width * 0.2}};
    for (std::size_t r = 0; r < content.Runs.size(); ++r)
        columns.push_back({RunCaption(content, r), width * (content.Runs.size() == 1 ? 0.4 : 0.2), Qt::AlignRight});
    std::vector<TRow> rows;
    for (std::size_t c = 0; c < SummaryColumnCount; ++c) {
        const TSummaryColumnInfo& info = SummaryColumns[c];
        std::vector<double> values;
        double largest = 0;
        for (const TComparisonRow& run : content.Runs) {
            // A figure SummaryValue cannot give is shown as 0.
            values.push_back(SummaryValue(info.Column, run.Summary, nullptr).value_or(0));
            largest = std::max(largest, std::fabs(values.back()));
        }
        // One unit per row, chosen by the largest magnitude across the runs, so that the runs'
        // figures share a unit.
        const TScaledUnit unit = SuitedUnit(QString::fromUtf8(info.UnitRu), largest);
        TRow row{{{QString::fromUtf8(info.Caption)}, {unit.Unit}}, {}};
        for (const double value : values)
            row.Cells.push_back({page.Figure(value * unit.Factor, IsPeople(unit.Unit))});
        rows.push_back(row);
    }
    w.Table(columns, rows);
}

// The chart's title as the report gives it: an index's base named by the
// forecast's first month rather than a calendar year.
QString ReportChartTitle(const QString& title)
{
    // A base such as "(2008 = 1)" becomes "(= 1 в месяце 0)": four digits, an equals sign and 1,
    // in brackets, with optional spaces around the sign.
    static const QRegularExpression baseYear(QStringLiteral("\\(\\d{4}\\s*=\\s*1\\)"));
    QString text = title;
    text.replace(baseYear, QStringLiteral("(= 1 в месяце 0)"));
    return text;
}

// A chart's title with its roubles in the unit that suits values up to largest
// (the title carries the unit in brackets).
TScaledUnit ChartUnit(const QString& title, double largest)
{
    // The unit lies between the last opening bracket and a closing bracket at the very end. A
    // title without one is kept as it is, with factor 1.
    const qsizetype open = title.lastIndexOf(QLatin1Char('('));
    if (open < 0 || !title.endsWith(QLatin1Char(')')))
        return {title, 1};
    // With largest * 10 the unit steps down while the largest value is below 0.1. For example,
    // 0.05 trillion becomes billions at factor 1000, so the axis reads 50.
    const TScaledUnit unit = SuitedUnit(title.mid(open + 1).chopped(1), largest * 10);
    return {title.left(open + 1) + unit.Unit + QLatin1Char(')'), unit.Factor};
}

// Chart n at (x, y) in a box of width x height, as the chart window draws it,
// with the report's title.
QString DrawChartAt(QPainter& painter, const TModelWorkspace& ws, int n, QPointF at, QSize size, bool gridlines,
                    const TEnsembleStatistics* bands)
{
    QString drawn;
    painter.save();
    // The chart is drawn at its place on the page and clipped to its box, inside save and restore.
    painter.translate(at);
    painter.setClipRect(QRect(QPoint(0, 0), size), Qt::IntersectClip);
    {
        TCanvasState state;
        state.FontName = QStringLiteral("Tahoma"); // the outline face a PDF embeds
        // The canvas's block ends before restore, so its own save and restore nest inside this
        // one.
        TQPainterCanvas canvas(painter, state);
        const TChartBox box{canvas, size.width(), size.height(), size.width(), size.height()};
        TChartContent chart = ChartContent(n, ws);
        // Small roubles in a smaller unit, so that the axis needs no exponent.
        double largest = 0;
        // The largest magnitude over both series decides the unit of the axis.
        for (const std::span<const double> series : {chart.A, chart.B})
            for (const double value : series)
                largest = std::max(largest, std::fabs(value));
        const TScaledUnit unit = ChartUnit(chart.Title, largest);
        std::vector<double> a, b;
        std::vector<TQuantiles> scaledBands;
        // The bands for chart n are at index n - 1, since charts are numbered from 1.
        std::span<const TQuantiles> months =
            bands ? std::span<const TQuantiles>(bands->Charts[static_cast<std::size_t>(n - 1)])
                  : std::span<const TQuantiles>();
        // Scaled copies: chart.A and chart.B are repointed at the local vectors, which live to the
        // end of this block, past the drawing calls. The bands' quantiles and mean are scaled by
        // the same factor.
        if (unit.Factor != 1) {
            for (const double value : chart.A)
                a.push_back(value * unit.Factor);
            for (const double value : chart.B)
                b.push_back(value * unit.Factor);
            chart.A = a;
            chart.B = b;
            for (TQuantiles q : months) {
                for (double* v : {&q.P5, &q.P25, &q.P50, &q.P75, &q.P95, &q.Mean})
                    *v *= unit.Factor;
                scaledBands.push_back(q);
            }
            months = scaledBands;
        }
        // The title with the new unit and the report's base wording, returned for the figure
        // caption.
        const QString title = ReportChartTitle(unit.Unit);
        drawn = title;
        const TChartSettings settings{ws.StartMonth, ws.StartYear, gridlines};
        // A single series is drawn with bands or without. A compare chart draws its bands in the
        // user line's colour.
        if (!chart.Compare && bands)
            DrawBandChart(title, box, settings, chart.A, chart.ColourA, {months, chart.ColourA});
        else if (!chart.Compare)
            DrawChart(title, box, settings, chart.A, chart.ColourA);
        else if (bands)
            DrawCompareBandChart(title, box, settings, chart.A, chart.B, chart.ColourA, chart.ColourB,
                                 {months, chart.ColourB});
        else
            DrawCompareChart(title, box, settings, chart.A, chart.B, chart.ColourA, chart.ColourB);
    }
    painter.restore();
    return drawn;
}

// The legend under a chart: a line sample and the name of each run.
void DrawLegend(QPainter& painter, const TReportContent& content, const TChartContent& chart, QRectF box)
{
    painter.save();
    painter.setFont(TextFont(SmallPixels));
    // Each entry: an 18-pixel line sample, 22 pixels from its start to the name, then 14 pixels
    // after the name.
    double x = box.left();
    const double mid = box.center().y();
    for (std::size_t r = 0; r < (chart.Compare ? 2u : 1u); ++r) {
        painter.setPen(QPen(r == 0 ? chart.ColourA : chart.ColourB, 2));
        painter.drawLine(QPointF(x, mid), QPointF(x + 18, mid));
        x += 22;
        const QString name = RunCaption(content, r);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
        x += QFontMetricsF(painter.font(), painter.device()).horizontalAdvance(name) + 14;
    }
    painter.restore();
}

void ChartsSection(TReportPage& page)
{
    TPageWriter& w = page.W;
    const TReportContent& content = page.Content;
    // Bands only when an uncertainty analysis ran and produced statistics.
    const TEnsembleStatistics* bands = nullptr;
    if (content.Uncertainty && content.Uncertainty->Result.Statistics)
        bands = &*content.Uncertainty->Result.Statistics;
    // Two charts to a row with a gap between them, each floored to whole pixels.
    const double cellWidth = std::floor((w.Width() - ChartGap) / 2);
    const QSize size(static_cast<int>(cellWidth), static_cast<int>(ChartHeight));
    if (bands)
        w.Paragraph(QStringLiteral("Полосы: 5–95 % и 25–75 % значений %1 расчётов анализа неопределённости, тонкая "
                                   "линия — медиана.")
                        .arg(bands->Runs),
                    TextFont(SmallPixels));
    // 245 + 16 + 16 + 2 + 12 = 291 pixels per row of charts.
    const double cellHeight = ChartHeight + LegendHeight + CaptionHeight + 2 + ChartGap;
    // Charts n and n + 1 share a row. With an odd chart count the last row holds one chart.
    for (int n = 1; n <= ChartCount; n += 2) {
        w.Ensure(cellHeight);
        for (int k = 0; k < 2 && n + k <= ChartCount; ++k) {
            const QPointF at(w.Left() + k * (cellWidth + ChartGap), w.Y());
            // The figure number is taken before the dry pass skips drawing, so later figures are
            // numbered alike in both passes.
            const int number = ++page.FigureNumber;
            if (w.Dry())
                continue;
            const QString title =
                DrawChartAt(w.Painter(), page.ChartWorkspace, n + k, at, size, content.ShowGridlines, bands);
            // The chart's content again, for the legend's colours and whether it compares two
            // runs.
            const TChartContent chart = ChartContent(n + k, page.ChartWorkspace);
            DrawLegend(w.Painter(), content, chart, QRectF(at.x(), at.y() + ChartHeight + 2, cellWidth, LegendHeight));
            QPainter& painter = w.Painter();
            painter.setFont(TextFont(SmallPixels, true));
            painter.setPen(Qt::black);
            painter.drawText(QRectF(at.x(), at.y() + ChartHeight + LegendHeight + 2, cellWidth, CaptionHeight),
                             Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Рис. %1. %2").arg(number).arg(title));
        }
        // Moves down a whole row in both passes, so the dry and real page breaks agree.
        w.Skip(cellHeight);
        // One progress step per row of charts in the real pass, matching the steps MakeReportPdf
        // counts. A false answer cancels the report.
        if (!w.Dry() && page.Progress && !page.Progress(++page.Step, page.Steps)) {
            page.Cancelled = true;
            return;
        }
    }
}

// How a charted quantity's months make its year: their mean, or for a flow
// per month their sum in a unit of its own.
struct TYearly {
    // The chart whose series is averaged or summed.
    int Chart;
    // True for a monthly flow whose months are summed into the year; such values are written as
    // whole numbers.
    bool Sum;
    double Factor; // the sum's or mean's factor to its unit below
    const char* Caption;
    const char* Unit;
};
// In chart order: entry q holds chart q + 1, and YearlySection takes the first five for one table
// and the rest for the other.
const TYearly YearlyQuantities[ChartCount] = {
    {1, false, 1, "Уровень ВВП", "трлн. руб."},
    {2, false, 1, "Эффективная раб. сила", "= 1 в месяце 0"},
    {3, false, 1, "ВИЧ-инфицированные", "млн. чел."},
    {4, false, 1, "Баланс бюджета", "% ВВП"},
    {5, false, 1, "Затраты на лечение ВИЧ", "трлн. руб. в год"},
    {6, false, 1, "Основной капитал", "трлн. руб."},
    {7, false, 1, "Рост ВВП", "% в год"},
    {8, true, 100000, "Смертность от ВИЧ", "чел. за год"},
    {9, false, 1, "Капиталовложения", "трлн. руб."},
    {10, false, 1, "Потребление", "трлн. руб."},
};

// The calendar years of the forecast: each year, its first month index and its month count.
struct TYearSpan {
    int Year;
    int First;
    int Months;
};
// Splits the forecast months into calendar years. StartMonth 11, StartYear 2026 and 26 months give
// 2026 from month 0 for 2 months, 2027 from month 2 for 12, and 2028 from month 14 for 12.
std::vector<TYearSpan> ForecastYears(const TModelWorkspace& ws)
{
    std::vector<TYearSpan> years;
    for (int t = 0; t < ws.MonthCount; ++t) {
        const int year = ws.StartYear + (ws.StartMonth - 1 + t) / 12;
        if (years.empty() || years.back().Year != year)
            years.push_back({year, t, 0});
        ++years.back().Months;
    }
    return years;
}

QString YearLabel(const TModelWorkspace& ws, const TYearSpan& span)
{
    // A full year is labelled by its number alone.
    if (span.Months == 12)
        return QString::number(span.Year);
    // The span's first and last calendar months, 0..11: a year cannot run past December. Starting
    // in November, the first span reads "2026 (нояб.–дек.)".
    const int first = (ws.StartMonth - 1 + span.First) % 12;
    const int last = first + span.Months - 1;
    return QStringLiteral("%1 (%2–%3)")
        .arg(span.Year)
        .arg(QString::fromUtf8(ShortMonths[first]), QString::fromUtf8(ShortMonths[last]));
}

void YearlySection(TReportPage& page)
{
    TPageWriter& w = page.W;
    const TReportContent& content = page.Content;
    const TModelWorkspace& ws = page.ChartWorkspace;
    w.Paragraph(QStringLiteral("Значение года — среднее его месяцев; смертность от ВИЧ — сумма за год. Неполный год "
                               "указан с месяцами прогноза."),
                TextFont(SmallPixels));
    const std::vector<TYearSpan> years = ForecastYears(ws);
    const double width = w.Width();
    for (std::size_t r = 0; r < content.Runs.size(); ++r) {
        const TRunResults& run = content.Runs[r].Results;
        // Each run gets two tables of five quantities each, so that the columns stay readable.
        for (int half = 0; half < 2; ++half) {
            w.Paragraph(QStringLiteral("Сценарий %1, показатели %2–%3")
                            .arg(RunName(content, r))
                            .arg(half * 5 + 1)
                            .arg(half * 5 + 5),
                        TextFont(BodyPixels, true));
            // Each quantity's yearly values, then the unit that suits the column.
            std::vector<std::vector<double>> values(5);
            std::vector<TScaledUnit> units;
            for (int q = half * 5; q < half * 5 + 5; ++q) {
                const TYearly& y = YearlyQuantities[q];
                // The run's monthly series for the quantity's chart, found through ChartQuantity's
                // member pointer.
                const TSeries& series = run.*ChartQuantity(y.Chart).Member;
                double largest = 0;
                for (const TYearSpan& span : years) {
                    double sum = 0;
                    for (int t = span.First; t < span.First + span.Months; ++t)
                        sum += series[static_cast<std::size_t>(t)];
                    // The year's sum, or its mean over the months it has in the forecast, times
                    // the quantity's factor.
                    values[static_cast<std::size_t>(q - half * 5)].push_back((y.Sum ? sum : sum / span.Months) *
                                                                             y.Factor);
                    largest = std::max(largest, std::fabs(values[static_cast<std::size_t>(q - half * 5)].back()));
                }
                // One unit per column, chosen by the largest yearly magnitude of that quantity.
                units.push_back(SuitedUnit(QString::fromUtf8(y.Unit), largest));
            }
            std::vector<TColumn> columns = {{QStringLiteral("Год"), width * 0.15}};
            for (int q = 0; q < 5; ++q)
                columns.push_back(
                    {QStringLiteral("%1, %2").arg(QString::fromUtf8(YearlyQuantities[half * 5 + q].Caption),
                                                  units[static_cast<std::size_t>(q)].Unit),
                     width * 0.17, Qt::AlignRight});
            std::vector<TRow> rows;
            for (std::size_t i = 0; i < years.size(); ++i) {
                TRow row{{{YearLabel(ws, years[i])}}, {}};
                for (std::size_t q = 0; q < 5; ++q)
                    row.Cells.push_back({page.Figure(values[q][i] * units[q].Factor,
                                                     YearlyQuantities[half * 5 + static_cast<int>(q)].Sum)});
                rows.push_back(row);
            }
            w.Table(columns, rows);
        }
    }
}

// What the "+- %" filler of an analysis's ranges clipped or left fixed, one
// paragraph a sentence.
void RangeNoteParagraphs(TPageWriter& w, const std::string& note)
{
    // An empty note draws nothing and leaves no gap.
    if (note.empty())
        return;
    // Each line of the note becomes a paragraph of its own.
    for (const QString& line : QString::fromStdString(note).split(QLatin1Char('\n')))
        w.Paragraph(line, TextFont(SmallPixels));
    w.Skip(6);
}

void UncertaintySection(TReportPage& page)
{
    TPageWriter& w = page.W;
    // The section is listed only when the content has an uncertainty analysis, so it is present
    // here.
    const TReportUncertainty& u = *page.Content.Uncertainty;
    const QFont font = TextFont(BodyPixels);
    const TEnsembleResult& r = u.Result;
    w.Paragraph(QStringLiteral("Число расчётов: %1; начальное значение генератора (seed): %2; метод выборки: %3.")
                    .arg(u.Plan.RunCount)
                    .arg(u.Plan.Seed)
                    .arg(u.Plan.Method == TSamplingMethod::LatinHypercube ? QStringLiteral("латинский гиперкуб")
                                                                          : QStringLiteral("случайная выборка")),
                font);
    w.Paragraph(QStringLiteral("Выполнено расчётов: %1, завершено: %2, не завершено (арифметический сбой): %3.")
                    .arg(r.Runs)
                    .arg(r.Completed)
                    .arg(r.Failed),
                font);
    // Only the first failed run is named, with its message.
    if (r.FirstFailure)
        w.Paragraph(QStringLiteral("Первый несостоявшийся расчёт № %1: %2")
                        .arg(r.FirstFailure->Run)
                        .arg(QString::fromStdString(r.FirstFailure->Message)),
                    TextFont(SmallPixels));
    w.Skip(6);
    w.Paragraph(QStringLiteral("Диапазоны параметров"), TextFont(BodyPixels, true));
    const double width = w.Width();
    std::vector<TColumn> columns = {{QStringLiteral("Параметр"), width * 0.4},
                                    {QStringLiteral("Распределение"), width * 0.18},
                                    {QStringLiteral("Нижняя граница"), width * 0.14, Qt::AlignRight},
                                    {QStringLiteral("Мода"), width * 0.14, Qt::AlignRight},
                                    {QStringLiteral("Верхняя граница"), width * 0.14, Qt::AlignRight}};
    std::vector<TRow> rows;
    for (const TParamRange& range : u.Plan.Ranges) {
        const bool triangular = range.Kind == TDistributionKind::Triangular;
        // A uniform range has no mode, so the mode cell shows a dash.
        rows.push_back({{{MovedName(range)},
                         {triangular ? QStringLiteral("треугольное") : QStringLiteral("равномерное")},
                         {page.Figure(range.Low)},
                         {triangular ? page.Figure(range.Mode) : QStringLiteral("—")},
                         {page.Figure(range.High)}},
                        {}});
    }
    w.Table(columns, rows);
    RangeNoteParagraphs(w, u.RangeNote);
    // With no completed run there are no statistics and no summary table.
    if (!r.Statistics) {
        w.Paragraph(QStringLiteral("Ни один расчёт не завершился: сводки нет."), font);
        return;
    }
    w.Paragraph(QStringLiteral("Сводка по %1 завершённым расчётам").arg(r.Statistics->Runs),
                TextFont(BodyPixels, true));
    columns = {{QStringLiteral("Показатель"), width * 0.34}};
    for (const char* title : {"5 %", "25 %", "Медиана", "75 %", "95 %", "Среднее"})
        columns.push_back({QString::fromUtf8(title), width * 0.11, Qt::AlignRight});
    rows.clear();
    for (std::size_t o = 0; o < EnsembleOutcomeCount; ++o) {
        const TQuantiles& q = r.Statistics->Outcomes[o];
        rows.push_back({{{OutcomeWithUnit(EnsembleOutcomes[o])},
                         {page.Figure(q.P5)},
                         {page.Figure(q.P25)},
                         {page.Figure(q.P50), true},
                         {page.Figure(q.P75)},
                         {page.Figure(q.P95)},
                         {page.Figure(q.Mean)}},
                        {}});
    }
    w.Table(columns, rows);
}

// A figure across the page drawn by draw, with its numbered caption.
void DrawFigure(TReportPage& page, double height, const std::function<void(const TChartBox&)>& draw,
                const QString& caption)
{
    TPageWriter& w = page.W;
    // A figure spans the text width; only its height varies.
    const QSize size(static_cast<int>(w.Width()), static_cast<int>(height));
    // The figure and its caption line move to a new page together.
    w.Ensure(height + CaptionHeight);
    // Numbered in both passes, as in ChartsSection.
    const int number = ++page.FigureNumber;
    if (!w.Dry()) {
        QPainter& painter = w.Painter();
        painter.save();
        painter.translate(w.Left(), w.Y());
        painter.setClipRect(QRect(QPoint(0, 0), size), Qt::IntersectClip);
        {
            TCanvasState state;
            state.FontName = QStringLiteral("Tahoma");
            TQPainterCanvas canvas(painter, state);
            draw(TChartBox{canvas, size.width(), size.height(), size.width(), size.height()});
        }
        painter.restore();
    }
    // The figure's height plus 2 pixels, then the numbered caption below it.
    w.Skip(height + 2);
    w.Paragraph(QStringLiteral("Рис. %1. %2").arg(number).arg(caption), TextFont(SmallPixels, true));
    w.Skip(6);
}

void TornadoSection(TReportPage& page)
{
    TPageWriter& w = page.W;
    // Present here, since the section is listed only when HasTornado holds.
    const TReportTornado& t = *page.Content.Tornado;
    w.Paragraph(QStringLiteral("Исход: %1; базовое значение: %2.")
                    .arg(OutcomeWithUnit(t.Result.Outcome),
                         t.Result.Base.Completed ? page.Figure(t.Result.Base.Outcome) : QStringLiteral("нет")),
                TextFont(BodyPixels));
    const TTornadoChart chart = TornadoChartOf(t.Result);
    DrawFigure(
        page, TornadoHeight, [&](const TChartBox& box) { DrawTornado(box, chart); },
        QStringLiteral("Чувствительность исхода «%1» к каждому параметру").arg(OutcomeWithUnit(t.Result.Outcome)));
    RangeNoteParagraphs(w, t.RangeNote);
    const double width = w.Width();
    const std::vector<TColumn> columns = {{QStringLiteral("Ранг"), width * 0.07, Qt::AlignRight},
                                          {QStringLiteral("Параметр"), width * 0.33},
                                          {QStringLiteral("Нижнее значение"), width * 0.12, Qt::AlignRight},
                                          {QStringLiteral("Верхнее значение"), width * 0.12, Qt::AlignRight},
                                          {QStringLiteral("Исход при нижнем"), width * 0.12, Qt::AlignRight},
                                          {QStringLiteral("Исход при верхнем"), width * 0.12, Qt::AlignRight},
                                          {QStringLiteral("Размах"), width * 0.12, Qt::AlignRight}};
    std::vector<TRow> rows;
    // Rows in SensitivityOrder. A failed row has a dash for its rank and its message where the
    // outcome at the low value goes, with two empty cells after it.
    for (const std::size_t i : SensitivityOrder(t.Result.Rows)) {
        const TSensitivityRow& row = t.Result.Rows[i];
        if (row.Failed)
            rows.push_back({{{QStringLiteral("—")},
                             {MovedName(row.Moved())},
                             {page.Figure(row.Low.Value)},
                             {page.Figure(row.High.Value)},
                             {QStringLiteral("сбой: ") + QString::fromStdString(row.Message)},
                             {},
                             {}},
                            {}});
        else
            rows.push_back({{{QString::number(row.Rank)},
                             {MovedName(row.Moved())},
                             {page.Figure(row.Low.Value)},
                             {page.Figure(row.High.Value)},
                             {page.Figure(row.Low.Outcome)},
                             {page.Figure(row.High.Outcome)},
                             {page.Figure(row.Swing), true}},
                            {}});
    }
    w.Table(columns, rows);
}

void ClosingSection(TReportPage& page)
{
    TPageWriter& w = page.W;
    const TReportContent& content = page.Content;
    const QFont font = TextFont(BodyPixels);
    const QFont small = TextFont(SmallPixels);
    w.Paragraph(QStringLiteral("Файлы данных (SHA-256)"), TextFont(BodyPixels, true));
    for (const QString& file : content.DataFiles) {
        // FileSha256 returns an empty string when the file cannot be read; the report then says so
        // in place of a hash.
        const QString sha = FileSha256(file);
        // The file's absolute path with the platform's separators, and its hash indented further
        // below it.
        w.Paragraph(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()), font, Qt::black, 8);
        w.Paragraph(sha.isEmpty() ? QStringLiteral("файл не прочитан") : sha, small, Qt::black, 24);
    }
    w.Skip(10);
    w.Paragraph(QStringLiteral("Константы модели"), TextFont(BodyPixels, true));
    const double width = w.Width();
    const std::vector<TColumn> columns = {{QStringLiteral("Константа"), width * 0.5},
                                          {QStringLiteral("Имя"), width * 0.3},
                                          {QStringLiteral("Значение"), width * 0.2, Qt::AlignRight}};
    std::vector<TRow> rows;
    for (const TConstantRow& row : ConstantRows) {
        const double value = content.Workspace->Constants.*row.Member;
        rows.push_back({{{QString::fromUtf8(row.Caption)},
                         {QString::fromLatin1(row.Name)},
                         {row.Member == &TModelConstants::Population ? page.Figure(value, true) : page.Figure(value)}},
                        {}});
    }
    w.Table(columns, rows);
    // The reproduction part appears only when there are command lines to show.
    if (content.ReproduceLines.empty())
        return;
    w.Skip(6);
    w.Paragraph(QStringLiteral("Воспроизведение"), TextFont(BodyPixels, true));
    w.Paragraph(QStringLiteral("Те же числа даёт пакетный запуск программы:"), font);
    std::vector<QString> lines;
    for (const std::string& line : content.ReproduceLines)
        lines.push_back(QString::fromStdString(line));
    // Lines sets each command on one unbroken line, shrinking the font to the widest one.
    w.Lines(lines, SmallPixels, 8);
}

void CeaSection(TReportPage& page)
{
    TPageWriter& w = page.W;
    const TReportCea& cea = *page.Content.Cea;
    const QFont font = TextFont(BodyPixels);
    // HealthEconomicsDefinitions takes figures as std::string, so page.Figure is wrapped.
    const auto figure = [&page](double value) { return page.Figure(value).toStdString(); };
    for (const std::string& line : HealthEconomicsDefinitions(cea.Settings, figure))
        w.Paragraph(QString::fromStdString(line), font);
    w.Skip(6);
    const TCeaTable& table = cea.Table;
    // The reference scenario's name only when its index is a valid name; otherwise a dash.
    const QString reference =
        table.Reference && *table.Reference < cea.Names.size() ? cea.Names[*table.Reference] : QStringLiteral("—");
    w.Paragraph(QStringLiteral("Против базового сценария «%1»").arg(reference), TextFont(BodyPixels, true));
    // The period holds four numbers: the first month and year, then the last month and year.
    if (const auto& p = cea.Period)
        w.Paragraph(QStringLiteral("Период сравнения: %1 — %2.")
                        .arg(MonthYear((*p)[0], (*p)[1]), MonthYear((*p)[2], (*p)[3])),
                    font);
    const double width = w.Width();
    const TCeaColumn shown[] = {TCeaColumn::ProgrammeCost, TCeaColumn::Deaths,
                                TCeaColumn::Dalys,         TCeaColumn::IncrementalCost,
                                TCeaColumn::DalysAverted,  TCeaColumn::IcerPerDaly,
                                TCeaColumn::Status,        TCeaColumn::NetMonetaryBenefit,
                                TCeaColumn::GdpPerRouble};
    std::vector<TColumn> columns = {{QStringLiteral("Сценарий"), width * 0.19}};
    for (const TCeaColumn column : shown) {
        const TCeaColumnInfo& info = CeaColumns[static_cast<std::size_t>(column)];
        QString title = QString::fromUtf8(info.Caption);
        // A unit is appended only when its text is non-empty.
        if (*info.UnitRu)
            title += QStringLiteral(", ") + QString::fromUtf8(info.UnitRu);
        // The scenario column plus nine columns: 0.19 + 9 * 0.09 = 1 of the width.
        columns.push_back({title, width * 0.09, column == TCeaColumn::Status ? Qt::AlignLeft : Qt::AlignRight});
    }
    std::vector<TRow> rows;
    for (std::size_t i = 0; i < table.Outcomes.size(); ++i) {
        // A scenario without a name is numbered from 1.
        TRow row{{{i < cea.Names.size() ? cea.Names[i] : QString::number(i + 1)}}, {}};
        for (const TCeaColumn column : shown) {
            // A text column first, then ICER wording where CeaIcerWords gives some, then a number.
            // A missing number shows a dash.
            if (CeaTextColumn(column)) {
                row.Cells.push_back({QString::fromStdString(CeaText(column, table, i, true))});
                continue;
            }
            if (const std::optional<std::string> words = CeaIcerWords(column, table, i, true)) {
                row.Cells.push_back({QString::fromStdString(*words)});
                continue;
            }
            const std::optional<double> value = CeaValue(column, table, i);
            // Deaths are written as whole numbers.
            row.Cells.push_back({value ? page.Figure(*value, column == TCeaColumn::Deaths) : QStringLiteral("—")});
        }
        rows.push_back(std::move(row));
    }
    w.Table(columns, rows);
    if (!cea.Decision)
        return;
    const TDecisionAnalysis& decision = *cea.Decision;
    w.Skip(6);
    w.Paragraph(QStringLiteral("Неопределённость: все сценарии рассчитаны на одних и тех же %1 выборках параметров "
                               "(%2 общих параметров); EVPI при WTP %3 руб. на DALY: %4 млрд. руб.")
                    .arg(decision.Draws)
                    .arg(decision.Parameters.size())
                    .arg(page.Figure(decision.Wtp, true), page.Figure(decision.EvpiAtWtp)),
                font);
    const TXyChart plane = CostEffectivenessPlane(decision, cea.Names, page.Content.Locale);
    DrawFigure(
        page, 320, [&](const TChartBox& box) { DrawXyChart(box, plane); },
        QStringLiteral("Плоскость затраты-эффективность"));
    const TXyChart acceptability = AcceptabilityChart(decision, cea.Names, page.Content.Locale);
    DrawFigure(
        page, 300, [&](const TChartBox& box) { DrawXyChart(box, acceptability); },
        QStringLiteral("Кривые приемлемости"));
    const TXyChart evpi = EvpiChart(decision, page.Content.Locale);
    DrawFigure(
        page, 260, [&](const TChartBox& box) { DrawXyChart(box, evpi); },
        QStringLiteral("Ожидаемая ценность полной информации"));
    const TBarChart evppi = EvppiChart(decision, page.Content.Locale);
    DrawFigure(
        page, 60 + 22.0 * static_cast<double>(evppi.Bars.size()),
        [&](const TChartBox& box) { DrawBarChart(box, evppi); }, QStringLiteral("Ценность информации о параметре"));
}

// The prior's kind in words, with its two parameters A and B for the normal, log-normal and beta
// kinds.
QString PriorCaption(const TPrior& prior, const TReportPage& page)
{
    switch (prior.Kind) {
    case TPriorKind::Uniform:
        return QStringLiteral("равномерное");
    case TPriorKind::Normal:
        return QStringLiteral("нормальное (%1; %2)").arg(page.Figure(prior.A), page.Figure(prior.B));
    case TPriorKind::LogNormal:
        return QStringLiteral("логнормальное (%1; %2)").arg(page.Figure(prior.A), page.Figure(prior.B));
    case TPriorKind::Beta:
        return QStringLiteral("бета (%1; %2)").arg(page.Figure(prior.A), page.Figure(prior.B));
    }
    // A kind not listed in the switch gets an empty caption.
    return {};
}

void CalibrationSection(TReportPage& page)
{
    TPageWriter& w = page.W;
    const TReportCalibration& c = *page.Content.Calibration;
    const TPosteriorResult& p = c.Posterior;
    const QFont font = TextFont(BodyPixels);
    // The method paragraph differs: IMIS reports the draws asked for and the steps run, Laplace
    // the number of draws.
    const bool imis = p.Method == TPosteriorMethod::Imis;
    QString method = imis ? QStringLiteral("Апостериорное распределение методом IMIS: %1 выборок из априорного, "
                                           "по %2 на шаг, не более %3 шагов, %4 выборок после перевыборки; "
                                           "выполнено шагов: %5 (%6).")
                                .arg(c.Asked.Imis.InitialDraws)
                                .arg(c.Asked.Imis.StepDraws)
                                .arg(c.Asked.Imis.MaxSteps)
                                .arg(c.Asked.Imis.Resampled)
                                .arg(p.Steps)
                                .arg(p.Converged ? QStringLiteral("правило остановки выполнено")
                                                 : QStringLiteral("остановлено на пределе шагов"))
                          : QStringLiteral("Апостериорное распределение методом Лапласа: многомерное нормальное "
                                           "около лучшего соответствия, усечённое границами; %1 выборок.")
                                .arg(p.Draws.size());
    w.Paragraph(method + QStringLiteral(" Начальное значение генератора (seed): %1.").arg(p.Seed), font);
    w.Paragraph(c.Asked.Likelihood == TCountLikelihood::Poisson
                    ? QStringLiteral("Правдоподобие: Пуассона для счётных данных, нормальное для наблюдений с "
                                     "границами.")
                    : QStringLiteral("Правдоподобие: отрицательное биномиальное (дисперсия k = %1) для счётных "
                                     "данных, нормальное для наблюдений с границами.")
                          .arg(page.Figure(p.Dispersion)),
                font);
    QString data;
    // With no imported observations the fit is to registered cases over a hindcast, starting
    // HindcastMonths before the forecast.
    if (c.Settings.Observations.empty()) {
        const auto [month, year] = HindcastStartMonth(page.Content.Workspace->StartMonth,
                                                      page.Content.Workspace->StartYear, c.Settings.HindcastMonths);
        data = QStringLiteral("Данные: зарегистрированные случаи обеих групп, последние %1 мес. истории "
                              "(ретроспективный расчёт, первый месяц — %2).")
                   .arg(c.Settings.HindcastMonths)
                   .arg(MonthYear(month, year));
    } else {
        std::size_t compared = 0;
        // Counts the imported observations the fit compared with the model.
        for (const TCalibrationResult::TObservationFit& fit : c.Fit.ObservationFits)
            compared += fit.Compared ? 1 : 0;
        data = QStringLiteral("Данные: импортированные наблюдения, %1 (из них сравнено с моделью %2).")
                   .arg(c.Settings.Observations.size())
                   .arg(compared);
    }
    w.Paragraph(data, font);
    for (const QString& source : c.DataSources)
        w.Paragraph(source, TextFont(SmallPixels), Qt::black, 8);
    w.Skip(6);

    const double width = w.Width();
    const std::vector<TColumn> columns = {{QStringLiteral("Параметр"), width * 0.25},
                                          {QStringLiteral("Априорное"), width * 0.2},
                                          {QStringLiteral("Границы"), width * 0.15, Qt::AlignRight},
                                          {QStringLiteral("Лучшее"), width * 0.1, Qt::AlignRight},
                                          {QStringLiteral("Медиана"), width * 0.1, Qt::AlignRight},
                                          {QStringLiteral("2,5 %"), width * 0.1, Qt::AlignRight},
                                          {QStringLiteral("97,5 %"), width * 0.1, Qt::AlignRight}};
    std::vector<TRow> rows;
    // Rows stop at the shorter of the marginals and the fitted parameters, so an index is never
    // read past either list.
    for (std::size_t k = 0; k < p.Marginals.size() && k < c.Fit.Params.size(); ++k) {
        const TFittedParam& f = c.Fit.Params[k];
        const TMarginal& m = p.Marginals[k];
        rows.push_back({{{ParamName(f.Field)},
                         {PriorCaption(k < c.Asked.Priors.size() ? c.Asked.Priors[k] : TPrior{}, page)},
                         {page.Figure(f.BoundLow) + QStringLiteral(" … ") + page.Figure(f.BoundHigh)},
                         {page.Figure(f.Value)},
                         {page.Figure(m.Median), true},
                         {page.Figure(m.Low)},
                         {page.Figure(m.High)}},
                        {}});
    }
    w.Table(columns, rows);
    const std::size_t n = p.Names.size();
    // The correlation matrix is drawn only for two or more parameters and a row-major matrix of n
    // * n values.
    if (n > 1 && p.Correlation.size() == n * n) {
        w.Paragraph(QStringLiteral("Корреляции выборок"), TextFont(BodyPixels, true));
        std::vector<TColumn> matrix = {{QStringLiteral("Параметр"), width * 0.3}};
        for (std::size_t k = 0; k < n; ++k)
            matrix.push_back(
                {QString::fromStdString(p.Names[k]), width * 0.7 / static_cast<double>(n), Qt::AlignRight});
        std::vector<TRow> correlations;
        for (std::size_t a = 0; a < n; ++a) {
            TRow row{{{QString::fromStdString(p.Names[a])}}, {}};
            for (std::size_t b = 0; b < n; ++b)
                row.Cells.push_back({QLocale(page.Content.Locale).toString(p.Correlation[a * n + b], 'f', 2)});
            correlations.push_back(std::move(row));
        }
        w.Table(matrix, correlations);
    }
    w.Paragraph(QStringLiteral("Диагностика: эффективный размер выборки %1; наибольший нормированный вес %2 %; "
                               "ожидаемое число различных точек %3; логарифм маргинального правдоподобия %4; "
                               "запусков модели %5.")
                    .arg(page.Figure(p.EffectiveSampleSize, true), page.Figure(p.MaxWeight * 100),
                         page.Figure(p.ExpectedUnique, true), page.Figure(p.LogMarginalLikelihood))
                    .arg(p.ModelRuns),
                font);
    if (const std::string warning = PosteriorWarning(p); !warning.empty())
        w.Paragraph(QStringLiteral("Внимание: ") + QString::fromStdString(warning), TextFont(BodyPixels, true),
                    QColor(160, 0, 0));

    // The pairs plot is square: 100 pixels plus 110 per parameter, capped at the text width, so 3
    // parameters give 430.
    const double side = std::min(w.Width(), 100.0 + 110.0 * static_cast<double>(n));
    DrawFigure(
        page, side,
        [&](const TChartBox& box) {
            // The plot is drawn side pixels wide, not across the whole figure box.
            DrawPairsPlot(box.Canvas, QRect(0, 0, static_cast<int>(side), box.Height), p.Names, p.Draws);
        },
        QStringLiteral("Выборки апостериорного распределения попарно"));
    const TPosteriorBands* bands = c.Bands ? &*c.Bands : nullptr;
    if (c.Settings.Observations.empty()) {
        const auto [month, year] = HindcastStartMonth(page.Content.Workspace->StartMonth,
                                                      page.Content.Workspace->StartYear, c.Settings.HindcastMonths);
        for (const bool drugUsers : {true, false}) {
            TFitChart chart{FitChartTitle(drugUsers),
                            month,
                            year,
                            drugUsers ? c.Fit.ObservedIdu : c.Fit.ObservedNonIdu,
                            drugUsers ? c.Fit.FittedIdu : c.Fit.FittedNonIdu,
                            {}};
            // Bands are used only when there are exactly two series: index 0 for drug users, index
            // 1 for the others.
            if (bands && bands->Series.size() == 2)
                chart.Band = PosteriorBandQuantiles(bands->Series[drugUsers ? 0 : 1]);
            DrawFigure(
                page, 260, [&](const TChartBox& box) { DrawFitChartInBox(box, chart, page.Content.ShowGridlines); },
                QStringLiteral("%1: зарегистрированные и ретроспективный расчёт с 95 %-й полосой").arg(chart.Title));
        }
    } else {
        // One figure per chart ObservationFitCharts returns for the imported observations.
        for (const TObservationFitChart& chart : ObservationFitCharts(c.Fit, c.Settings.Observations, bands))
            DrawFigure(
                page, 260,
                [&](const TChartBox& box) { DrawObservationChartInBox(box, chart, page.Content.ShowGridlines); },
                QStringLiteral("%1: наблюдения и модель с 95 %-й полосой").arg(chart.Title));
    }
}

// The sections in order: the table of contents and the headings are made from
// this table. A section begins a page of its own where NewPage says so, else
// it goes on below the last one.
struct TReportSection {
    // The heading text, numbered in order of the sections present.
    const char* Title;
    // Whether the section appears for this content.
    bool (*Present)(const TReportContent&);
    // Draws the section's body below its heading.
    void (*Draw)(TReportPage&);
    // Starts the section on a new page; otherwise the heading's Ensure decides.
    bool NewPage;
};
bool Always(const TReportContent&) { return true; }
bool HasUncertainty(const TReportContent& content) { return content.Uncertainty.has_value(); }
bool HasTornado(const TReportContent& content) { return content.Tornado.has_value(); }
bool HasCea(const TReportContent& content) { return content.Cea.has_value(); }
bool HasCalibration(const TReportContent& content) { return content.Calibration.has_value(); }

// The report's order. The first section starts the page after the title page.
const TReportSection ReportSections[] = {
    {"Параметры сценария", Always, ParametersSection, true},
    {"Результаты", Always, ResultsSection, false},
    {"Диаграммы", Always, ChartsSection, true},
    {"Годовые значения", Always, YearlySection, false},
    {"Анализ неопределённости", HasUncertainty, UncertaintySection, false},
    {"Анализ чувствительности", HasTornado, TornadoSection, false},
    {"Калибровка и апостериорное распределение", HasCalibration, CalibrationSection, true},
    {"Затраты и эффективность", HasCea, CeaSection, true},
    {"Исходные данные и воспроизведение", Always, ClosingSection, false},
};

// Keeps the table's order. Numbers follow the present sections, so they shift when an optional
// section is absent.
std::vector<const TReportSection*> PresentSections(const TReportContent& content)
{
    std::vector<const TReportSection*> present;
    for (const TReportSection& section : ReportSections)
        if (section.Present(content))
            present.push_back(&section);
    return present;
}

QString NumberedTitle(std::size_t index, const TReportSection& section)
{
    // For example, "3. Диаграммы" for the third section present.
    return QStringLiteral("%1. %2").arg(index + 1).arg(QString::fromUtf8(section.Title));
}

// Draws the title page and the table of contents on page 1. In the dry pass sectionPages is still
// empty, so the page numbers are left blank. The lines are just as tall either way, so both passes
// lay out the same.
void TitlePage(TPageWriter& w, const TReportContent& content, const std::vector<int>& sectionPages)
{
    w.NewPage();
    const TModelWorkspace& ws = *content.Workspace;
    w.Skip(110);
    w.Paragraph(content.Heading.Title.isEmpty() ? DefaultReportTitle() : content.Heading.Title, TextFont(26, true),
                HeaderRule);
    w.Skip(10);
    w.Paragraph(content.ScenarioName, TextFont(20, true));
    w.Skip(24);
    const QFont font = TextFont(15);
    if (!content.Heading.Organisation.isEmpty())
        w.Paragraph(content.Heading.Organisation, font);
    if (!content.Heading.Author.isEmpty())
        w.Paragraph(QStringLiteral("Автор: %1").arg(content.Heading.Author), font);
    w.Skip(16);
    w.Paragraph(QStringLiteral("Дата отчёта: %1").arg(content.Date.toString(QStringLiteral("dd.MM.yyyy"))), font);
    w.Paragraph(QStringLiteral("Версия программы: Velmora %1").arg(content.Version), font);
    w.Skip(16);
    w.Paragraph(QStringLiteral("Период прогноза: %1 — %2, %3 мес.")
                    .arg(MonthYear(ws.StartMonth, ws.StartYear), MonthYear(ws.EndMonth, ws.EndYear))
                    .arg(ws.MonthCount),
                font);
    w.Skip(16);
    if (content.Runs.size() > 1)
        w.Paragraph(QStringLiteral("Пользовательский сценарий сравнивается с набором параметров %1.")
                        .arg(RunName(content, 0)),
                    font);
    else
        w.Paragraph(QStringLiteral("Набор параметров: %1.").arg(RunName(content, 0)), font);
    w.Skip(30);
    w.Paragraph(QStringLiteral("Содержание"), TextFont(15, true));
    const std::vector<const TReportSection*> sections = PresentSections(content);
    for (std::size_t i = 0; i < sections.size(); ++i)
        w.Line(NumberedTitle(i, *sections[i]), i < sectionPages.size() ? QString::number(sectionPages[i]) : QString(),
               font, 16);
}

// Lays the whole document out on pdf: a dry pass when dry (nothing drawn but
// the pages counted and each section's first page noted in sectionPages).
struct TLayoutResult {
    // The pages the pass laid out.
    int Pages = 0;
    // Set when a section stopped at the progress callback's request.
    bool Cancelled = false;
    // Set when the painter could not begin or end, or the writer could not open a page.
    bool Failed = false;
};
TLayoutResult LayOut(QPdfWriter& pdf, const TReportContent& content, const TModelWorkspace& chartWorkspace, bool dry,
                     int totalPages, std::vector<int>& sectionPages, const TReportProgress& progress, int& step,
                     int steps)
{
    TLayoutResult result;
    QPainter painter;
    // A painter that cannot begin on the writer fails the pass before anything is laid out.
    if (!painter.begin(&pdf)) {
        result.Failed = true;
        return result;
    }
    // The report's own lines and text are antialiased; TQPainterCanvas switches antialiasing off
    // for its charts and restores it.
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The scenario's name goes into the running header only when it has one.
    const QString name = content.ScenarioName.isEmpty() ? QString() : QStringLiteral(" — ") + content.ScenarioName;
    TPageWriter w(pdf, painter, dry, totalPages, QStringLiteral("Velmora") + name,
                  content.Date.toString(QStringLiteral("dd.MM.yyyy")));
    TitlePage(w, content, sectionPages);
    TReportPage page{w, content, chartWorkspace, progress, step, steps};
    const std::vector<const TReportSection*> sections = PresentSections(content);
    // The dry pass sizes the list of section pages; the real pass only reads it.
    if (dry)
        sectionPages.assign(sections.size(), 0);
    // A cancelled section stops the loop, leaving the remaining sections undrawn.
    for (std::size_t i = 0; i < sections.size() && !page.Cancelled; ++i) {
        if (sections[i]->NewPage)
            w.NewPage();
        w.Heading(NumberedTitle(i, *sections[i]));
        // Noted after Heading, which may have broken the page, so the number is the page the
        // heading landed on.
        if (dry)
            sectionPages[i] = w.Pages();
        sections[i]->Draw(page);
    }
    result.Pages = w.Pages();
    result.Cancelled = page.Cancelled;
    result.Failed = w.Failed();
    // Ending the painter completes the PDF; a failure there also fails the pass.
    if (!painter.end())
        result.Failed = true;
    return result;
}

// Both passes use the same setup, so the dry pass measures exactly the pages the real pass draws.
void SetUpPdf(QPdfWriter& pdf, const TReportContent& content)
{
    // The title goes into the document's metadata, which may be XML.
    const QString title = content.Heading.Title.isEmpty()
                              ? content.ScenarioName
                              : content.Heading.Title + QStringLiteral(" — ") + content.ScenarioName;
    // The title goes through XmlSafeText before it reaches the document's metadata.
    pdf.setTitle(QString::fromStdString(XmlSafeText(title.toStdString())));
    pdf.setCreator(QStringLiteral("Velmora %1").arg(content.Version));
    // At 96 dpi an A4 page is about 794 by 1123 page pixels. The page has zero margins;
    // TPageWriter keeps its own.
    pdf.setResolution(PageDpi);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

} // namespace

QString DefaultReportTitle() { return QStringLiteral("Прогноз эпидемии ВИЧ и экономики"); }

// The first of the three presets whose parameters equal these exactly, or none.
std::optional<TPreset> PresetOfParams(const TScenarioParams& params)
{
    for (const TPreset preset : {TPreset::Baseline, TPreset::Optimistic, TPreset::Pessimistic})
        if (PresetParams(preset) == params)
            return preset;
    return std::nullopt;
}

// One line per observation file: its name, its hash and how many observations it holds.
QStringList ObservationSourceLines(const std::vector<TObservationSet>& sets)
{
    QStringList lines;
    for (const TObservationSet& set : sets)
        lines << QStringLiteral("%1 (SHA-256 %2), наблюдений: %3")
                     .arg(QString::fromStdString(set.FileName), QString::fromStdString(set.Sha256))
                     .arg(set.Observations.size());
    return lines;
}

// The file's SHA-256 as lower-case hex. A file that cannot be opened or read gives an empty
// string.
QString FileSha256(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

// The preset's row always comes first and the user's second; RunCaption and the tables rely on
// that order.
std::vector<TComparisonRow> ReportRunRows(TPreset preset, const TScenarioParams& presetParams,
                                          const std::optional<TScenarioParams>& userParams)
{
    std::vector<TComparisonRow> rows;
    rows.push_back({std::string(PresetCaption(preset)), presetParams, {}, {}, {}});
    if (userParams)
        rows.push_back({std::string(PresetCaption(TPreset::UserDefined)), *userParams, {}, {}, {}});
    return rows;
}

// The same numbered titles as the table of contents, for the sections present.
QStringList ReportSectionTitles(const TReportContent& content)
{
    QStringList titles;
    const std::vector<const TReportSection*> sections = PresentSections(content);
    for (std::size_t i = 0; i < sections.size(); ++i)
        titles << NumberedTitle(i, *sections[i]);
    return titles;
}

// Any failed run stops the report with that run's error before anything is laid out.
TReportResult MakeReportPdf(const TReportContent& content, const TReportProgress& progress)
{
    TReportResult result;
    if (content.Workspace == nullptr || content.Runs.empty()) {
        result.Error = QStringLiteral("There is no scenario to report.");
        return result;
    }
    for (std::size_t r = 0; r < content.Runs.size(); ++r)
        if (!content.Runs[r].Ok()) {
            result.Error = QStringLiteral("The %1 run failed: %2")
                               .arg(r == 0 ? QStringLiteral("preset") : QStringLiteral("user-defined"),
                                    QString::fromStdString(content.Runs[r].Error));
            return result;
        }
    RegisterChartFonts();
    // One step before layout plus one per row of two charts: ten charts give 1 + 5 = 6.
    const int steps = 1 + (ChartCount + 1) / 2;
    int step = 0;
    // Progress starts at step 0; a false answer cancels before any layout.
    if (progress && !progress(step, steps)) {
        result.Cancelled = true;
        return result;
    }

    // The charts read the runs from a workspace, as in the chart window.
    auto ws = std::make_unique<TModelWorkspace>(*content.Workspace);
    // The copied workspace holds the report's runs as the chart window would: the preset's run,
    // and the user's run in compare mode when there are two.
    ws->ScenarioRun = content.Runs[0].Results;
    ws->CompareMode = content.Runs.size() > 1 ? 1 : 0;
    if (content.Runs.size() > 1)
        ws->UserRun = content.Runs[1].Results;

    // The dry pass counts the pages and finds where the sections begin.
    std::vector<int> sectionPages;
    int pages = 0;
    {
        // The dry pass writes into a throwaway buffer.
        QBuffer scratch;
        scratch.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&scratch);
        SetUpPdf(pdf, content);
        // The dry pass reports no progress, so its step counter is a local one.
        int none = 0;
        // Total pages is 0 here; the dry pass draws no footers that would show it.
        const TLayoutResult dry = LayOut(pdf, content, *ws, true, 0, sectionPages, {}, none, 0);
        if (dry.Failed) {
            result.Error = QStringLiteral("The PDF document could not be started.");
            return result;
        }
        pages = dry.Pages;
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TLayoutResult laid;
    {
        QPdfWriter pdf(&buffer);
        SetUpPdf(pdf, content);
        // The real pass gets the page count and section pages from the dry pass, and the caller's
        // progress.
        laid = LayOut(pdf, content, *ws, false, pages, sectionPages, progress, step, steps);
    }
    // A cancelled report returns no error and no bytes.
    if (laid.Cancelled) {
        result.Cancelled = true;
        return result;
    }
    if (laid.Failed) {
        result.Error = QStringLiteral("The PDF document could not be drawn.");
        return result;
    }
    result.Pages = laid.Pages;
    // The last step, reported once the document is complete.
    if (progress)
        progress(steps, steps);
    result.Pdf = bytes;
    return result;
}

QString WriteReportPdf(const TReportContent& content, const QString& fileName, const TReportProgress& progress,
                       int* pages)
{
    const TReportResult report = MakeReportPdf(content, progress);
    // The page count is written out even when the report failed or was cancelled.
    if (pages)
        *pages = report.Pages;
    // A cancelled report also returns an empty error, and no file is written.
    if (report.Cancelled || !report.Error.isEmpty())
        return report.Error;
    QString error;
    // The PDF bytes are saved by SaveFileAtomically; an empty error from it is replaced by a
    // general message.
    if (!SaveFileAtomically(fileName, report.Pdf, error))
        return error.isEmpty() ? QStringLiteral("The file could not be written.") : error;
    return {};
}
