#pragma once
// A scenario window and its ".hiv" file: the ten recent-entries lists of the
// window's boxes as the file format's lists, and the captions that name the
// file. The main window's Open, Save and Save As (documentfile.cpp) are built
// on these and on the format of scenariofile.h.
#include <QString>
#include <QStringList>

#include "app/scenariofile.h"

class QComboBox;
class TMDIChild;

// The folder part of a caption: everything up to and including the last path
// delimiter; empty when there is none (the caption of a never saved window).
QString CaptionFolder(const QString& caption);
// A window that was never saved: its caption begins with "Untitled".
bool IsUntitledCaption(const QString& caption);

// The drop-down lists of a box, and replacing them without touching its edit text.
QStringList ComboBoxList(const QComboBox& box);
void SetComboBoxList(QComboBox& box, const QStringList& entries);

// The ten lists of a scenario window, and filling them from a file's lists.
TScenarioLists DocumentScenarioLists(const TMDIChild& document);
void SetDocumentScenarioLists(TMDIChild& document, const TScenarioLists& lists);
