#pragma once
// The steps every save and export of the program takes: ask for the file
// through the file-dialog seam, write it atomically, and tell the user what
// went wrong, naming the file. The File menu's commands, the comparison's and
// the tornado window's exports use them.
#include <QByteArray>
#include <QString>

#include "model/csvdialect.h"
#include "platform/seams.h"

class QWidget;

// The file-dialog filters of the exports: CSV files; PNG image or PDF document.
extern const QString ResultsFilter;
extern const QString ChartsFilter;

// A message of the exports, captioned with the program's name.
void Tell(QWidget* parent, const QString& text, TMessageSeam::TKind kind);
// The file to write (absolute); empty when the user cancelled.
QString AskSaveFile(QWidget* parent, const QString& title, const QString& filter, const QString& suffix,
                    const QString& proposed);
// Where a CSV export goes and in which dialect the user chose in the dialog:
// ResultsFilter's plain CSV, or CsvExcelRussianFilter's.
extern const QString CsvExcelRussianFilter;
struct TCsvTarget {
    QString FileName; // absolute; empty when the user cancelled
    TCsvDialect Dialect = TCsvDialect::Plain;
};
TCsvTarget AskSaveCsv(QWidget* parent, const QString& title, const QString& proposed);
// The plain CSV bytes in the target's dialect.
QByteArray CsvBytes(const TCsvTarget& target, const QByteArray& plain);
// "Cannot create file ..." with the file's name and the reason.
QString CannotCreateMessage(const QString& fileName, const QString& reason);
// Writes bytes to fileName atomically; when that fails, shows "Cannot create
// file ..." with the system's reason and returns false.
bool SaveFileTellingFailure(QWidget* parent, const QString& fileName, const QByteArray& bytes);
// Writes an export atomically, or tells why not, naming the file; nothing to
// write is a failure too. Once written, the main window's status bar says
// where. Whether it was written.
bool WriteExport(QWidget* parent, const QString& fileName, const QByteArray& bytes);
// The status bar of the main window parent belongs to (or of the program's
// main window) says that fileName was written.
void ShowWritten(QWidget* parent, const QString& fileName);
// The status bar's words for it.
QString WrittenMessage(const QString& fileName);
// The widget as drawn, to fileName as PNG or PDF by its extension (the PDF
// titled title); a name with another extension gets a message that names
// what ("the charts") and the file, and nothing is written.
void WriteWidgetExport(QWidget* parent, const QString& fileName, QWidget& widget, const QString& title,
                       const QString& what);
