#pragma once
// "Файл" -> "Импорт наблюдений...": the preview of an observation file before
// it goes into a scenario window. It shows how each sheet was read (the layout
// and one box per column of the header saying what the column holds, which
// the user may change), every observation with its period, and the flags:
// periods outside the window's forecast, totals below their groups. "Импорт"
// puts the observations into the window; a file that cannot be read shows the
// refusal, naming sheet, row and column, and imports nothing.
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

class TObservationImportDialog : public QDialog {
    Q_OBJECT
public:
    TObservationImportDialog(const QString& fileName, TMDIChild& document, QWidget* parent = nullptr);

    // The observations read with the current mapping; empty after a refusal.
    const TObservationSet& Set() const { return set_; }
    // What the preview shows in its message line: the refusal or a summary.
    QString Message() const;

    void ImportClick();

private:
    void Read();
    void ShowMapping();
    void MappingChanged();

    QString fileName_;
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
// "Файл" -> "Сохранить шаблон наблюдений...": the workbook template to fill in.
void FileSaveObservationTemplate1Execute(TMainForm& form);
