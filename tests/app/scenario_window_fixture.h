#pragma once
// A chart window on two small data files, a fixed "today", recorded message
// boxes, and scenario windows driven by real mouse, key and focus events.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "app/mdichild.h"
#include "charts/palette.h"
#include "support/find_child.h"
#include "support/fixed_date.h"
#include "support/recording_messages.h"
#include "support/tempdir.h"

// Two files of 144 monthly counts, growing slowly, as the chart window reads them.
inline QString WriteDataFiles(const TTempDir& dir)
{
    std::string drugUsers, nonDrugUsers;
    for (int month = 0; month < 144; ++month) {
        drugUsers += std::to_string(20 + 3 * month) + "\n";
        nonDrugUsers += std::to_string(5 + month) + "\n";
    }
    dir.Write("HIV_DrugUsers.txt", drugUsers);
    dir.Write("HIV_NonDrugUsers.txt", nonDrugUsers);
    return QString::fromStdString(dir.Path().string());
}

// Switches the default locale for one test and restores the test main's.
class TLocaleGuard {
public:
    explicit TLocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TLocaleGuard() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

// The drop-down list of a box, from the top.
inline QStringList Entries(const QComboBox& box)
{
    QStringList entries;
    for (int i = 0; i < box.count(); ++i)
        entries << box.itemText(i);
    return entries;
}

class TScenarioWindowTest : public ::testing::Test {
protected:
    void SetUp() override { palette = std::make_unique<TPaletteForm>(WriteDataFiles(dir)); }

    void TearDown() override
    {
        for (auto& window : windows)
            delete window.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        palette.reset();
    }

    // A new scenario window on screen and active, as File -> New leaves it.
    TMDIChild* NewWindow()
    {
        auto* window = new TMDIChild(*palette);
        windows.emplace_back(window);
        window->show();
        Activate(*window);
        return window;
    }

    // A new window on the user-defined tab, its user boxes shown.
    TMDIChild& NewUserTabWindow()
    {
        TMDIChild& window = *NewWindow();
        ChooseTab(window, TMDIChild::UserTab);
        return window;
    }

    static void Activate(QWidget& window)
    {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    TModelWorkspace& Workspace() { return palette->Workspace(); }

    // The user clicks a tab of TabControl1.
    static void ChooseTab(TMDIChild& window, int tab)
    {
        QTest::mouseClick(Child<QTabBar>(window, "TabControl1"), Qt::LeftButton, {},
                          Child<QTabBar>(window, "TabControl1")->tabRect(tab).center());
    }

    // The user clicks into the box, selects its text and types over it.
    static void TypeInto(QComboBox& box, const QString& text)
    {
        ASSERT_TRUE(box.isVisible()) << box.objectName().toStdString();
        box.window()->activateWindow();
        QTest::mouseClick(box.lineEdit(), Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), &box) << box.objectName().toStdString();
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(&box, Qt::Key_Backspace);
        else
            QTest::keyClicks(&box, text);
    }

    static void PressEnter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }
    // Tab moves the focus on to the next control.
    static void Leave() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }

    TFixedDate date{QDate(2002, 11, 15)};
    TRecordingMessages messages;
    TTempDir dir;
    std::unique_ptr<TPaletteForm> palette;
    std::vector<QPointer<TMDIChild>> windows;
};

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
