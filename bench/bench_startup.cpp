// Start-up of the whole program as one process, started the way the velmora
// binary starts it (an application object, then RunVelmora: Qt's translation,
// the three windows, the event loop), and ended right after the main window
// and the chart window have been painted once. Run it in data/ (as
// scripts/bench-startup does) so the chart window finds its data files.
#include <QApplication>

#include "app/startup.h"
#include "bench_startup_paint.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TFirstPaintQuit quit({QStringLiteral("MainForm"), QStringLiteral("PaletteForm")});
    const int status = RunVelmora(app);
    PrintPeakMemory("bench_startup");
    return status;
}
