#pragma once

#include <Platform/UI/IndexPath.h>

#include <QPointingDevice>
#include <QTest>

#include <cmath>

// Input as a user makes it: drags in steps with the time between steps carried by the
// events themselves, so that speeds come out the same on any machine.
namespace InputSupport {

inline void drag(
    QWidget* widget, QPoint from, QPoint to, int steps = 8, int millisecondsPerStep = 16, bool release = true)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        QTest::mouseMove(widget, p, millisecondsPerStep);
    }
    if (release)
        QTest::mouseRelease(widget, Qt::LeftButton, {}, to, 1);
}

// A slow drag that stops before the finger lifts: no fling.
inline void dragAndHold(QWidget* widget, QPoint from, QPoint to)
{
    drag(widget, from, to, 10, 30, false);
    QTest::mouseMove(widget, to, 300);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to, 300);
}

inline QPointingDevice* touchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

} // namespace InputSupport

namespace QTest {
template <> inline char* toString(const sv::IndexPath& path)
{
    return qstrdup(QStringLiteral("(%1, %2)").arg(path.section).arg(path.index).toUtf8().constData());
}
} // namespace QTest
