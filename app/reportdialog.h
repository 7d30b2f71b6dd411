#pragma once
// The report dialog: what the title page names besides the scenario (the
// title, the organisation and the author). The values typed last are offered
// again the next time, in this session and the next.
#include <QDialog>

#include "charts/report.h"

class QCheckBox;
class QLineEdit;

class TReportDialog final : public QDialog {
public:
    explicit TReportDialog(QWidget* parent = nullptr);

    // What the boxes hold, trimmed; an empty title is the default one.
    TReportTitle Heading() const;
    // Whether the written report is to be opened with the desktop's viewer.
    bool OpenAfterWriting() const;
    // Keeps what the boxes hold for the next report.
    void Remember() const;

    // The values remembered last (empty ones where nothing was kept).
    static TReportTitle Remembered();

private:
    QLineEdit* title_ = nullptr;
    QLineEdit* organisation_ = nullptr;
    QLineEdit* author_ = nullptr;
    QCheckBox* openAfter_ = nullptr; // not remembered: each report is opened only when asked
};
