// Velmora: starts the application and hands over to the start-up sequence.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/startup.h"
#include "velmora/version.h"

int main(int argc, char** argv)
{
    // Answered before the application object exists, so it needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velmora %s\n", VELMORA_RELEASE);
            return 0;
        }
    }
    QApplication app(argc, argv);
    return RunVelmora(app);
}
