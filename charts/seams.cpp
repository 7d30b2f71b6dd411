/*
 * Routes every modal message box through one replaceable seam: Messages() hands out the installed
 * seam, which starts as the QMessageBox-backed one below until SetMessages swaps it.
 */
#include "charts/seams.h"

#include <QMessageBox>

namespace {

class TQtMessages final : public TMessageSeam {
public:
    void ShowMessage(QWidget* parent, const QString& caption, const QString& text, TKind kind) override
    {
        const auto icon = kind == TKind::Error         ? QMessageBox::Critical
                          : kind == TKind::Information ? QMessageBox::Information
                                                       : QMessageBox::Warning;
        QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
        box.exec();
    }
};

TQtMessages realMessages;
TMessageSeam* current = &realMessages;

} // namespace

TMessageSeam& Messages() { return *current; }

// A null argument falls back to the real boxes, so Messages() never dereferences a null pointer.
void SetMessages(TMessageSeam* seam) { current = seam ? seam : &realMessages; }
