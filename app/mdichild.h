#pragma once
// The scenario window (TMDIChild): four scenario tabs, the forecast period, the
// preset and user-defined parameter boxes and the chart button. Every value it
// shows is also written into the one workspace owned by the chart window.
#include <QWidget>

class QComboBox;
class TPaletteForm;

class TMDIChild : public QWidget {
    Q_OBJECT
public:
    // Builds the window and performs the creation steps: period from today's
    // date (through the date seam), Baseline preset, user-defined start.
    explicit TMDIChild(TPaletteForm& palette, QWidget* parent = nullptr);

    // ComboBox1 ... ComboBox12 for n = 1 ... 12 (the scenario file uses 3 ... 12).
    QComboBox* ParameterBox(int n) const;
};
