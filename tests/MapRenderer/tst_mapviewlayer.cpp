// The GL map view attached to the real map widget: drawn into the map's own frame, and
// offered the taps first.

#include "MapViewFixture.h"

#include <Platform/Map/MapView.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

// The map view controller's geometry answers, taken from the map widget.
class MapWidgetGeometry : public TARNGLMapViewDataSource {
public:
    explicit MapWidgetGeometry(const sv::MapView& map)
        : m_map(map)
    {
    }
    double mapRotation() const override { return m_map.heading(); }
    float zoomLevel() const override { return float(m_map.zoomLevel()); }
    QPointF pointForGLMapViewWithCoordinate(const TARNGLMapView&, const sv::Coordinate2D& coordinate) const override
    {
        return m_map.pointForCoordinate(coordinate);
    }
    sv::MapRect visibleMapRect() const override { return m_map.visibleMapRect(); }
    sv::MapRect visibleMapRectWithMetersPadding(double meters) const override
    {
        const double pad = meters * sv::mapPointsPerMeterAtLatitude(m_map.centerCoordinate().latitude);
        return sv::mapRectInset(m_map.visibleMapRect(), -pad, -pad);
    }

private:
    const sv::MapView& m_map;
};

bool isMarkerFill(QColor c)
{
    return c.red() > 230 && c.green() > 160 && c.green() < 215 && c.blue() < 80;
}

} // namespace

class MapViewLayerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(sv::MapView::canCreate());
        sv::ApplicationPaths::setRootForTesting(m_root.path());
        TARNSettingsManager& settings = TARNSettingsManager::sharedInstance();
        settings.setMovePlanes(false);
        settings.setShowNightDayOverlay(false);
        settings.setShowPlaneLabels(false);
    }

    void markersAreDrawnInTheMapFrameAndTapsSelectThem()
    {
        sv::MapView map;
        map.resize(400, 300);
        map.setTapDelay(50);
        map.setCenterCoordinateAndZoom({ 0, 0 }, 7);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));

        MapWidgetGeometry geometry(map);
        RecordingDelegate delegate;
        TARNGLMapView layer(&delegate, &geometry);
        map.addGLLayer(&layer);
        PlaneFields fields;
        fields.latitude = 0.2;
        fields.longitude = 0.3;
        putMarkers({ makePlane(fields) });
        layer.setNeedsDataReload(true);
        map.setNeedsDisplay();

        const QPoint at = map.pointForCoordinate({ 0.2, 0.3 }).toPoint();
        QTRY_VERIFY(isMarkerFill(map.grabFramebuffer().pixelColor(at)));

        QSignalSpy mapTaps(&map, &sv::MapView::mapTapped);
        QTest::mouseClick(&map, Qt::LeftButton, {}, at);
        QTRY_COMPARE(delegate.selections.size(), size_t(1));
        QVERIFY(delegate.selections.front());
        QCOMPARE(mapTaps.count(), 0); // the layer claimed it

        QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_COMPARE(mapTaps.count(), 1);
        QCOMPARE(delegate.mapTaps, 1);

        map.removeGLLayer(&layer);
        TARNQuadTreeManager::sharedInstance().removeAllObjects();
    }

private:
    QTemporaryDir m_root;
};

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    MapViewLayerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mapviewlayer.moc"
