#pragma once
// The main window (TMainForm): the MDI frame that holds the scenario windows,
// with its menu, tool bar, status bar and the actions of ActionList1.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <vector>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class TAboutBox;
class TMDIChild;
class TPaletteForm;
class QDialog;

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
    TPaletteForm* PaletteForm() const;
    // The scenario window created or opened last, or nullptr once it was
    // closed: the window File -> Save and Save As work on.
    TMDIChild* CurrentDocument() const;
    // The scenario window in front (the frame's current sub-window); the
    // analyses, the scenario file and the report act on it. CurrentDocument
    // when the frame has none in front.
    TMDIChild* ActiveDocument() const;
    // Scenario windows open in the frame.
    int DocumentCount() const;
    std::vector<TMDIChild*> Documents() const;

    // Creates a scenario window with the given caption and makes it CurrentDocument.
    TMDIChild* NewDocumentWindow(const QString& caption);

    // The dialog of a command, kept until the command opens its next one
    // (a test's modal seam leaves a dialog open); dialogs are told apart by
    // their object names.
    void KeepDialog(QDialog& dialog);
    QDialog* KeptDialog(const QString& objectName) const;

    // The commands of the action list that belong to the frame itself; the
    // others live in the files of their own commands.
    void FileNew1Execute();
    // ".hiv" files (documentfile.h) and whole scenarios (".vsc", scenariocommands.h).
    void FileOpen1Execute();
    void FileSave1Execute();
    void FileSaveAs1Execute();
    void FileSaveScenario1Execute();
    void FileOpenScenario1Execute();
    // The comparison of many scenarios (comparisonwindow.h).
    void AnalysisCompare1Execute();
    void FileExit1Execute();
    void HelpAbout1Execute();
    // The dialog of the observation import (observationdialog.h), once opened.
    QDialog* ObservationDialog() const;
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

    QObject* actionList1_ = nullptr;
    QMdiArea* mdiArea_ = nullptr;
    QToolBar* toolBar2_ = nullptr;
    QMenu* window1_ = nullptr;
    std::vector<QAction*> windowListActions_;
    QPointer<TMDIChild> currentDocument_;
    QPointer<TPaletteForm> paletteForm_;
    QPointer<TAboutBox> aboutBox_;
    std::vector<QPointer<QDialog>> keptDialogs_;
};
