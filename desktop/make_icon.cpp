// velmora-make-icon SIZE FILE: writes the program's picture as a SIZE x SIZE PNG,
// for the icon theme of the desktop. Runs at build time, without a display.
#include <QString>
#include <cstdio>

#include "app/icons.h"

int main(int argc, char** argv)
{
    const int size = argc == 3 ? QString::fromLocal8Bit(argv[1]).toInt() : 0;
    if (size < 1 || size > 1024) {
        std::fprintf(stderr, "usage: velmora-make-icon SIZE FILE (SIZE from 1 to 1024)\n");
        return 2;
    }
    if (!ProgramIconImage(size).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "velmora-make-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
