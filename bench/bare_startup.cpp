// The yardstick for bench_startup: a bare Qt Widgets program that opens an
// empty MDI main window and a second top-level window the same way and ends
// after both have been painted once.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include "bench_startup_paint.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow main;
    main.setCentralWidget(new QMdiArea);
    main.setGeometry(0, 0, 768, 570);
    return RunBesideSecondWindow(app, main, "bare_startup");
}
