#pragma once
// Pixel read-outs of images the tests make: counts by colour and differences.
#include <QColor>
#include <QImage>
#include <QRect>
#include <functional>

// Pixels of image inside area for which keep holds.
inline int CountPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& keep)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (keep(QColor(image.pixel(x, y))))
                ++count;
    return count;
}

// The data-line colours and the dark of text, strongly enough that the band,
// grid and anti-aliased edges do not count.
inline bool StrongRed(QColor c) { return c.red() >= 200 && c.green() <= 80 && c.blue() <= 80; }
inline bool StrongBlue(QColor c) { return c.blue() >= 200 && c.red() <= 80 && c.green() <= 80; }
inline bool Dark(QColor c) { return qGray(c.rgb()) < 110; }

// Pixels whose colours differ between two images of the same size; -1 when
// the sizes differ.
inline int DifferingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += QColor(a.pixel(x, y)).rgb() != QColor(b.pixel(x, y)).rgb();
    return count;
}
