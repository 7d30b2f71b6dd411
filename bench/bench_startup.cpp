// Start-up of the whole program as one process: the real windows built through
// the app library, shown, and the process ended right after the main window
// and the chart window have been painted once. Run it in data/ (as
// scripts/bench-startup does) so the chart window finds its data files.
#include <QApplication>

#include "app/mainform.h"
#include "app/startup.h"
#include "bench_startup_paint.h"
#include "charts/palette.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int status = 1;
    if (auto windows = CreateVelmoraWindows()) {
        TFirstPaintQuit quit({windows->MainForm.get(), windows->PaletteForm.get()});
        ShowVelmoraWindows(*windows);
        status = app.exec();
    }
    PrintPeakMemory("bench_startup");
    return status;
}
