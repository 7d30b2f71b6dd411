// Velmora: starts the application and hands over to the start-up sequence.
#include <QApplication>

#include "app/startup.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return RunVelmora(app);
}
