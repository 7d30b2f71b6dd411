#pragma once
// The chart window (TPaletteForm): owns the one model workspace, shows up to ten
// charts in Panel1 and the selection controls in Panel2, and prints itself.
#include <QString>
#include <QWidget>
#include <memory>

#include "model/workspace.h"

class TPaletteForm : public QWidget {
    Q_OBJECT
public:
    // Builds the window and its workspace and loads "HIV_NonDrugUsers.txt", then
    // "HIV_DrugUsers.txt" from dataDir (the current working directory when empty),
    // with the locale's decimal separator. Throws TDataFileError naming the file.
    explicit TPaletteForm(const QString& dataDir = QString(), QWidget* parent = nullptr);
    ~TPaletteForm() override;

    TModelWorkspace& Workspace();
    const TModelWorkspace& Workspace() const;

    bool ShowGridlines() const;
    void SetShowGridlines(bool on);

    // Asks PaintBox1 ... PaintBox10, in that order, to repaint.
    void RepaintCharts();
    // Connects PaintBoxN to PaintBoxNPaint (the chart request does this each time).
    void AttachPaintHandlers();
    // Shows the window and keeps it above the other windows.
    void ShowStayOnTop();

    void ArrangeCharts();
};
