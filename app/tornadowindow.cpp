/*
 * Shows a sensitivity result as a tornado chart in a top-level window and lets the user put one
 * bar's low or high parameter set back into the scenario window the result came from. TTornadoView
 * owns the chart and paints it with DrawTornado. It answers tool tips and double clicks by
 * hit-testing the layout MeasureTornado gives for the current size, and a double click emits
 * EndChosen. TTornadoWindow builds the view, routes EndChosen to ShowEnd and offers PNG/PDF and
 * CSV exports. After a put-back it marks the chart as made for the earlier values.
 */
#include "app/tornadowindow.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <sstream>

#include "app/export.h"
#include "app/savefile.h"
#include "app/mdichild.h"
#include "app/paramentry.h"
#include "app/windowkeys.h"
#include "charts/chartpaint.h"
#include "charts/qpaintercanvas.h"

namespace {

constexpr int ViewWidth = 760;
constexpr int RowPixels = 26;    // the height a bar's row wants
constexpr int FramePixels = 110; // title, base value, axis and legend

} // namespace

TTornadoView::TTornadoView(TTornadoChart chart, QWidget* parent) : QWidget(parent), chart_(std::move(chart))
{
    setObjectName(QStringLiteral("TornadoView"));
    // Qt skips erasing the background, so each paint has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 200);
    RegisterChartFonts();
}

// The hint grows with the number of bars, so resizing the window to its sizeHint gives every bar
// its room.
QSize TTornadoView::sizeHint() const { return TornadoChartSize(chart_.Bars.size()); }

TTornadoGeometry TTornadoView::Geometry() const
{
    // A one-pixel image gives a painter, and so font metrics, outside a paint event. Tool tips and
    // double clicks can then measure the chart at the view's current width and height.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    TQPainterCanvas canvas(painter, TCanvasState());
    return MeasureTornado(canvas, width(), height(), chart_);
}

void TTornadoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TQPainterCanvas canvas(painter, TCanvasState());
    DrawTornado(TChartBox{canvas, width(), height(), width(), height()}, chart_);
}

bool TTornadoView::event(QEvent* event)
{
    // A tool-tip event is always marked handled. Over a bar it shows that bar's text; elsewhere it
    // hides any tip still showing.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<TTornadoHit> hit = TornadoHitAt(Geometry(), chart_, help->pos().x(), help->pos().y());
        if (hit)
            QToolTip::showText(help->globalPos(), TornadoToolTip(chart_, hit->Bar), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TTornadoView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // position() is in the view's own coordinates, the same ones Geometry() lays the chart out in.
    const QPoint at = event->position().toPoint();
    if (const std::optional<TTornadoHit> hit = TornadoHitAt(Geometry(), chart_, at.x(), at.y()))
        emit EndChosen(hit->Bar, hit->End);
}

TTornadoWindow::TTornadoWindow(TSensitivityResult result, TMDIChild* document, QWidget* parent)
    : QWidget(parent, Qt::Window), result_(std::move(result)), document_(document)
{
    setObjectName(QStringLiteral("TornadoWindow"));
    // Deleted on close; document_ is a QPointer, so this window may outlive the scenario window it
    // refers to.
    setAttribute(Qt::WA_DeleteOnClose);
    AddCloseKeys(*this);
    setWindowTitle(QStringLiteral("Чувствительность: ") + OutcomeCaption(result_.Outcome));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    earlierValuesLabel_ =
        new QLabel(QStringLiteral("Диаграмма построена для прежних значений сценария пользователя: они изменены."),
                   this);
    earlierValuesLabel_->setObjectName(QStringLiteral("EarlierValuesLabel"));
    earlierValuesLabel_->setContentsMargins(6, 4, 6, 0);
    earlierValuesLabel_->setStyleSheet(QStringLiteral("color: #800000"));
    // Hidden until ShowEnd first changes the scenario's user-defined values.
    earlierValuesLabel_->hide();
    layout->addWidget(earlierValuesLabel_);
    view_ = new TTornadoView(TornadoChartOf(result_), this);
    // Stretch 1 gives the chart all extra height; the label and the button row keep their own.
    layout->addWidget(view_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 0, 6, 0);
    auto* chartButton = new QPushButton(QStringLiteral("Экспорт диаграммы..."), this);
    chartButton->setObjectName(QStringLiteral("ExportChartButton"));
    auto* csvButton = new QPushButton(QStringLiteral("Экспорт CSV..."), this);
    csvButton->setObjectName(QStringLiteral("ExportCsvButton"));
    buttons->addStretch();
    buttons->addWidget(chartButton);
    buttons->addWidget(csvButton);
    layout->addLayout(buttons);
    connect(chartButton, &QPushButton::clicked, this, &TTornadoWindow::ExportChart);
    connect(csvButton, &QPushButton::clicked, this, &TTornadoWindow::ExportCsv);
    connect(view_, &TTornadoView::EndChosen, this, &TTornadoWindow::ShowEnd);
}

void TTornadoWindow::ShowEnd(std::size_t bar, TTornadoEnd end)
{
    const TTornadoChart& chart = view_->Chart();
    // An index past the bars is ignored, and so is a bar whose runs failed, which has no parameter
    // set to put back.
    if (bar >= chart.Bars.size() || chart.Bars[bar].Failed)
        return;
    if (!document_) {
        Tell(this, QStringLiteral("The scenario window this analysis was made from has been closed."),
             TMessageSeam::TKind::Information);
        return;
    }
    // A bar points into result_.Rows through its Row field, not by its position in the chart.
    const TSensitivityRow& row = result_.Rows[chart.Bars[bar].Row];
    const TScenarioParams& params = end == TTornadoEnd::Low ? row.Low.Params : row.High.Params;
    const QString question = QStringLiteral("Подставить %1 = %2 в сценарий пользователя?")
                                 .arg(QString::fromStdString(RangeLabel(row.Moved())),
                                      FormatNumber(end == TTornadoEnd::Low ? row.Low.Value : row.High.Value));
    // Ask runs a nested event loop in which the scenario window can close, so document_ is checked
    // again after the answer.
    if (!Messages().Ask(this, windowTitle(), question) || !document_) // the question ran an event loop
        return;
    document_->PutUserParams(params);
    // Only the first put-back adds the title suffix and shows the label; later ones leave both as
    // they are.
    if (!madeForEarlierValues_) {
        madeForEarlierValues_ = true;
        setWindowTitle(windowTitle() + QStringLiteral(" (для прежних значений)"));
        earlierValuesLabel_->show();
    }
    if (document_)
        document_->BringToFront();
}

void TTornadoWindow::ExportChart()
{
    const QString fileName = AskSaveFile(this, QStringLiteral("Export the tornado chart"), ChartsFilter,
                                         QStringLiteral("png"), QStringLiteral("tornado.png"));
    // With no file name nothing is written.
    if (fileName.isEmpty())
        return;
    WriteWidgetExport(this, fileName, *view_, windowTitle(), QStringLiteral("the tornado chart"));
}

void TTornadoWindow::ExportCsv()
{
    const TCsvTarget target =
        AskSaveCsv(this, QStringLiteral("Export the sensitivity rows"), QStringLiteral("sensitivity.csv"));
    if (target.FileName.isEmpty())
        return;
    std::ostringstream text;
    // The CSV is built in memory, then CsvBytes turns it into the bytes written for target.
    WriteSensitivityCsv(text, result_);
    WriteExport(this, target.FileName, CsvBytes(target, QByteArray::fromStdString(text.str())));
}
