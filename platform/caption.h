#pragma once
// The program's name, the caption of its main window and of its messages.
#include <QString>

inline constexpr const char* ProgramName = "Velmora";

inline QString ProgramCaption() { return QString::fromLatin1(ProgramName); }
