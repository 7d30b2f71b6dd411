/*
 * Carries a scenario window's ten recent-entries lists to and from the scenario file format, and
 * runs the main window's Open, Save and Save As on top of that. Open asks for a file, makes a new
 * window, reads the bytes, parses them with ReadScenarioFile and only then fills the window's
 * boxes; any failure on the way shows an error and leaves the new window with the lists it started
 * with. Save As writes EncodeScenarioFile of the window's lists and, on success, renames the
 * window to the full path. Save uses that caption as the file name, so an untitled window is sent
 * to Save As.
 */
#include "app/documentfile.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/mainform.h"
#include "app/mdichild.h"
#include "app/savefile.h"
#include "app/scenariocommands.h"
#include "platform/caption.h"
#include "platform/seams.h"

namespace {

// The one filter both the Open and the Save As dialogs show.
const QString FileFilter = QStringLiteral("Velmora files (*.hiv)");

} // namespace

// Item texts in index order; an empty box gives an empty list.
QStringList ComboBoxList(const QComboBox& box)
{
    QStringList entries;
    for (int i = 0; i < box.count(); ++i)
        entries << box.itemText(i);
    return entries;
}

// The blocker keeps clear() and addItems() from firing the box's change signals; clearing the
// current index and then putting the saved text back keeps what an editable box shows while its
// list is replaced.
void SetComboBoxList(QComboBox& box, const QStringList& entries)
{
    const QString text = box.currentText();
    const QSignalBlocker blocker(box);
    box.clear();
    box.addItems(entries);
    box.setCurrentIndex(-1);
    box.setEditText(text);
}

TScenarioLists DocumentScenarioLists(const TMDIChild& document)
{
    TScenarioLists lists;
    // n runs over FirstScenarioBox..LastScenarioBox inclusive, and n - FirstScenarioBox turns it
    // into a slot from 0; a box the window lacks leaves its slot default-constructed.
    for (int n = FirstScenarioBox; n <= LastScenarioBox; ++n)
        if (const QComboBox* box = document.ParameterBox(n))
            lists[n - FirstScenarioBox] = ComboBoxList(*box);
    return lists;
}

void SetDocumentScenarioLists(TMDIChild& document, const TScenarioLists& lists)
{
    // A list whose box the window lacks is dropped.
    for (int n = FirstScenarioBox; n <= LastScenarioBox; ++n)
        if (QComboBox* box = document.ParameterBox(n))
            SetComboBoxList(*box, lists[n - FirstScenarioBox]);
}

namespace {

// SaveFileTellingFailure shows its own message on failure; the result only says whether the file
// was written.
bool SaveDocument(QWidget* parent, TMDIChild& document, const QString& fileName)
{
    return SaveFileTellingFailure(parent, fileName, EncodeScenarioFile(DocumentScenarioLists(document)));
}

} // namespace

void SaveDocumentFileAs(TMainForm& form)
{
    if (!form.CurrentDocument())
        return;
    // The caption supplies both the proposed file name and, through CaptionFolder, the starting
    // folder.
    const QString caption = form.CurrentDocument()->windowTitle();
    TFileDialogSeam::TRequest request;
    request.Title = QStringLiteral("Save As");
    request.Filter = FileFilter;
    request.DefaultSuffix = QStringLiteral("txt");
    request.InitialFolder = CaptionFolder(caption);
    request.FileName = caption;
    const QString chosen = AskSaveFileName(&form, request);
    TMDIChild* document = form.CurrentDocument(); // the dialog ran an event loop
    // An empty name means the dialog was cancelled; a null window means the window in front went
    // away while the dialog was open.
    if (chosen.isEmpty() || !document)
        return;
    // The caption becomes the absolute path, which a later Save uses directly as the file name.
    const QString fileName = QFileInfo(chosen).absoluteFilePath();
    // The window is renamed only after a successful write, so a failed save keeps an untitled
    // window untitled.
    if (SaveDocument(&form, *document, fileName))
        document->setWindowTitle(fileName);
}

void SaveDocumentFile(TMainForm& form)
{
    TMDIChild* document = form.CurrentDocument();
    if (!document)
        return;
    const QString caption = document->windowTitle();
    // Only SaveOpenedScenario returning false falls through to writing the lists to the captioned
    // file.
    if (IsUntitledCaption(caption))
        SaveDocumentFileAs(form);
    else if (!SaveOpenedScenario(&form, *document))
        SaveDocument(&form, *document, caption);
}

void OpenDocumentFile(TMainForm& form)
{
    TFileDialogSeam::TRequest request;
    request.Filter = FileFilter;
    const QString chosen = FileDialogs().OpenFileName(&form, request);
    if (chosen.isEmpty())
        return;
    const QString fileName = QFileInfo(chosen).absoluteFilePath();
    // The window exists before anything is read; NewDocumentWindow returning null ends the command
    // silently.
    TMDIChild* document = form.NewDocumentWindow(fileName);
    if (!document)
        return;
    // Native separators only for the messages; the file itself is opened by the absolute path.
    const QString shownName = QDir::toNativeSeparators(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Messages().ShowMessage(&form, ProgramCaption(),
                               QStringLiteral("Cannot open file \"%1\". %2").arg(shownName, file.errorString()),
                               TMessageSeam::TKind::Error);
        return;
    }
    const QByteArray bytes = file.readAll();
    // readAll can return partial data on failure, so the device's error is checked as well.
    if (file.error() != QFileDevice::NoError) {
        Messages().ShowMessage(&form, ProgramCaption(),
                               QStringLiteral("Cannot read file \"%1\". %2").arg(shownName, file.errorString()),
                               TMessageSeam::TKind::Error);
        return;
    }
    const TScenarioReading reading = ReadScenarioFile(bytes);
    if (!reading.Ok()) {
        Messages().ShowMessage(&form, ProgramCaption(),
                               QStringLiteral("File \"%1\" is not a Velmora scenario file: %2.")
                                   .arg(shownName, reading.Problem),
                               TMessageSeam::TKind::Error);
        return;
    }
    // The boxes are touched only once the whole file has been read and parsed.
    SetDocumentScenarioLists(*document, reading.Lists);
}
