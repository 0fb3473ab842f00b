#include "EndToEnd/OnScreen.h"
#include "Platform/UI/SurfaceTestViews.h"

#include <Platform/UI/LiveLabel.h>
#include <Platform/UI/SubSurface.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailExpandedOverviewCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailGraphDataCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailHeaderCell.h>

#include <QTest>

#include <functional>

using namespace surfacetest;

namespace {

// A row of the detail shown in the window, and the value in it that the refresh rewrites.
struct Value {
    PlaneDetailCell* row = nullptr;
    sv::LiveLabel* label = nullptr;
};
using MakeValue = std::function<Value(QWidget* window)>;

Value routeValue(QWidget* window, bool flown)
{
    auto* row = new PlaneDetailExpandedOverviewCell(window);
    row->setGeometry(20, 20, 375, 219);
    return { row, flown ? row->distanceTravelled() : row->distanceRemaining() };
}

Value liveValue(QWidget* window, int column, bool graphShown)
{
    auto* row = new PlaneDetailGraphDataCell(window);
    row->setGeometry(20, 20, 375, 64);
    row->setGraphState(graphShown, false);
    return { row, row->columnValue(column) };
}

Value statusValue(QWidget* window)
{
    auto* row = new PlaneDetailHeaderCell(window);
    row->setGeometry(20, 20, 375, 154);
    return { row, row->statusLabel() };
}

constexpr int kRefreshes = 5;

} // namespace

Q_DECLARE_METATYPE(MakeValue)

// The detail's refresh of its live values twice a second, in a window with a GL picture as the
// map's: each value that it rewrites reaches the display without Qt composing the window, and
// the display shows the value as the window draws it.
class TestPlaneDetailRefresh : public QObject {
    Q_OBJECT

private slots:
    void newValuesReachTheDisplayWithoutComposingTheWindow_data()
    {
        QTest::addColumn<MakeValue>("make");
        QTest::newRow("distance flown") << MakeValue([](QWidget* w) { return routeValue(w, true); });
        QTest::newRow("distance to go") << MakeValue([](QWidget* w) { return routeValue(w, false); });
        QTest::newRow("altitude") << MakeValue([](QWidget* w) { return liveValue(w, 1, false); });
        QTest::newRow("speed") << MakeValue([](QWidget* w) { return liveValue(w, 2, false); });
        QTest::newRow("course") << MakeValue([](QWidget* w) { return liveValue(w, 3, false); });
        // Over the colour of the graph's series.
        QTest::newRow("altitude, graph shown") << MakeValue([](QWidget* w) { return liveValue(w, 1, true); });
        QTest::newRow("status line of the preview") << MakeValue([](QWidget* w) { return statusValue(w); });
    }

    void newValuesReachTheDisplayWithoutComposingTheWindow()
    {
        QFETCH(MakeValue, make);
        GlWindow top;
        const Value value = make(&top);
        value.label->setText(QStringLiteral("12,000"));
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        // The label's surface takes over once the window has drawn it.
        QTRY_VERIFY(value.label->surface() && value.label->surface()->isInUse());
        QCoreApplication::sendPostedEvents();

        top.compositions = 0;
        const QRect area(value.label->mapTo(&top, QPoint()), value.label->size());
        const QImage drawnBefore = top.grab(area).toImage();
        for (int refresh = 1; refresh <= kRefreshes; ++refresh) {
            value.label->setText(QStringLiteral("12,%1").arg(refresh * 100));
            QCoreApplication::sendPostedEvents();
        }
        QCOMPARE(top.compositions, 0);
        // The display shows the value as the window now draws it, the last one.
        QVERIFY(onscreen::shownAsDrawn(&top, area, 0.0));
        QVERIFY(top.grab(area).toImage() != drawnBefore);
    }
};

QTEST_MAIN(TestPlaneDetailRefresh)
#include "tst_planedetailrefresh.moc"
