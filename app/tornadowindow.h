#pragma once
// The window of a sensitivity analysis: its tornado chart, a tool tip on each
// bar with both runs' numbers, a double click on a bar's part that shows that
// end's case in the scenario window, and the exports.
#include <QPointer>
#include <QWidget>
#include <optional>

#include "analysis/sensitivity.h"
#include "charts/tornado.h"

class QLabel;
class QPushButton;
class TMDIChild;

// The chart itself, drawn by DrawTornado.
class TTornadoView : public QWidget {
    Q_OBJECT
public:
    explicit TTornadoView(TTornadoChart chart, QWidget* parent = nullptr);

    const TTornadoChart& Chart() const { return chart_; }
    // The layout of the chart at the view's present size.
    TTornadoGeometry Geometry() const;
    QSize sizeHint() const override;

signals:
    // A double click on the part of bar (an index into Chart().Bars) toward end.
    void EndChosen(std::size_t bar, TTornadoEnd end);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TTornadoChart chart_;
};

class TTornadoWindow : public QWidget {
    Q_OBJECT
public:
    // A window of its own (deleted on close) for result, which was made from
    // the user-defined parameters of document's workspace.
    TTornadoWindow(TSensitivityResult result, TMDIChild* document, QWidget* parent = nullptr);

    const TSensitivityResult& Result() const { return result_; }
    // The scenario window the analysis was made for (null once it is closed).
    TMDIChild* Document() const { return document_; }
    TTornadoView* View() const { return view_; }

    // Asks whether to put the parameter set of bar's end into the scenario
    // window's user-defined boxes; on Yes puts it there, runs it, brings that
    // window to the front and marks the chart as made for the earlier values
    // (a message when that window was closed).
    void ShowEnd(std::size_t bar, TTornadoEnd end);
    // The user-defined values the chart was made for have been changed from here.
    bool MadeForEarlierValues() const { return madeForEarlierValues_; }
    // Asks for a file and writes the chart as PNG or PDF.
    void ExportChart();
    // Asks for a file and writes the rows as CSV.
    void ExportCsv();

private:
    TSensitivityResult result_;
    QPointer<TMDIChild> document_;
    TTornadoView* view_ = nullptr;
    QLabel* earlierValuesLabel_ = nullptr;
    bool madeForEarlierValues_ = false;
};
