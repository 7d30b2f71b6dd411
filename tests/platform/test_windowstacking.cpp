// The windows opened while a window that stays on top is shown: they open
// above it (the hint, and it as their transient parent), beside it when the
// screen has room, and the real seams' message boxes, file dialogs and modal
// dialogs are prepared so.
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "platform/seams.h"
#include "platform/windowstacking.h"

namespace {

bool StaysOnTop(const QWidget& window) { return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

// The chart window's stand-in: a shown window that stays on top, at rect.
struct TOnTopWindow {
    QWidget Window;
    explicit TOnTopWindow(const QRect& rect)
    {
        Window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        Window.setGeometry(rect);
        Window.show();
    }
};

QRect ScreenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

TEST(WindowStacking, ADialogOpensAboveAndBesideTheWindowThatStaysOnTop)
{
    const QRect area = ScreenArea();
    struct TCase {
        const char* Name;
        QRect OnTop;     // the window that stays on top
        bool RoomBeside; // whether the dialog fits on the screen without covering it
    };
    const TCase cases[] = {
        {"left half: room on the right", QRect(area.left(), area.top(), area.width() / 2, area.height()), true},
        {"right half: room on the left",
         QRect(area.left() + area.width() / 2, area.top(), area.width() / 2, area.height()), true},
        {"top half: room below", QRect(area.left(), area.top(), area.width(), area.height() / 2), true},
        {"the whole screen: no room", area, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TOnTopWindow onTop(c.OnTop);
        QWidget main;
        main.setGeometry(area);
        main.show();
        QDialog dialog(&main);
        dialog.resize(area.width() / 4, area.height() / 4);
        OpenAboveStayOnTopWindows(dialog);
        EXPECT_TRUE(StaysOnTop(dialog));
        ASSERT_NE(dialog.windowHandle(), nullptr);
        EXPECT_EQ(dialog.windowHandle()->transientParent(), onTop.Window.windowHandle());
        dialog.show();
        if (c.RoomBeside) {
            EXPECT_FALSE(dialog.frameGeometry().intersects(onTop.Window.frameGeometry()))
                << "dialog at " << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y();
            EXPECT_TRUE(area.contains(dialog.frameGeometry()));
        }
        dialog.hide();
    }
}

TEST(WindowStacking, AFreeStandingWindowBecomesADialogWithTheButtonsOfAWindow)
{
    TOnTopWindow onTop(ScreenArea());
    QWidget main;
    main.show();
    QWidget window(&main, Qt::Window);
    OpenAboveStayOnTopWindows(window);
    EXPECT_EQ(window.windowType(), Qt::Dialog); // what a window manager keeps over its transient parent
    EXPECT_TRUE(StaysOnTop(window));
    for (const Qt::WindowType button :
         {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
        EXPECT_TRUE(window.windowFlags().testFlag(button));
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_EQ(window.windowHandle()->transientParent(), onTop.Window.windowHandle());
}

TEST(WindowStacking, NothingChangesWithoutAWindowThatStaysOnTop)
{
    QWidget main;
    main.show();
    QWidget hidden;
    hidden.setWindowFlag(Qt::WindowStaysOnTopHint, true); // not shown: covers nothing
    QDialog dialog(&main);
    OpenAboveStayOnTopWindows(dialog);
    EXPECT_FALSE(StaysOnTop(dialog));
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_Moved));
}

TEST(WindowStacking, AWindowOverAParentThatStaysOnTopOnlyGetsTheHint)
{
    TOnTopWindow onTop(ScreenArea());
    QDialog parent(&onTop.Window);
    OpenAboveStayOnTopWindows(parent);
    parent.show();
    QDialog box(&parent);
    OpenAboveStayOnTopWindows(box);
    EXPECT_TRUE(StaysOnTop(box));
    EXPECT_FALSE(box.testAttribute(Qt::WA_Moved)); // Qt centres it over its parent
}

// The real seams, each closed by the event loop as soon as it runs modal.
TEST(WindowStacking, TheRealSeamsOpenTheirDialogsAboveTheWindowThatStaysOnTop)
{
    TOnTopWindow onTop(QRect(ScreenArea().topLeft(), QSize(300, 300)));
    struct TCase {
        const char* Name;
        std::function<void()> Open;
    };
    QDialog modal;
    const TCase cases[] = {
        {"message", [] { Messages().ShowMessage(nullptr, "c", "t", TMessageSeam::TKind::Warning); }},
        {"question", [] { Messages().Ask(nullptr, "c", "q"); }},
        {"open file", [] { FileDialogs().OpenFileName(nullptr, {}); }},
        {"save file", [] { FileDialogs().SaveFileName(nullptr, {}); }},
        {"modal dialog", [&modal] { Modals().RunModal(modal); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        bool seen = false, onTopHint = false;
        QTimer::singleShot(0, [&] {
            if (QWidget* active = QApplication::activeModalWidget()) {
                seen = true;
                onTopHint = StaysOnTop(*active);
                active->close();
            }
        });
        c.Open();
        EXPECT_TRUE(seen);
        EXPECT_TRUE(onTopHint);
    }
}

} // namespace
