#pragma once
// The definitions of the cost-effectiveness analysis ("Затраты и
// эффективность"): discount rates, remaining life expectancies, disability
// weights, the willingness to pay and its grid. One row per value, from one
// table; OK checks every value and keeps the dialog open on a bad one.
#include <QDialog>
#include <array>

#include "model/healtheconomics.h"

class QLineEdit;
class QSpinBox;

class THealthEconomicsDialog final : public QDialog {
    Q_OBJECT
public:
    THealthEconomicsDialog(const THealthEconomicsSettings& settings, QWidget* parent);

    // The settings as accepted (the ones given until OK succeeds).
    const THealthEconomicsSettings& Settings() const { return settings_; }
    // Reads every box; a box that holds no number or a value out of range
    // gives a message (through the message seam) and false.
    bool Take();

    void accept() override;

private:
    THealthEconomicsSettings settings_;
    std::array<QLineEdit*, 9> edits_{};
    QSpinBox* steps_ = nullptr;
};
