#pragma once
// A scenario window and its ".hiv" file: the ten recent-entries lists of the
// window's boxes as the file format's lists, and the main window's Open, Save
// and Save As built on these and on the format of scenariofile.h.
#include <QString>
#include <QStringList>

#include "app/scenariofile.h"

class QComboBox;
class TMDIChild;
class TMainForm;

// The drop-down lists of a box, and replacing them without touching its edit text.
QStringList ComboBoxList(const QComboBox& box);
void SetComboBoxList(QComboBox& box, const QStringList& entries);

// The ten lists of a scenario window, and filling them from a file's lists.
TScenarioLists DocumentScenarioLists(const TMDIChild& document);
void SetDocumentScenarioLists(TMDIChild& document, const TScenarioLists& lists);

// File -> Open: a ".hiv" file into a new window. File -> Save and Save As:
// CurrentDocument's lists to its file (Save on a window opened from a scenario
// file and still named after it writes the scenario back instead).
void OpenDocumentFile(TMainForm& form);
void SaveDocumentFile(TMainForm& form);
void SaveDocumentFileAs(TMainForm& form);
