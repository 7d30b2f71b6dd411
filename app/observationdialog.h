#pragma once
// "Файл" -> "Импорт наблюдений...": the preview of an observation file before
// it goes into a scenario window. It shows how each sheet was read (the layout
// and one box per column of the header saying what the column holds, which
// the user may change), every observation with its period, and the flags:
// periods outside the window's forecast, totals below their groups. "Импорт"
// puts the observations into the window; a file that cannot be read shows the
// refusal, naming sheet, row and column, and imports nothing.
#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <vector>

#include "model/observations.h"
#include "scenario/observationimport.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TMDIChild;
class TMainForm;

// What the preview reads: a file, or a table pasted from a spreadsheet (the
// clipboard's text: tab-separated cells, as spreadsheets copy them, or any
// CSV text).
struct TObservationSource {
    QString FileName;  // the file; empty for pasted text
    QByteArray Pasted; // the pasted text, UTF-8
    bool IsPasted() const { return FileName.isEmpty(); }
};
// The name pasted observations go by in messages, the window and its scenario file.
extern const char* const PastedObservationsName;

class TObservationImportDialog : public QDialog {
    Q_OBJECT
public:
    TObservationImportDialog(TObservationSource source, TMDIChild& document, QWidget* parent = nullptr);

    // The observations read with the current mapping; empty after a refusal.
    const TObservationSet& Set() const { return set_; }
    // What the preview shows in its message line: the refusal or a summary.
    QString Message() const;

    void ImportClick();

private:
    void Read();
    void ShowMapping();
    void MappingChanged();

    TObservationSource source_;
    QPointer<TMDIChild> document_;
    TColumnMapping mapping_;
    int mappedSheet_ = -1; // the sheet the mapping boxes belong to, once known
    TObservationImport import_;
    TObservationSet set_;
    QLabel* layout_ = nullptr;
    QWidget* mappingRow_ = nullptr;
    std::vector<QComboBox*> mappingBoxes_;
    QTableWidget* table_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* importButton_ = nullptr;
};

// The observation workbook template's bytes, or false with error set.
bool ObservationTemplateBytes(QByteArray& bytes, QString& error);

// "Файл" -> "Импорт наблюдений...": a file chosen through the file-dialog seam
// into the scenario window in front, after the preview.
void FileImportObservations1Execute(TMainForm& form);
// "Файл" -> "Вставить наблюдения из буфера обмена...": the table on the
// clipboard into the scenario window in front, after the same preview.
void FilePasteObservations1Execute(TMainForm& form);
// "Файл" -> "Сохранить шаблон наблюдений...": the workbook template to fill in.
void FileSaveObservationTemplate1Execute(TMainForm& form);
