#pragma once
// Modal-dialog double: records every dialog that would be run modally instead
// of running it, and installs itself for the lifetime of the object.
#include <QDialog>
#include <vector>

#include "platform/seams.h"

class TRecordingModals final : public TModalSeam {
public:
    TRecordingModals() = default;
    TRecordingModals(const TRecordingModals&) = delete;
    TRecordingModals& operator=(const TRecordingModals&) = delete;

    void RunModal(QDialog& dialog) override { Shown.push_back(&dialog); }

    std::vector<QDialog*> Shown;

private:
    TSeamReplacement<TModalSeam> installed_{*this};
};
