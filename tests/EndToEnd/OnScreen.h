#pragma once

// What the display shows of a part of a window, as the user sees it: read back from the X
// server instead of drawn anew as QWidget::grab() draws it, so that a part of the window's image
// that nothing painted again (left over from a layer that covered it) shows as it is.

#include "WaitFor.h"

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdlib>

namespace onscreen {

// `area` of `window` (in its coordinates) as the display shows it.
[[nodiscard]] inline QImage capture(QWidget* window, const QRect& area)
{
    return window->screen()
        ->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

[[nodiscard]] inline QImage capture(QWidget* part)
{
    return capture(part->window(), QRect(part->mapTo(part->window(), QPoint(0, 0)), part->size()));
}

// The share of pixels where two pictures of the same size differ by more than a faint tint.
[[nodiscard]] inline double differingShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    qsizetype differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 60)
                ++differing;
        }
    return double(differing) / double(a.width() * a.height());
}

// The display comes to show `area` of `window` as the window draws it (but for `tolerance` of
// its pixels). The test programs share one display without a window manager: the window is
// brought in front of the others before each look.
[[nodiscard]] inline bool shownAsDrawn(
    QWidget* window, const QRect& area, double tolerance = 0.03, int timeout = waitfor::kTimeout)
{
    return QTest::qWaitFor(
        [&] {
            window->raise();
            QTest::qWait(20);
            const QImage drawn = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
            return differingShare(capture(window, area), drawn) <= tolerance;
        },
        timeout);
}

// The display comes to show `part` as the part draws itself (but for `tolerance` of its pixels).
[[nodiscard]] inline bool shownAsDrawn(QWidget* part, double tolerance = 0.03, int timeout = waitfor::kTimeout)
{
    return QTest::qWaitFor(
        [part, tolerance] {
            part->window()->raise();
            QTest::qWait(20);
            const QImage drawn = part->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return differingShare(capture(part), drawn) <= tolerance;
        },
        timeout);
}

} // namespace onscreen
