#include <QSignalSpy>
#include <QTest>

#include <Platform/Map/MapShapes.h>

using namespace sv;

class tst_MapShapes : public QObject {
    Q_OBJECT

private slots:
    void geodesicLineBowsTowardThePole();
    void linesTakeTheShortWayAcross180thMeridian();
    void polygonBoundsHoldEveryPoint();
};

void tst_MapShapes::geodesicLineBowsTowardThePole()
{
    const QList<Coordinate2D> ends { { 51.47, -0.46 }, { 40.64, -73.78 } };
    const MapPolyline straight(ends, false);
    const MapPolyline geodesic(ends, true);
    QCOMPARE(straight.pathPoints().size(), std::size_t(2));
    QVERIFY(geodesic.pathPoints().size() > 50);
    // Halfway along, the great circle lies well north of both ends (smaller y).
    const MapPoint middle = geodesic.pathPoints()[geodesic.pathPoints().size() / 2];
    QVERIFY(middle.y < mapPointForCoordinate(ends[0]).y);
    QCOMPARE(geodesic.pathPoints().front(), mapPointForCoordinate(ends[0]));
    QCOMPARE(geodesic.pathPoints().back(), mapPointForCoordinate(ends[1]));
}

void tst_MapShapes::linesTakeTheShortWayAcross180thMeridian()
{
    const MapPolyline line({ { -17, 178 }, { -18, -179 } }, true);
    const auto& path = line.pathPoints();
    for (std::size_t i = 1; i < path.size(); ++i)
        QVERIFY(path[i].x > path[i - 1].x); // steadily east, no jump back across the world
    QVERIFY(path.back().x > kMapWorldWidth);
    QVERIFY(line.boundingMapRect().width() < kMapWorldWidth / 100);
}

void tst_MapShapes::polygonBoundsHoldEveryPoint()
{
    auto polygon = MapPolygon::fromCoordinates({ { 10, 170 }, { 20, -175 }, { 0, -170 } });
    const MapRect bounds = polygon->boundingMapRect();
    QVERIFY(mapRectSpans180thMeridian(bounds));
    for (const MapPoint& p : polygon->points())
        QVERIFY(p.x >= bounds.minX() && p.x <= bounds.maxX() && p.y >= bounds.minY() && p.y <= bounds.maxY());
    QSignalSpy changed(polygon.get(), &MapShape::changed);
    polygon->setFillColor(Qt::gray);
    polygon->setLineWidth(3);
    QCOMPARE(changed.count(), 2);
}

QTEST_GUILESS_MAIN(tst_MapShapes)
#include "tst_mapshapes.moc"
