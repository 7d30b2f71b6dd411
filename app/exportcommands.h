#pragma once
// The steps every export command of the program takes: ask for the file
// through the file-dialog seam, write it atomically with the writers of
// export.h, and tell the user what went wrong, naming the file. The File
// menu's exports (exportcommands.cpp) and the tornado window's use them.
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
// Writes an export atomically, or tells why not, naming the file.
void WriteExport(QWidget* parent, const QString& fileName, const QByteArray& bytes);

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
// The widget as drawn, to fileName as PNG or PDF by its extension (the PDF
// titled title); a name with another extension gets a message that names
// what ("the charts") and the file, and nothing is written.
void WriteWidgetExport(QWidget* parent, const QString& fileName, QWidget& widget, const QString& title,
                       const QString& what);
