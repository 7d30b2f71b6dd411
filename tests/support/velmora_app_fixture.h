#pragma once
// The real application windows, built as at start-up from a scratch folder with
// two small data files, with every seam replaced: messages are recorded, file
// dialogs answer from a script, today is 15 November 2002 and modal dialogs
// are recorded instead of run.
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "app/mainform.h"
#include "app/mdichild.h"
#include "app/startup.h"
#include "fixed_date.h"
#include "recording_messages.h"
#include "recording_modals.h"
#include "scripted_dialogs.h"
#include "tempdir.h"

// 144 monthly counts in each of the two data files.
inline void WriteDataFiles(const TTempDir& dir)
{
    for (const char* name : {"HIV_DrugUsers.txt", "HIV_NonDrugUsers.txt"}) {
        std::string text;
        for (int month = 0; month < 144; ++month)
            text += std::to_string(10 + month % 7) + "\n";
        dir.Write(name, text);
    }
}

class TVelmoraAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteDataFiles(dataDir);
        windows = CreateVelmoraWindows(QString::fromStdString(dataDir.Path().string()));
        ASSERT_TRUE(windows) << "start-up failed";
    }
    void TearDown() override { windows.reset(); }

    TMainForm& Main() const { return *windows->MainForm; }
    TMDIChild* New()
    {
        Main().FileNew1Execute();
        return Main().CurrentDocument();
    }
    static QMdiSubWindow* SubWindow(TMDIChild* document)
    {
        return document ? qobject_cast<QMdiSubWindow*>(document->parentWidget()) : nullptr;
    }
    static void Close(TMDIChild* document)
    {
        SubWindow(document)->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A full file name in the scratch folder.
    QString File(const char* name) const { return QString::fromStdString((files.Path() / name).string()); }
    std::string Bytes(const char* name) const { return files.Read(name); }

    TTempDir dataDir;
    TTempDir files;
    TRecordingMessages messages;
    TScriptedDialogs dialogs;
    TFixedDate today{QDate(2002, 11, 15)};
    TRecordingModals modals;
    std::vector<QDialog*>& modalShown = modals.Shown;
    std::unique_ptr<TVelmoraWindows> windows;
};
