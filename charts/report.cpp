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
#include <cmath>
#include <memory>
#include <vector>

#include "charts/catalogue.h"
#include "charts/chartpaint.h"
#include "charts/qpaintercanvas.h"
#include "charts/tornado.h"
#include "model/comparison.h"
#include "model/errors.h"
#include "model/modelrun.h"
#include "model/numtext.h"
#include "model/resultsio.h"
#include "model/xmltext.h"
#include "platform/atomicfile.h"

namespace {

// The page is laid out in pixels of the 96-dpi screen the charts are drawn
// for (a vector page: the resolution only sets the unit), A4 with margins.
constexpr int PageDpi = 96;
constexpr double Margin = 15.0 / 25.4 * PageDpi; // 15 mm
constexpr double HeaderHeight = 22;
constexpr double FooterHeight = 22;
constexpr double ChartGap = 12;
constexpr double ChartHeight = 290;
constexpr double TornadoHeight = 440;

const QColor HeaderRule(58, 110, 165); // the charts' title band colour
const QColor TableHeaderFill(220, 230, 242);
const QColor DifferenceFill(255, 241, 176); // a user value that differs from the preset's
const QColor RuleColour(150, 150, 150);

QString Number(double value) { return QString::fromStdString(FormatGeneral(value, '.')); }
// Six significant digits, for the narrow columns of the analyses' tables.
QString Short(double value) { return QString::number(value, 'g', 6); }

const char* const RussianMonths[12] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                       "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

QString MonthYear(int month, int year)
{
    return QString::fromUtf8(RussianMonths[(month - 1 + 12) % 12]) + QLatin1Char(' ') + QString::number(year);
}

// The unit of each parameter, as its row's label gives it or as its value is meant.
struct TParamUnit {
    double TScenarioParams::*Member;
    const char* Unit;
};
constexpr TParamUnit ParamUnits[] = {
    {&TScenarioParams::PreventionBudget, "млрд. руб."},
    {&TScenarioParams::ArvCoverage, "% инфицированных"},
    {&TScenarioParams::CareCoverage, "% инфицированных"},
    {&TScenarioParams::ArvMonthlyCost, "тыс. руб. в месяц"},
    {&TScenarioParams::CareMonthlyCost, "тыс. руб. в месяц"},
    {&TScenarioParams::MinPublicSpending, "% ВВП"},
    {&TScenarioParams::TaxRate, "%"},
    {&TScenarioParams::PublicInvestmentShare, "% гос. доходов"},
    {&TScenarioParams::PrivateSavingsShare, "% чистого дохода"},
    {&TScenarioParams::LabourForceShare, "% населения"},
    {&TScenarioParams::Multiplier, "реальных случаев на зарегистрированный"},
    {&TScenarioParams::PopulationGrowth, "% в год"},
    {&TScenarioParams::InterestRate, "% в год"},
    {&TScenarioParams::TransmissionIdu, "в год"},
    {&TScenarioParams::TransmissionNonIdu, "в год"},
    {&TScenarioParams::TransmissionIduToNonIdu, "в год"},
    {&TScenarioParams::IduGrowth, "% в год"},
};

QString ParamUnit(double TScenarioParams::*member)
{
    for (const TParamUnit& unit : ParamUnits)
        if (unit.Member == member)
            return QString::fromUtf8(unit.Unit);
    return {};
}

struct TConstantRow {
    double TModelConstants::*Member;
    const char* Name;
    const char* Caption;
};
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

// The sensitivity outcome that names an ensemble outcome for the user.
TSensitivityOutcome CaptionOutcome(int outcome)
{
    switch (outcome) {
    case OutcomeGdpPresentValue:
        return TSensitivityOutcome::GdpPresentValue;
    case OutcomeHivInfectedLast:
        return TSensitivityOutcome::HivInfectedLast;
    case OutcomeHivDeathsTotal:
        return TSensitivityOutcome::HivDeathsTotal;
    case OutcomeTreatmentCostSum:
        return TSensitivityOutcome::HivTreatmentCostTotal;
    case OutcomeGdpLevelLast:
        return TSensitivityOutcome::GdpLevelLast;
    default:
        return TSensitivityOutcome::BudgetBalanceLast;
    }
}

QFont TextFont(double pixels, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(std::max(1, qRound(pixels)));
    font.setBold(bold);
    font.setStyleStrategy(QFont::ForceOutline);
    // Advances of the outlines as designed: hinted to whole pixels of the page
    // unit they spread the letters of large and bold text apart.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

constexpr double BodyPixels = 12;
constexpr double SmallPixels = 10.5;

// A table cell: its text and how it is set.
struct TCell {
    QString Text;
    bool Bold = false;
    bool Highlight = false;
};

struct TColumn {
    QString Title;
    double Width = 0;
    Qt::Alignment Align = Qt::AlignLeft;
};

// The pages of the document and where the next line goes on the current one.
class TPageWriter {
public:
    TPageWriter(QPdfWriter& pdf, QPainter& painter, const QString& header, const QString& date)
        : pdf_(pdf), painter_(painter), header_(header), date_(date)
    {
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
    double Room() const { return bottom_ - y_; }
    int Pages() const { return page_; }
    QPainter& Painter() { return painter_; }
    bool Failed() const { return failed_; }

    void NewPage()
    {
        if (page_ > 0 && !pdf_.newPage())
            failed_ = true;
        ++page_;
        y_ = top_;
        DrawFrame();
    }

    // A new page unless height fits below the last line.
    void Ensure(double height)
    {
        if (page_ == 0 || y_ + height > bottom_)
            NewPage();
    }

    void Skip(double height) { y_ += height; }

    // Text wrapped at the words across the text width (anywhere in a long word).
    void Paragraph(const QString& text, const QFont& font, QColor colour = Qt::black, double indent = 0)
    {
        painter_.setFont(font);
        const QRectF box(left_ + indent, 0, Width() - indent, 1e6);
        const int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
        const QRectF need = painter_.boundingRect(box, flags, text);
        Ensure(need.height());
        painter_.setPen(colour);
        painter_.drawText(QRectF(box.left(), y_, box.width(), need.height() + 2), flags, text);
        y_ += need.height() + 2;
    }

    void Heading(const QString& text)
    {
        Ensure(3 * BodyPixels + 60); // never a heading alone at the foot of a page
        y_ += 6;
        Paragraph(text, TextFont(17, true), HeaderRule);
        painter_.setPen(QPen(HeaderRule, 1.5));
        painter_.drawLine(QPointF(left_, y_), QPointF(right_, y_));
        y_ += 8;
    }

    // A table of rows under a header row, continued with its header on the
    // next page where it does not fit.
    void Table(const std::vector<TColumn>& columns, const std::vector<std::vector<TCell>>& rows)
    {
        const QFont font = TextFont(SmallPixels);
        const QFont bold = TextFont(SmallPixels, true);
        const double pad = 3;
        const int flags = Qt::TextWordWrap | Qt::AlignTop;
        auto rowHeight = [&](const std::vector<TCell>& cells, bool header) {
            double h = 0;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                painter_.setFont(header || cells[c].Bold ? bold : font);
                const QString& text = header ? columns[c].Title : cells[c].Text;
                const QRectF need = painter_.boundingRect(QRectF(0, 0, columns[c].Width - 2 * pad, 1e6), flags, text);
                h = std::max(h, need.height());
            }
            return h + 2 * pad;
        };
        auto drawRow = [&](const std::vector<TCell>& cells, bool header, double h) {
            double x = left_;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const QRectF cell(x, y_, columns[c].Width, h);
                const bool highlight = !header && cells[c].Highlight;
                if (header || highlight)
                    painter_.fillRect(cell, header ? TableHeaderFill : DifferenceFill);
                painter_.setFont(header || cells[c].Bold ? bold : font);
                painter_.setPen(Qt::black);
                painter_.drawText(cell.adjusted(pad, pad, -pad, -pad), flags | columns[c].Align,
                                  header ? columns[c].Title : cells[c].Text);
                x += columns[c].Width;
            }
            painter_.setPen(QPen(RuleColour, 0.5));
            painter_.drawLine(QPointF(left_, y_ + h), QPointF(x, y_ + h));
            y_ += h;
        };
        const std::vector<TCell> none(columns.size());
        const double headerHeight = rowHeight(none, true);
        bool headerDrawn = false;
        for (const std::vector<TCell>& row : rows) {
            const double h = rowHeight(row, false);
            if (!headerDrawn || y_ + h > bottom_) {
                Ensure(headerHeight + h);
                drawRow(none, true, headerHeight);
                headerDrawn = true;
            }
            drawRow(row, false, h);
        }
        y_ += 8;
    }

private:
    void DrawFrame()
    {
        painter_.save();
        const QFont font = TextFont(SmallPixels);
        painter_.setFont(font);
        painter_.setPen(Qt::black);
        const double headerTop = paper_.top() + Margin;
        const QRectF header(left_, headerTop, right_ - left_, HeaderHeight - 6);
        painter_.drawText(header, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetricsF(font, &pdf_).elidedText(header_, Qt::ElideRight, header.width() * 0.75));
        painter_.drawText(header, Qt::AlignRight | Qt::AlignVCenter, date_);
        painter_.setPen(QPen(HeaderRule, 1));
        painter_.drawLine(QPointF(left_, headerTop + HeaderHeight - 4), QPointF(right_, headerTop + HeaderHeight - 4));
        const QRectF footer(left_, bottom_ + 6, right_ - left_, FooterHeight - 6);
        painter_.setPen(Qt::black);
        painter_.drawText(footer, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Страница %1").arg(page_));
        painter_.restore();
    }

    QPdfWriter& pdf_;
    QPainter& painter_;
    QString header_;
    QString date_;
    QRectF paper_;
    double left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
    double y_ = 0;
    int page_ = 0;
    bool failed_ = false;
};

// The two runs of the report, their no-epidemic runs and their summaries.
struct TReportRuns {
    std::vector<TComparisonRow> Rows; // the preset run, then the user-defined run when there is one
};

QString RunName(const TReportInput& input, std::size_t row)
{
    return row == 0 ? QStringLiteral("«%1»").arg(PresetCaption(input.Preset))
                    : QStringLiteral("«%1»").arg(PresetCaption(TPreset::UserDefined));
}

QString Quoted(const QString& argument)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=+,@%-]+$"));
    if (plain.match(argument).hasMatch())
        return argument;
    QString quoted = argument;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

void TitlePage(TPageWriter& w, const TReportInput& input)
{
    w.NewPage();
    const TModelWorkspace& ws = *input.Workspace;
    w.Skip(140);
    w.Paragraph(QStringLiteral("Прогноз эпидемии ВИЧ и экономики"), TextFont(26, true), HeaderRule);
    w.Skip(10);
    w.Paragraph(input.Caption, TextFont(20, true));
    w.Skip(40);
    const QFont font = TextFont(15);
    w.Paragraph(QStringLiteral("Дата отчёта: %1").arg(input.Date.toString(QStringLiteral("dd.MM.yyyy"))), font);
    w.Paragraph(QStringLiteral("Версия программы: Velmora %1").arg(input.Version), font);
    w.Skip(16);
    w.Paragraph(QStringLiteral("Период прогноза: %1 — %2, %3 мес.")
                    .arg(MonthYear(ws.StartMonth, ws.StartYear), MonthYear(ws.EndMonth, ws.EndYear))
                    .arg(ws.MonthCount),
                font);
    w.Paragraph(QStringLiteral("Начало: %1").arg(MonthYear(ws.StartMonth, ws.StartYear)), font);
    w.Paragraph(QStringLiteral("Конец: %1").arg(MonthYear(ws.EndMonth, ws.EndYear)), font);
    w.Paragraph(QStringLiteral("Число месяцев: %1").arg(ws.MonthCount), font);
    w.Skip(16);
    if (input.UserParams)
        w.Paragraph(QStringLiteral("Пользовательский сценарий сравнивается с набором параметров %1.")
                        .arg(RunName(input, 0)),
                    font);
    else
        w.Paragraph(QStringLiteral("Набор параметров: %1.").arg(RunName(input, 0)), font);
    std::vector<QString> sections = {QStringLiteral("Параметры"), QStringLiteral("Результаты"),
                                     QStringLiteral("Диаграммы")};
    if (input.Uncertainty)
        sections.push_back(QStringLiteral("Анализ неопределённости"));
    if (input.Tornado)
        sections.push_back(QStringLiteral("Анализ чувствительности"));
    sections.push_back(QStringLiteral("Исходные данные и воспроизведение"));
    w.Skip(30);
    w.Paragraph(QStringLiteral("Содержание"), TextFont(15, true));
    for (std::size_t i = 0; i < sections.size(); ++i)
        w.Paragraph(QStringLiteral("%1. %2").arg(i + 1).arg(sections[i]), font, Qt::black, 16);
}

void ParametersSection(TPageWriter& w, const TReportInput& input)
{
    w.NewPage();
    w.Heading(QStringLiteral("1. Параметры сценария"));
    const double width = w.Width();
    std::vector<TColumn> columns = {{QStringLiteral("Параметр"), width * 0.44},
                                    {QStringLiteral("Единица"), width * 0.2},
                                    {PresetCaption(input.Preset), width * 0.18, Qt::AlignRight}};
    if (input.UserParams)
        columns.push_back({PresetCaption(TPreset::UserDefined), width * 0.18, Qt::AlignRight});
    else
        columns[0].Width += width * 0.18;
    std::vector<std::vector<TCell>> rows;
    int differences = 0;
    for (std::size_t f = 0; f < ScenarioParamFields.size(); ++f) {
        const auto member = ScenarioParamFields[f].Member;
        std::vector<TCell> row = {{ParamCaption(f)}, {ParamUnit(member)}, {Number(input.PresetParams.*member)}};
        if (input.UserParams) {
            const bool differs = (*input.UserParams).*member != input.PresetParams.*member;
            differences += differs;
            row.push_back({Number((*input.UserParams).*member), differs, differs});
            if (differs)
                row[0].Highlight = true;
        }
        rows.push_back(row);
    }
    w.Table(columns, rows);
    if (input.UserParams)
        w.Paragraph(differences == 0
                        ? QStringLiteral("Пользовательские значения совпадают с набором %1.").arg(RunName(input, 0))
                        : QStringLiteral("Выделены %1 пользовательских значений, отличающихся от "
                                         "набора %2.")
                              .arg(differences)
                              .arg(RunName(input, 0)),
                    TextFont(SmallPixels));
}

void ResultsSection(TPageWriter& w, const TReportInput& input, const TReportRuns& runs)
{
    w.Heading(QStringLiteral("2. Результаты"));
    const QFont font = TextFont(BodyPixels);
    for (std::size_t r = 0; r < runs.Rows.size(); ++r) {
        const TScenarioSummary& s = runs.Rows[r].Summary;
        w.Paragraph(QStringLiteral("Приведённая стоимость ВВП, сценарий %1: %2")
                        .arg(RunName(input, r), Number(s.GdpPresentValue)),
                    TextFont(BodyPixels, true));
        w.Paragraph(QStringLiteral("Потери приведённой стоимости ВВП от ВИЧ (по сравнению с расчётом при множителе "
                                   "0, приведённая стоимость %1): %2")
                        .arg(Number(s.GdpPresentValue + s.GdpPresentValueLost), Number(s.GdpPresentValueLost)),
                    font, Qt::black, 16);
    }
    w.Skip(8);
    const double width = w.Width();
    std::vector<TColumn> columns = {{QStringLiteral("Показатель"), width * 0.4},
                                    {QStringLiteral("Единица"), width * 0.2}};
    for (std::size_t r = 0; r < runs.Rows.size(); ++r)
        columns.push_back({RunName(input, r), width * (runs.Rows.size() == 1 ? 0.4 : 0.2), Qt::AlignRight});
    std::vector<std::vector<TCell>> rows;
    for (std::size_t c = 0; c < SummaryColumnCount; ++c) {
        const TSummaryColumnInfo& info = SummaryColumns[c];
        std::vector<TCell> row = {{QString::fromUtf8(info.Caption)}, {QString::fromUtf8(info.UnitRu)}};
        for (const TComparisonRow& run : runs.Rows)
            row.push_back({Number(SummaryValue(info.Column, run.Summary, nullptr).value_or(0))});
        rows.push_back(row);
    }
    w.Table(columns, rows);
}

// Chart n at (x, y) in a box of width x height, as the chart window draws it.
void DrawChartAt(QPainter& painter, const TModelWorkspace& ws, int n, QPointF at, QSize size, bool gridlines,
                 const TEnsembleStatistics* bands)
{
    painter.save();
    painter.translate(at);
    painter.setClipRect(QRect(QPoint(0, 0), size), Qt::IntersectClip);
    {
        TCanvasState state;
        state.FontName = QStringLiteral("Tahoma"); // the outline face a PDF embeds
        TQPainterCanvas canvas(painter, state);
        const TChartBox box{canvas, size.width(), size.height(), size.width(), size.height()};
        if (bands)
            PaintBandChart(n, box, ws, gridlines, bands->Charts[static_cast<std::size_t>(n - 1)]);
        else
            PaintChart(n, box, ws, gridlines);
    }
    painter.restore();
}

void ChartsSection(TPageWriter& w, const TReportInput& input, const TModelWorkspace& ws,
                   const TReportProgress& progress, int& step, int steps, bool& cancelled)
{
    const TEnsembleStatistics* bands = nullptr;
    if (input.Uncertainty && input.Uncertainty->Result.Statistics)
        bands = &*input.Uncertainty->Result.Statistics;
    const double cellWidth = std::floor((w.Width() - ChartGap) / 2);
    const QSize size(static_cast<int>(cellWidth), static_cast<int>(ChartHeight));
    w.NewPage();
    w.Heading(QStringLiteral("3. Диаграммы"));
    if (bands)
        w.Paragraph(QStringLiteral("Полосы: 5–95 % и 25–75 % значений %1 расчётов анализа неопределённости, тонкая "
                                   "линия — медиана.")
                        .arg(bands->Runs),
                    TextFont(SmallPixels));
    for (int n = 1; n <= ChartCount; n += 2) {
        w.Ensure(ChartHeight + ChartGap);
        for (int k = 0; k < 2 && n + k <= ChartCount; ++k)
            DrawChartAt(w.Painter(), ws, n + k, QPointF(w.Left() + k * (cellWidth + ChartGap), w.Y()), size,
                        input.ShowGridlines, bands);
        w.Skip(ChartHeight + ChartGap);
        if (progress && !progress(++step, steps)) {
            cancelled = true;
            return;
        }
    }
}

void UncertaintySection(TPageWriter& w, const TReportUncertainty& u)
{
    w.NewPage();
    w.Heading(QStringLiteral("4. Анализ неопределённости"));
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
    std::vector<std::vector<TCell>> rows;
    for (const TParamRange& range : u.Plan.Ranges) {
        const bool triangular = range.Kind == TDistributionKind::Triangular;
        rows.push_back({{ParamCaption(range.Field)},
                        {triangular ? QStringLiteral("треугольное") : QStringLiteral("равномерное")},
                        {Number(range.Low)},
                        {triangular ? Number(range.Mode) : QStringLiteral("—")},
                        {Number(range.High)}});
    }
    w.Table(columns, rows);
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
    for (int o = 0; o < OutcomeCount; ++o) {
        const TQuantiles& q = r.Statistics->Outcomes[static_cast<std::size_t>(o)];
        rows.push_back({{SensitivityOutcomeCaption(CaptionOutcome(o))},
                        {Short(q.P5)},
                        {Short(q.P25)},
                        {Short(q.P50), true},
                        {Short(q.P75)},
                        {Short(q.P95)},
                        {Short(q.Mean)}});
    }
    w.Table(columns, rows);
}

void TornadoSection(TPageWriter& w, const TReportTornado& t, int number)
{
    w.NewPage();
    w.Heading(QStringLiteral("%1. Анализ чувствительности").arg(number));
    const TTornadoChart chart = TornadoChartOf(t.Result);
    const QSize size(static_cast<int>(w.Width()), static_cast<int>(TornadoHeight));
    w.Ensure(TornadoHeight);
    QPainter& painter = w.Painter();
    painter.save();
    painter.translate(w.Left(), w.Y());
    painter.setClipRect(QRect(QPoint(0, 0), size), Qt::IntersectClip);
    {
        TCanvasState state;
        state.FontName = QStringLiteral("Tahoma");
        TQPainterCanvas canvas(painter, state);
        DrawTornado(TChartBox{canvas, size.width(), size.height(), size.width(), size.height()}, chart);
    }
    painter.restore();
    w.Skip(TornadoHeight + 10);
    const double width = w.Width();
    const std::vector<TColumn> columns = {{QStringLiteral("Ранг"), width * 0.07, Qt::AlignRight},
                                          {QStringLiteral("Параметр"), width * 0.33},
                                          {QStringLiteral("Нижнее значение"), width * 0.12, Qt::AlignRight},
                                          {QStringLiteral("Верхнее значение"), width * 0.12, Qt::AlignRight},
                                          {QStringLiteral("Исход при нижнем"), width * 0.12, Qt::AlignRight},
                                          {QStringLiteral("Исход при верхнем"), width * 0.12, Qt::AlignRight},
                                          {QStringLiteral("Размах"), width * 0.12, Qt::AlignRight}};
    std::vector<std::vector<TCell>> rows;
    for (const std::size_t i : SensitivityOrder(t.Result.Rows)) {
        const TSensitivityRow& row = t.Result.Rows[i];
        if (row.Failed)
            rows.push_back({{QStringLiteral("—")},
                            {ParamCaption(row.Field)},
                            {Number(row.Low.Value)},
                            {Number(row.High.Value)},
                            {QStringLiteral("сбой: ") + QString::fromStdString(row.Message)},
                            {},
                            {}});
        else
            rows.push_back({{QString::number(row.Rank)},
                            {ParamCaption(row.Field)},
                            {Number(row.Low.Value)},
                            {Number(row.High.Value)},
                            {Short(row.Low.Outcome)},
                            {Short(row.High.Outcome)},
                            {Short(row.Swing), true}});
    }
    w.Paragraph(QStringLiteral("Исход: %1; базовое значение: %2.")
                    .arg(SensitivityOutcomeCaption(t.Result.Outcome),
                         t.Result.Base.Completed ? Short(t.Result.Base.Outcome) : QStringLiteral("нет")),
                TextFont(BodyPixels));
    w.Table(columns, rows);
}

void ClosingPage(TPageWriter& w, const TReportInput& input, int number)
{
    w.NewPage();
    w.Heading(QStringLiteral("%1. Исходные данные и воспроизведение").arg(number));
    const QFont font = TextFont(BodyPixels);
    const QFont small = TextFont(SmallPixels);
    w.Paragraph(QStringLiteral("Файлы данных (SHA-256)"), TextFont(BodyPixels, true));
    for (const QString& file : input.DataFiles) {
        const QString sha = FileSha256(file);
        w.Paragraph(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()), font, Qt::black, 8);
        w.Paragraph(sha.isEmpty() ? QStringLiteral("файл не прочитан") : sha, small, Qt::black, 24);
    }
    w.Skip(10);
    w.Paragraph(QStringLiteral("Константы модели"), TextFont(BodyPixels, true));
    const double width = w.Width();
    const std::vector<TColumn> columns = {{QStringLiteral("Константа"), width * 0.5},
                                          {QStringLiteral("Имя"), width * 0.3},
                                          {QStringLiteral("Значение"), width * 0.2, Qt::AlignRight}};
    std::vector<std::vector<TCell>> rows;
    for (const TConstantRow& row : ConstantRows)
        rows.push_back({{QString::fromUtf8(row.Caption)},
                        {QString::fromLatin1(row.Name)},
                        {Number(input.Workspace->Constants.*row.Member)}});
    w.Table(columns, rows);
    w.Skip(6);
    w.Paragraph(QStringLiteral("Воспроизведение"), TextFont(BodyPixels, true));
    w.Paragraph(QStringLiteral("Те же числа даёт пакетный запуск программы:"), font);
    if (!input.ReproduceLines.empty()) {
        for (const std::string& line : input.ReproduceLines)
            w.Paragraph(QString::fromStdString(line), small, Qt::black, 8);
        return;
    }
    w.Paragraph(ReproduceCommandLine(input), small, Qt::black, 8);
    if (input.Tornado)
        w.Paragraph(QStringLiteral("Анализ чувствительности этой строкой не повторяется: его диапазоны приведены в "
                                   "таблице раздела анализа чувствительности."),
                    small);
}

} // namespace

QString PresetCaption(TPreset preset)
{
    switch (preset) {
    case TPreset::Baseline:
        return QStringLiteral("Базисный");
    case TPreset::Optimistic:
        return QStringLiteral("Оптимистический");
    case TPreset::Pessimistic:
        return QStringLiteral("Пессимистический");
    case TPreset::UserDefined:
        break;
    }
    return QStringLiteral("Определяемый пользователем");
}

std::optional<TPreset> PresetOfParams(const TScenarioParams& params)
{
    for (const TPreset preset : {TPreset::Baseline, TPreset::Optimistic, TPreset::Pessimistic})
        if (PresetParams(preset) == params)
            return preset;
    return std::nullopt;
}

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

QString ReproduceCommandLine(const TReportInput& input)
{
    QStringList args{QStringLiteral("velmora-cli")};
    if (!input.DataFiles.isEmpty())
        args << QStringLiteral("--data") << QDir::toNativeSeparators(QFileInfo(input.DataFiles.front()).absolutePath());
    const auto overrides = [&args](const char* option, const TScenarioParams& params, const TScenarioParams& base) {
        for (const TParamField& field : ScenarioParamFields)
            if (params.*field.Member != base.*field.Member)
                args << QLatin1String(option)
                     << QStringLiteral("%1=%2").arg(QLatin1String(field.Name), Number(params.*field.Member));
    };
    const TPreset preset = input.Preset;
    args << QStringLiteral("--scenario") << QLatin1String(PresetKey(preset));
    overrides("--set", input.PresetParams, PresetParams(preset));
    if (const TModelWorkspace* ws = input.Workspace) {
        args << QStringLiteral("--start")
             << QStringLiteral("%1-%2").arg(ws->StartYear).arg(ws->StartMonth, 2, 10, QLatin1Char('0'));
        args << QStringLiteral("--end")
             << QStringLiteral("%1-%2").arg(ws->EndYear).arg(ws->EndMonth, 2, 10, QLatin1Char('0'));
    }
    if (input.UserParams && !input.Uncertainty) {
        args << QStringLiteral("--vs") << QStringLiteral("user");
        overrides("--vs-set", *input.UserParams, PresetParams(TPreset::UserDefined));
    }
    if (input.Uncertainty) {
        const TSamplingPlan& plan = input.Uncertainty->Plan;
        args << QStringLiteral("--runs") << QString::number(plan.RunCount) << QStringLiteral("--seed")
             << QString::number(plan.Seed) << QStringLiteral("--sampling")
             << (plan.Method == TSamplingMethod::LatinHypercube ? QStringLiteral("lhs") : QStringLiteral("random"));
        for (const TParamRange& range : plan.Ranges) {
            QString value = Number(range.Low);
            if (range.Kind == TDistributionKind::Triangular)
                value += QLatin1Char(':') + Number(range.Mode);
            value += QLatin1Char(':') + Number(range.High);
            args << QStringLiteral("--vary") << QStringLiteral("%1=%2").arg(QLatin1String(range.Name()), value);
        }
    }
    QStringList quoted;
    for (const QString& arg : args)
        quoted << Quoted(arg);
    return quoted.join(QLatin1Char(' '));
}

TReportResult MakeReportPdf(const TReportInput& input, const TReportProgress& progress)
{
    TReportResult result;
    if (input.Workspace == nullptr) {
        result.Error = QStringLiteral("There is no scenario to report.");
        return result;
    }
    RegisterChartFonts();
    const int steps = 2 + (ChartCount + 1) / 2;
    int step = 0;
    if (progress && !progress(step, steps)) {
        result.Cancelled = true;
        return result;
    }

    // The report's own runs: the workspace's period and data with these
    // parameters, each also without the epidemic for the GDP lost to HIV.
    auto ws = std::make_unique<TModelWorkspace>(*input.Workspace);
    TReportRuns runs;
    runs.Rows.push_back({PresetCaption(input.Preset).toStdString(), input.PresetParams, {}, {}, {}});
    if (input.UserParams)
        runs.Rows.push_back({PresetCaption(TPreset::UserDefined).toStdString(), *input.UserParams, {}, {}, {}});
    try {
        RunComparison(*ws, runs.Rows);
    } catch (const std::exception& error) {
        result.Error = QString::fromUtf8(error.what());
        return result;
    }
    for (std::size_t r = 0; r < runs.Rows.size(); ++r)
        if (!runs.Rows[r].Ok()) {
            result.Error = QStringLiteral("The %1 run failed: %2")
                               .arg(r == 0 ? QStringLiteral("preset") : QStringLiteral("user-defined"),
                                    QString::fromStdString(runs.Rows[r].Error));
            return result;
        }
    ws->ScenarioRun = runs.Rows[0].Results;
    ws->CompareMode = input.UserParams ? 1 : 0;
    if (input.UserParams)
        ws->UserRun = runs.Rows[1].Results;
    if (progress && !progress(++step, steps)) {
        result.Cancelled = true;
        return result;
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool cancelled = false;
    bool failed = false;
    {
        QPdfWriter pdf(&buffer);
        // The title goes into the document's XML metadata as well.
        pdf.setTitle(QString::fromStdString(XmlSafeText(input.Caption.toStdString())));
        pdf.setCreator(QStringLiteral("Velmora %1").arg(input.Version));
        pdf.setResolution(PageDpi);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&pdf)) {
            result.Error = QStringLiteral("The PDF document could not be started.");
            return result;
        }
        painter.setRenderHint(QPainter::Antialiasing, true);
        TPageWriter w(pdf, painter, QStringLiteral("Velmora — ") + input.Caption,
                      input.Date.toString(QStringLiteral("dd.MM.yyyy")));
        TitlePage(w, input);
        ParametersSection(w, input);
        ResultsSection(w, input, runs);
        ChartsSection(w, input, *ws, progress, step, steps, cancelled);
        if (!cancelled) {
            int number = 4;
            if (input.Uncertainty) {
                UncertaintySection(w, *input.Uncertainty);
                ++number;
            }
            if (input.Tornado)
                TornadoSection(w, *input.Tornado, number++);
            ClosingPage(w, input, number);
        }
        result.Pages = w.Pages();
        failed = w.Failed();
        if (!painter.end())
            failed = true;
    }
    if (cancelled) {
        result.Cancelled = true;
        return result;
    }
    if (failed) {
        result.Error = QStringLiteral("The PDF document could not be drawn.");
        return result;
    }
    if (progress)
        progress(steps, steps);
    result.Pdf = bytes;
    return result;
}

QString WriteReportPdf(const TReportInput& input, const QString& fileName, const TReportProgress& progress, int* pages)
{
    const TReportResult report = MakeReportPdf(input, progress);
    if (pages)
        *pages = report.Pages;
    if (report.Cancelled || !report.Error.isEmpty())
        return report.Error;
    QString error;
    if (!SaveFileAtomically(fileName, report.Pdf, error))
        return error.isEmpty() ? QStringLiteral("The file could not be written.") : error;
    return {};
}
