#pragma once
// The pictures of the main window (ImageList1), the program icon and the About
// box picture. The desktop's icon theme, where the desktop has chosen one,
// supplies those it has a matching icon for; otherwise the program draws its own.
#include <QIcon>
#include <QImage>

// The picture with the given ImageList1 index: 0 cut, 1 copy, 2 paste, 6 new,
// 7 open, 8 save, 15 tile horizontally, 16 tile vertically, 17 cascade.
// Any other index gives a null icon.
QIcon ImageList1(int index);

// The program's own picture: a small line chart.
QIcon ProgramIcon();

// The same picture drawn size x size pixels, without an application object:
// the desktop icons are made from it at build time.
QImage ProgramIconImage(int size);
