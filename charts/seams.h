#pragma once
// Seams for the modal message box, shared by every window. Tests install a
// double so no test ever blocks on a dialog.
#include <QString>

class QWidget;

class TMessageSeam {
public:
    enum class TKind { Warning, Error, Information };
    virtual ~TMessageSeam() = default;
    // A modal box with one OK button; returns when it is closed.
    virtual void ShowMessage(QWidget* parent, const QString& caption, const QString& text, TKind kind) = 0;
};

// The seam in use (a real QMessageBox unless a test installed another).
TMessageSeam& Messages();
// Installs a seam; nullptr restores the real one. The caller keeps ownership.
void SetMessages(TMessageSeam* seam);
