// A second yardstick for bench_startup: the frame of Qt's own MDI example, a
// main window with an MDI area, its actions (icons, shortcuts, status tips),
// the File, Edit, Window and Help menus, two tool bars and a status bar, and a
// second top-level window, ended after both have been painted once. What it
// costs beyond bare_startup is what any Qt MDI frame with a menu costs: the
// menu bar's standard icons (which load Qt's image format plugins), the font
// database on the first text laid out, and the tool bars' painting.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>

#include "bench_startup_paint.h"

namespace {

// A 16 x 16 icon drawn here, as the program draws its own.
QIcon DrawnIcon(int index)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(QColor::fromHsv((index * 47) % 360, 160, 220));
    painter.drawRect(2, 2, 11, 11);
    painter.drawLine(4, 5 + index % 6, 11, 5 + index % 6);
    return QIcon(pixmap);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow main;
    auto* mdiArea = new QMdiArea;
    main.setCentralWidget(mdiArea);
    main.setGeometry(0, 0, 768, 570);

    struct TActionRow {
        const char* Menu;
        const char* Text;
        QKeySequence::StandardKey Key;
        bool OnToolBar;
    };
    const TActionRow rows[] = {
        {"&File", "&New", QKeySequence::New, true},
        {"&File", "&Open...", QKeySequence::Open, true},
        {"&File", "&Save", QKeySequence::Save, true},
        {"&File", "Save &As...", QKeySequence::SaveAs, false},
        {"&File", "E&xit", QKeySequence::Quit, false},
        {"&Edit", "Cu&t", QKeySequence::Cut, true},
        {"&Edit", "&Copy", QKeySequence::Copy, true},
        {"&Edit", "&Paste", QKeySequence::Paste, true},
        {"&Window", "Cl&ose", QKeySequence::Close, false},
        {"&Window", "Close &All", QKeySequence::UnknownKey, false},
        {"&Window", "&Tile", QKeySequence::UnknownKey, false},
        {"&Window", "&Cascade", QKeySequence::UnknownKey, false},
        {"&Window", "Ne&xt", QKeySequence::NextChild, false},
        {"&Window", "Pre&vious", QKeySequence::PreviousChild, false},
        {"&Help", "&About", QKeySequence::UnknownKey, false},
        {"&Help", "About &Qt", QKeySequence::UnknownKey, false},
    };
    QMenu* menu = nullptr;
    QToolBar* toolBar = main.addToolBar(QStringLiteral("File"));
    int index = 0;
    for (const TActionRow& row : rows) {
        const QString title = QString::fromLatin1(row.Menu);
        if (menu == nullptr || menu->title() != title)
            menu = main.menuBar()->addMenu(title);
        auto* action = new QAction(DrawnIcon(index++), QString::fromLatin1(row.Text), &main);
        action->setShortcuts(row.Key);
        action->setStatusTip(QString::fromLatin1(row.Text).remove(QLatin1Char('&')));
        menu->addAction(action);
        if (row.OnToolBar)
            toolBar->addAction(action);
    }
    main.statusBar()->showMessage(QStringLiteral("Ready"));

    return RunBesideSecondWindow(app, main, "bare_mdi_startup");
}
