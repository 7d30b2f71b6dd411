#pragma once
// Seams for today's date and the file dialogs, so tests never block or depend
// on the calendar.
#include <QDate>
#include <QString>

class QWidget;

class TDateSeam {
public:
    virtual ~TDateSeam() = default;
    virtual QDate Today() const = 0;
};
TDateSeam& Dates();
void SetDates(TDateSeam* seam); // nullptr restores the real clock

class TFileDialogSeam {
public:
    struct TRequest {
        QString Title;         // empty: the system's default title
        QString Filter;        // Qt filter text, e.g. "Velmora files (*.hiv)"
        QString DefaultSuffix; // added to a name typed without extension
        QString InitialFolder; // empty: the dialog's default folder
        QString FileName;      // proposed file name
    };
    virtual ~TFileDialogSeam() = default;
    // The chosen full file name, or an empty string when the user cancelled.
    virtual QString OpenFileName(QWidget* parent, const TRequest& request) = 0;
    virtual QString SaveFileName(QWidget* parent, const TRequest& request) = 0;
};
TFileDialogSeam& FileDialogs();
void SetFileDialogs(TFileDialogSeam* seam); // nullptr restores the real dialogs
