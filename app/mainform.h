#pragma once
// The main window (TMainForm): the MDI frame that holds the scenario windows,
// with its menu, tool bar, status bar and the actions of ActionList1.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

#include "model/ranges.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class TAboutBox;
class TMDIChild;
class TPaletteForm;
class TUncertaintyDialog;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The chart window every scenario window writes into, and the About box;
    // both are created after the main window and live as long as it does.
    void SetPaletteForm(TPaletteForm* palette);
    void SetAboutBox(TAboutBox* about);

    QMdiArea* MdiArea() const { return mdiArea_; }
    // The scenario window created or opened last, or nullptr once it was closed.
    TMDIChild* CurrentDocument() const;
    // Scenario windows open in the frame.
    int DocumentCount() const;
    std::vector<TMDIChild*> Documents() const;

    // Creates a scenario window with the given caption and makes it CurrentDocument.
    TMDIChild* NewDocumentWindow(const QString& caption);

    void FileNew1Execute();
    void FileOpen1Execute();   // documentfile.cpp
    void FileSave1Execute();   // documentfile.cpp
    void FileSaveAs1Execute(); // documentfile.cpp
    // Whole scenarios (".vsc"): the current window's to a file, a file into a new window.
    void FileSaveScenario1Execute(); // scenariocommands.cpp
    void FileOpenScenario1Execute(); // scenariocommands.cpp
    // The comparison of many scenarios.
    void AnalysisCompare1Execute(); // comparisonwindow.cpp
    // The results of the last runs to a CSV file, the chart panel to PNG or PDF.
    void FileExportResults1Execute(); // exportcommands.cpp
    void FileExportCharts1Execute();  // exportcommands.cpp
    void FileReport1Execute();        // exportcommands.cpp
    // Observed data: a file into the current scenario window after a preview,
    // and the workbook template to fill in (observationdialog.cpp).
    void FileImportObservations1Execute();
    void FileSaveObservationTemplate1Execute();
    QDialog* ObservationDialog() const;
    void FileExit1Execute();
    void HelpAbout1Execute();
    // The uncertainty analysis of the current scenario window, and clearing
    // its bands from the charts (uncertainty.cpp).
    void AnalysisCharts1Execute();
    void AnalysisUncertainty1Execute();
    void AnalysisClearBands1Execute();
    // The sensitivity dialog for the current scenario window, the runs, and
    // the tornado chart in a window of its own (sensitivitymenu.cpp).
    void AnalysisSensitivity1Execute();

    // Where the sensitivity dialog finds the ranges of the uncertainty
    // analysis; empty (or giving none) offers only the ± % variation.
    using TRangesSource = std::function<std::vector<TParamRange>()>;
    void SetUncertaintyRanges(TRangesSource source) { uncertaintyRanges_ = std::move(source); }
    // "Анализ" -> "Калибровка...": the calibration dialog for the current scenario window.
    void AnalysisCalibration1Execute();
    // The calibration dialog opened last, while it exists.
    QDialog* CalibrationDialog() const;

    // The platform's window and edit actions.
    void FileClose1Execute();
    void EditCut1Execute();
    void EditCopy1Execute();
    void EditPaste1Execute();
    void WindowCascade1Execute();
    void WindowTileHorizontal1Execute();
    void WindowTileVertical1Execute();
    void WindowMinimizeAll1Execute();
    void WindowArrangeAll1Execute();

    // Rebuilds the list of open scenario windows at the end of Window1.
    void Window1Show();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    QAction* Action(const char* name) const;
    QMdiSubWindow* SubWindowOf(const TMDIChild* child) const;
    void TileSubWindows(Qt::Orientation orientation);
    bool SaveDocument(TMDIChild& document, const QString& fileName);         // documentfile.cpp
    bool SaveScenarioDocument(TMDIChild& document, const QString& fileName); // scenariocommands.cpp
    // Save on a window opened from a scenario file writes the scenario back.
    bool SaveOpenedScenario(TMDIChild& document); // scenariocommands.cpp

    QObject* actionList1_ = nullptr;
    QMdiArea* mdiArea_ = nullptr;
    QToolBar* toolBar2_ = nullptr;
    QMenu* window1_ = nullptr;
    std::vector<QAction*> windowListActions_;
    QPointer<TMDIChild> currentDocument_;
    QPointer<TPaletteForm> paletteForm_;
    QPointer<TAboutBox> aboutBox_;
    QPointer<TUncertaintyDialog> uncertaintyDialog_; // the one opened last, until the next is opened
    TRangesSource uncertaintyRanges_;
    QPointer<QDialog> calibrationDialog_;
    QPointer<QDialog> observationDialog_;
};
