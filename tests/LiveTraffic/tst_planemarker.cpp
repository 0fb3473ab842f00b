// The aircraft marker: applying rows, dead reckoning, heading turns, playback easing, its
// image from the marker tables, its label and airline code; and the marker base's quad.

#include "LiveTrafficTestSupport.h"

#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNLiveTrafficContext.h>
#include <LiveTraffic/TARNLiveTrafficSettings.h>
#include <LiveTraffic/TARNRendererServices.h>

#include <Platform/Map/SphericalGeometry.h>

using namespace livetest;

namespace {

// The marker tables and atlas of a small renderer: enough for the markers to pick images.
class SmallAtlas : public TARNRendererServices {
public:
    QString markerLookupFull(const QString& type) const override
    {
        return type == QLatin1String("A388") ? QStringLiteral("A380") : QString();
    }
    QString markerLookupShort(const QString& prefix) const override
    {
        if (prefix == QLatin1String("B74"))
            return QStringLiteral("B747");
        if (prefix == QLatin1String("BAL"))
            return QStringLiteral("BALLOON");
        return {};
    }
    std::optional<TARNAtlasEntry> annotationAtlasEntry(const QString& name) const override
    {
        if (name == QLatin1String("B737"))
            return TARNAtlasEntry { QRectF(0.5, 0.25, 0.125, 0.0625), QSizeF(20, 24) };
        if (name == QLatin1String("B747_B"))
            return TARNAtlasEntry { QRectF(0, 0, 0.25, 0.25), QSizeF(30, 30) };
        return std::nullopt;
    }
    QImage fetchAirlineLogoImage(const QString&, const QString&) override { return {}; }
    std::shared_ptr<TARNAnnotation> selectedAnnotation() const override { return m_selected; }
    void setSelectedAnnotation(const std::shared_ptr<TARNAnnotation>& annotation) override { m_selected = annotation; }
    void selectAnnotation(const std::shared_ptr<TARNAnnotation>& annotation) override { m_selected = annotation; }

private:
    std::shared_ptr<TARNAnnotation> m_selected;
};

TARNPlaneRow row(const char* type, double heading, int64_t mtime, const char* callsign = "BAW123",
    const char* reg = "G-ABCD", const char* fltno = "BA123")
{
    TARNPlaneRow r = rowAt(51.5, -0.1, mtime);
    r.type = type;
    r.heading = heading;
    r.callsign = callsign ? std::string_view(callsign) : std::string_view();
    r.reg = reg ? std::string_view(reg) : std::string_view();
    r.fltno = fltno ? std::string_view(fltno) : std::string_view();
    return r;
}

} // namespace

class TestPlaneMarker : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void olderRowIsIgnoredAndEqualTimeApplied();
    void rowTextsReadBackAsSent_data();
    void rowTextsReadBackAsSent();
    void rotationChangeStaysWithinHalfTurn_data();
    void rotationChangeStaysWithinHalfTurn();
    void deadReckoningMovesFastHighAircraftOnly_data();
    void deadReckoningMovesFastHighAircraftOnly();
    void markerImageComesFromTheTables();
    void quadCornersTurnClockwiseWithHeading();
    void sameValuesRaiseNoFlags();
    void playbackEasingRunsFromOwnPointToTarget_data();
    void playbackEasingRunsFromOwnPointToTarget();
    void estimatedPositionIsTheOneTheMapShows_data();
    void estimatedPositionIsTheOneTheMapShows();
    void nextPlaybackTimestampNeedsThreeMarks();
    void airlineCodeFromCallsign_data();
    void airlineCodeFromCallsign();
    void labelTextFollowsTheSetting_data();
    void labelTextFollowsTheSetting();
    void airportReadsItsRowAndNeverTurns();

private:
    SmallAtlas m_atlas;
    // The markers' clocks and playback, this test's own.
    TARNLiveTrafficContext m_context;
};

void TestPlaneMarker::initTestCase()
{
    TARNRendererServices::install(&m_atlas);
}

void TestPlaneMarker::cleanupTestCase()
{
    TARNRendererServices::install(nullptr);
}

void TestPlaneMarker::olderRowIsIgnoredAndEqualTimeApplied()
{
    TARNPlane plane(m_context, QStringLiteral("ABC123"), "0", row("B738", 90, 2000));
    QVERIFY(plane.hasHadInitialDataUpdate());
    QCOMPARE(plane.rotationChange(), 0.0);
    plane.updateWithData(row("B738", 180, 1999, "OTHER"), "12", m_context);
    QCOMPARE(plane.rotation(), 90.0);
    QCOMPARE(plane.visFlagStr(), QStringLiteral("0"));
    QCOMPARE(plane.callsign(), QStringLiteral("BAW123"));
    plane.updateWithData(row("B738", 180, 2000, nullptr), "12", m_context);
    QCOMPARE(plane.rotation(), 180.0);
    QCOMPARE(plane.visFlagStr(), QStringLiteral("12"));
    QCOMPARE(plane.visFlag(), 12);
    QVERIFY(plane.isFAA());
    QVERIFY(plane.callsign().isNull());
    QCOMPARE(plane.zIndex(), 30000);
}

// The hex address and the row's texts share one block that moves to the heap when they do
// not fit: each reads back as sent (null apart from empty, any UTF-8), through every change.
void TestPlaneMarker::rowTextsReadBackAsSent_data()
{
    // Each text list: fltno, reg, callsign, squawk, route; "~" stands for null.
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    const QStringList usual { "BA117", "G-XLEA", "BAW117", "7421", "LHR-JFK" };
    const QString longRoute = QStringLiteral("LHR-JFK-LAX-HNL-SYD-AKL-SCL-GRU-LIS-LHR");
    QTest::newRow("in place, then one text changed")
        << "4CA1B2" << usual << QStringList { "BA117", "G-XLEA", "BAW118", "7421", "LHR-JFK" };
    QTest::newRow("null apart from empty")
        << "A1" << QStringList { "~", "", "~", "", "~" } << QStringList { "", "~", "", "~", "" };
    QTest::newRow("a long route moves the texts out, a short one back")
        << "40621D" << QStringList { "BA117", "G-XLEA", "BAW117", "7421", longRoute } << usual;
    QTest::newRow("short texts grow out of place")
        << "40621D" << usual << QStringList { "BA117", "G-XLEA", "BAW117", "7421", longRoute + longRoute };
    QTest::newRow("not ASCII, long address")
        << "~icao-3c6444-extra" << QStringList { "LH400", "D-AIMA", "DLH400", "1000", "FRA-Zürich" }
        << QStringList { "~", "~", "~", "~", "~" };
}

void TestPlaneMarker::rowTextsReadBackAsSent()
{
    QFETCH(QString, hex);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    auto applyAndCheck = [&](TARNPlane& plane, const QStringList& texts, int64_t mtime) {
        QByteArray utf8[5];
        std::string_view views[5];
        for (int i = 0; i < 5; ++i) {
            utf8[i] = texts[i].toUtf8();
            views[i] = texts[i] == QLatin1String("~") ? std::string_view()
                                                      : std::string_view(utf8[i].constData(), size_t(utf8[i].size()));
        }
        TARNPlaneRow r = rowAt(10, 20, mtime);
        r.fltno = views[0];
        r.reg = views[1];
        r.callsign = views[2];
        r.squawk = views[3];
        r.route = views[4];
        plane.updateWithData(r, "0", m_context);
        const QString read[5] = { plane.fltno(), plane.reg(), plane.callsign(), plane.squawk(), plane.route() };
        for (int i = 0; i < 5; ++i) {
            if (texts[i] == QLatin1String("~")) {
                QVERIFY2(read[i].isNull(), qPrintable(QString::number(i)));
            } else {
                QVERIFY2(!read[i].isNull(), qPrintable(QString::number(i)));
                QCOMPARE(read[i], texts[i]);
            }
        }
        TARNPlane::TextBuffer buffer;
        QCOMPARE(plane.routeView(buffer).toString(), read[4]);
        QCOMPARE(plane.callsignView(buffer).isNull(), read[2].isNull());
        QCOMPARE(plane.adshex(), hex);
        QCOMPARE(plane.uniqueID(), hex);
    };
    TARNPlane plane(m_context, hex, "0", rowAt(10, 20, 999));
    applyAndCheck(plane, first, 1000);
    applyAndCheck(plane, second, 1001);
    // A setter changes its own text only.
    const QString callsign = plane.callsign();
    plane.setReg(QStringLiteral("N12345"));
    QCOMPARE(plane.reg(), QStringLiteral("N12345"));
    QCOMPARE(plane.callsign(), callsign);
    QCOMPARE(plane.adshex(), hex);
}

void TestPlaneMarker::rotationChangeStaysWithinHalfTurn_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("change");
    QTest::newRow("350 to 10") << 350.0 << 10.0 << 20.0004;
    QTest::newRow("10 to 350") << 10.0 << 350.0 << -20.0004;
    QTest::newRow("0 to 180") << 0.0 << 180.0 << 179.9998;
    QTest::newRow("180 to 0") << 180.0 << 0.0 << -179.9998;
    QTest::newRow("0 to 181") << 0.0 << 181.0 << -179.0002;
}

void TestPlaneMarker::rotationChangeStaysWithinHalfTurn()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, change);
    TARNPlane plane(m_context, QStringLiteral("ABC123"), "0", row("B738", from, 1000));
    plane.updateWithData(row("B738", to, 1001), "0", m_context);
    QVERIFY2(std::abs(plane.rotationChange() - change) < 0.0001,
        qPrintable(QString::number(plane.rotationChange(), 'f', 6)));
    QCOMPARE(plane.previousRotation(), from);
}

void TestPlaneMarker::deadReckoningMovesFastHighAircraftOnly_data()
{
    QTest::addColumn<double>("altitude");
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<double>("metres");
    QTest::newRow("fast and high") << 35000.0 << 450.0 << 60.0 << 60.0 * 450.0 * 0.514444444;
    QTest::newRow("at the limits") << 1000.0 << 130.0 << 10.0 << 10.0 * 130.0 * 0.514444444;
    QTest::newRow("too low") << 999.0 << 450.0 << 60.0 << 0.0;
    QTest::newRow("too slow") << 35000.0 << 129.0 << 60.0 << 0.0;
    QTest::newRow("position ahead of the clock") << 35000.0 << 450.0 << -20.0 << 20.0 * 450.0 * 0.514444444;
}

void TestPlaneMarker::deadReckoningMovesFastHighAircraftOnly()
{
    QFETCH(double, altitude);
    QFETCH(double, speed);
    QFETCH(double, elapsed);
    QFETCH(double, metres);
    m_context.setCachedCurrentServerTS(100000.0 + elapsed);
    TARNLiveTrafficSettings::setMovePlanes(true);
    TARNPlaneRow r = row("B738", 90, 100000);
    r.altitude = altitude;
    r.speed = speed;
    TARNPlane plane(m_context, QStringLiteral("ABC123"), "0", r);
    const sv::Coordinate2D reported = plane.accuratePosition();
    QVERIFY(std::abs(sv::geometryDistance(reported, plane.position()) - metres) < 0.5);
    if (metres > 0) {
        // Along the heading (east), or backwards when the position time is ahead of the clock.
        QCOMPARE(plane.position().longitude > reported.longitude, elapsed > 0);
    }
    // The reckoning hands over the sine of the latitude it found: the same point to rounding.
    const sv::MapPoint projected = sv::mapPointForCoordinate(plane.position());
    QVERIFY(std::abs(plane.mapPoint().x - projected.x) < 1e-6 && std::abs(plane.mapPoint().y - projected.y) < 1e-6);

    TARNLiveTrafficSettings::setMovePlanes(false);
    plane.updatePosition(m_context);
    QVERIFY(plane.position() == reported);
    TARNLiveTrafficSettings::setMovePlanes(true);
}

void TestPlaneMarker::markerImageComesFromTheTables()
{
    TARNPlane airbus(m_context, QStringLiteral("000001"), "0", row("A388", 0, 1000));
    QCOMPARE(airbus.markerType(), QStringLiteral("A380"));
    TARNPlane jumbo(m_context, QStringLiteral("000002"), "0", row("B744", 0, 1000));
    QCOMPARE(jumbo.annotationName(), QStringLiteral("B747"));
    jumbo.didSelectAnnotation(m_context);
    QCOMPARE(jumbo.annotationName(), QStringLiteral("B747_B"));
    const GLTexCoords selected = jumbo.glTexCoords();
    QCOMPARE(jumbo.size(), QSizeF(30, 30));
    QCOMPARE(selected.bl.y, 0.25f);
    // A type too short for the tables keeps the earlier marker type; an unknown one as well.
    jumbo.updateWithData(row("B7", 0, 1001), "0", m_context);
    QCOMPARE(jumbo.markerType(), QStringLiteral("B747"));
    jumbo.updateWithData(row("ZZZZ", 0, 1002), "0", m_context);
    QCOMPARE(jumbo.markerType(), QStringLiteral("B747"));

    // Without a marker type: the default image, which stands in for any name the atlas lacks.
    TARNPlane unknown(m_context, QStringLiteral("000003"), "0", row("ZZZZ", 0, 1000));
    QVERIFY(unknown.markerType().isNull());
    QCOMPARE(unknown.annotationName(), QStringLiteral("B737"));
    const GLTexCoords coords = unknown.glTexCoords();
    QCOMPARE(unknown.size(), QSizeF(20, 24));
    QCOMPARE(coords.tl.x, 0.5f);
    QCOMPARE(coords.tl.y, 0.25f);
    QCOMPARE(coords.br.x, 0.625f);
    QCOMPARE(coords.br.y, 0.3125f);
    TARNLiveTrafficSettings::setHighlightMarkerMatch(true);
    unknown.didSelectAnnotation(m_context);
    QCOMPARE(unknown.annotationName(), QStringLiteral("UNCLASSIFIED"));
    TARNLiveTrafficSettings::setHighlightMarkerMatch(false);

    TARNPlane balloon(m_context, QStringLiteral("000004"), "0", row("BALL", 45, 1000));
    QVERIFY(balloon.clampRotation());

    // The seasonal marker keeps its image when selected, and has none without an atlas entry.
    TARNSantaPlane santa(m_context, QStringLiteral("S4NTA1"), "99", row("SLEIGH", 0, 1000));
    santa.didSelectAnnotation(m_context);
    QCOMPARE(santa.annotationName(), QStringLiteral("SANTA"));
    (void)santa.glTexCoords();
    QCOMPARE(santa.size(), QSizeF(0, 0));
    QCOMPARE(santa.className(), QStringLiteral("TARNSantaPlane"));
}

void TestPlaneMarker::quadCornersTurnClockwiseWithHeading()
{
    TARNPlane plane(m_context, QStringLiteral("000005"), "0", row("ZZZZ", 0, 1000));
    const QRectF viewport(0, 0, 400, 300);
    plane.setScreenPoint(QPointF(100, 100));
    GLQuad quad = plane.quadWithViewportRect(viewport);
    // Heading 0: the top corners lie towards the top of the screen (smaller y, top-down).
    QVERIFY(quad.tl.geometryVertex.y < quad.bl.geometryVertex.y);
    QCOMPARE(quad.bl.geometryVertex.x, 90.0f);
    QCOMPARE(quad.bl.geometryVertex.y, 300.0f - 88.0f);
    QVERIFY(!plane.shouldUpdateVertices() && !plane.shouldUpdateMatrix() && !plane.shouldUpdateTexCoords());

    plane.setRotation(90);
    quad = plane.quadWithViewportRect(viewport);
    // Heading 90: they lie towards the right.
    QVERIFY(quad.tl.geometryVertex.x > quad.bl.geometryVertex.x);
    QVERIFY(std::abs(quad.tl.geometryVertex.y - quad.bl.geometryVertex.y) < 0.001f);
    const QRectF box = plane.boundingBox();
    QVERIFY(std::abs(box.width() - 24) < 0.001 && std::abs(box.height() - 20) < 0.001);

    // A new viewport height alone keeps the old vertices until a flag is raised.
    const GLQuad before = plane.quadWithViewportRect(viewport);
    const GLQuad after = plane.quadWithViewportRect(QRectF(0, 0, 400, 600));
    QCOMPARE(after.tl.geometryVertex.y, before.tl.geometryVertex.y);

    plane.setClampRotation(true);
    plane.setShouldUpdateMatrix(true);
    quad = plane.quadWithViewportRect(viewport);
    QVERIFY(quad.tl.geometryVertex.y < quad.bl.geometryVertex.y);
}

void TestPlaneMarker::sameValuesRaiseNoFlags()
{
    TARNPlane plane(m_context, QStringLiteral("000006"), "0", row("ZZZZ", 30, 1000));
    plane.setScreenPoint(QPointF(5, 5));
    (void)plane.quadWithViewportRect(QRectF(0, 0, 100, 100));
    plane.setScreenPoint(QPointF(5, 5));
    plane.setRotation(30);
    plane.setSize(plane.size());
    QVERIFY(!plane.shouldUpdateVertices());
    QVERIFY(!plane.shouldUpdateMatrix());
    plane.setAnimatedRotation(plane.animatedRotation());
    QVERIFY(!plane.shouldUseAnimatedRotation());
    plane.setAnimatedRotation(12);
    QVERIFY(plane.shouldUseAnimatedRotation());
    QVERIFY(plane.shouldUpdateMatrix());
    // Reading the coordinate after writing it still answers the drawn position.
    plane.setCoordinate({ 1, 1 });
    QVERIFY(plane.coordinate() == plane.position());
}

void TestPlaneMarker::playbackEasingRunsFromOwnPointToTarget_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("fraction");
    QTest::newRow("at the start") << 1000.0 << 1000.0 << 1060.0 << 0.0;
    QTest::newRow("half way") << 1000.0 << 1030.0 << 1060.0 << 0.5;
    QTest::newRow("at the target") << 1000.0 << 1060.0 << 1060.0 << 1.0;
    QTest::newRow("clock before the interval") << 1000.0 << 900.0 << 1060.0 << 0.0;
    QTest::newRow("clock past the interval") << 1000.0 << 2000.0 << 1060.0 << 1.0;
    QTest::newRow("two snapshots of one instant") << 1000.0 << 1000.0 << 1000.0 << 1.0;
}

void TestPlaneMarker::playbackEasingRunsFromOwnPointToTarget()
{
    QFETCH(double, start);
    QFETCH(double, current);
    QFETCH(double, target);
    QFETCH(double, fraction);
    // Rows are applied in playback, where the marker keeps its reported position.
    m_context.setPlaybackActive(true);
    TARNPlane::PlaybackRepresentation playback;
    TARNPlane plane(playback, m_context, QStringLiteral("000007"), "0", row("B738", 0, 1000));
    TARNPlaneRow next = row("B738", 0, 1060);
    next.latitude = 52.5;
    next.longitude = 1.0;
    plane.updateWithFuturePlaybackData(&next, m_context);
    QVERIFY(plane.hasPlaybackTarget());
    // Heading towards the target (north-east).
    QVERIFY(plane.rotation() > 0 && plane.rotation() < 90);

    m_context.setPlaybackStartTS(start);
    m_context.setPlaybackCurrentTS(current);
    m_context.setPlaybackTargetTS(target);
    const sv::MapPoint own = sv::mapPointForCoordinate(plane.accuratePosition());
    const sv::MapPoint to = plane.playbackTargetMapPoint();
    const sv::MapPoint eased = plane.mapPoint();
    m_context.setPlaybackActive(false);
    QVERIFY(std::abs(eased.x - (to.x * fraction + own.x * (1 - fraction))) < 1e-6);
    QVERIFY(std::abs(eased.y - (to.y * fraction + own.y * (1 - fraction))) < 1e-6);
    // Out of playback the marker stands at its own point.
    QVERIFY(plane.mapPoint() == own);

    plane.updateWithFuturePlaybackData(nullptr, m_context);
    QVERIFY(!plane.hasPlaybackTarget());
}

// What the detail, the camera view and the cockpit read as the aircraft's place now. Live it is
// reckoned on from the report to the server's time; in a replay it is where the map eases the
// marker between two snapshots by the replay's clock, while the server's clock stands an hour on.
void TestPlaneMarker::estimatedPositionIsTheOneTheMapShows_data()
{
    QTest::addColumn<bool>("replay");
    QTest::addColumn<bool>("nextSnapshot");
    QTest::addColumn<double>("replayed"); // seconds into the 60 between the two snapshots
    QTest::newRow("live") << false << false << 0.0;
    QTest::newRow("replay a third of the way") << true << true << 20.0;
    QTest::newRow("replay at the next snapshot") << true << true << 60.0;
    QTest::newRow("replay of an aircraft missing from the next snapshot") << true << false << 30.0;
}

void TestPlaneMarker::estimatedPositionIsTheOneTheMapShows()
{
    QFETCH(bool, replay);
    QFETCH(bool, nextSnapshot);
    QFETCH(double, replayed);
    constexpr int64_t reported = 1700000000;
    m_context.setCachedCurrentServerTS(double(reported) + 3600);
    m_context.setPlaybackActive(replay);
    m_context.setPlaybackStartTS(double(reported));
    m_context.setPlaybackTargetTS(double(reported) + 60);
    m_context.setPlaybackCurrentTS(double(reported) + replayed);
    TARNPlaneRow r = row("B738", 90, reported);
    r.altitude = 35000;
    r.speed = 450;
    std::unique_ptr<TARNPlane> plane = replay
        ? std::make_unique<TARNPlane>(TARNPlane::PlaybackRepresentation(), m_context, QStringLiteral("000008"), "0", r)
        : std::make_unique<TARNPlane>(m_context, QStringLiteral("000008"), "0", r);
    TARNPlaneRow next = row("B738", 90, reported + 60);
    next.longitude = r.longitude + 0.12;
    plane->updateWithFuturePlaybackData(nextSnapshot ? &next : nullptr, m_context);

    const sv::Coordinate2D estimated = plane->estimatedCoordinateWithClamping(true, m_context);
    const sv::Coordinate2D drawn = sv::coordinateForMapPoint(plane->mapPoint());
    m_context.setPlaybackActive(false);
    if (!replay) {
        const double reckoned = 3600 * 450 * 0.514444444;
        QVERIFY(std::abs(sv::geometryDistance(plane->accuratePosition(), estimated) - reckoned) < 1);
        QVERIFY(estimated.longitude > plane->accuratePosition().longitude);
        return;
    }
    QVERIFY2(sv::geometryDistance(estimated, drawn) < 0.01,
        qPrintable(QStringLiteral("%1 m from where the map draws it").arg(sv::geometryDistance(estimated, drawn))));
    // Along its way from this snapshot to the next, as far as the replay has run.
    const double along = nextSnapshot ? replayed / 60 : 0;
    QVERIFY(std::abs(estimated.longitude - (r.longitude + 0.12 * along)) < 1e-6);
}

void TestPlaneMarker::nextPlaybackTimestampNeedsThreeMarks()
{
    TARNPlane plane(m_context, QStringLiteral("000008"), "0", row("B738", 0, 1000));
    QCOMPARE(plane.nextPlaybackTimestampAfterTimestamp(0), 0.0);
    auto path = [](std::initializer_list<int64_t> times) {
        auto elements = std::make_shared<TARNPathElements>();
        for (int64_t t : times)
            elements->push_back({ 51, 0, 30000, 400, t });
        return elements;
    };
    // Walked from the last element to the first: 900, 1200, 1500.
    plane.setPlaybackFlightPathJSON(path({ 1500, 1200, 1000, 900 }));
    QCOMPARE(plane.nextPlaybackTimestampAfterTimestamp(600), 900.0);
    QCOMPARE(plane.nextPlaybackTimestampAfterTimestamp(900), 0.0);
    plane.setPlaybackFlightPathJSON(path({ 1500, 900 }));
    QCOMPARE(plane.nextPlaybackTimestampAfterTimestamp(600), 0.0);
}

void TestPlaneMarker::airlineCodeFromCallsign_data()
{
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("code"); // null: nothing cached; empty: no airline
    QTest::newRow("BAW123") << "BAW123"
                            << "G-EUPT"
                            << "A320"
                            << "0"
                            << "BAW";
    QTest::newRow("EZY45AB") << "EZY45AB"
                             << "G-EZAA"
                             << "A320"
                             << "0"
                             << "EZY";
    QTest::newRow("two letters padded") << "AB"
                                        << "X"
                                        << "A320"
                                        << "0"
                                        << "AB";
    QTest::newRow("one letter") << "A"
                                << "X"
                                << "A320"
                                << "0"
                                << "00";
    QTest::newRow("digits only") << "123"
                                 << "X"
                                 << "A320"
                                 << "0"
                                 << "12";
    QTest::newRow("four letters") << "ABCD1"
                                  << "X"
                                  << "A320"
                                  << "0"
                                  << "ABC";
    QTest::newRow("lower case") << "baw123"
                                << "X"
                                << "A320"
                                << "0"
                                << "baw";
    QTest::newRow("callsign is registration") << "N123AB"
                                              << "N123AB"
                                              << "C172"
                                              << "0"
                                              << "";
    QTest::newRow("registration without dash") << "GABCD"
                                               << "G-ABCD"
                                               << "C172"
                                               << "0"
                                               << "";
    QTest::newRow("glider") << "XYZ1"
                            << "D-1234"
                            << "GLID"
                            << "0"
                            << "";
    QTest::newRow("AM with VH registration") << "AMX1"
                                             << "VH-ABC"
                                             << "A320"
                                             << "0"
                                             << "";
    QTest::newRow("AM with other registration") << "AMX1"
                                                << "XA-ABC"
                                                << "A320"
                                                << "0"
                                                << "AMX";
    QTest::newRow("FAA LN") << "LN123"
                            << "N1"
                            << "C172"
                            << "12"
                            << "";
    QTest::newRow("LN without FAA") << "LN123"
                                    << "N1"
                                    << "C172"
                                    << "0"
                                    << "LN";
    QTest::newRow("z.NO") << "z.NO123"
                          << "X"
                          << "A320"
                          << "0" << QString();
    QTest::newRow("missing callsign and registration") << QString() << QString() << "A320"
                                                       << "0"
                                                       << "";
    QTest::newRow("missing callsign") << QString() << "G-ABCD"
                                      << "A320"
                                      << "0"
                                      << "00";
}

void TestPlaneMarker::airlineCodeFromCallsign()
{
    QFETCH(QString, callsign);
    QFETCH(QString, reg);
    QFETCH(QString, type);
    QFETCH(QString, flag);
    QFETCH(QString, code);
    const QByteArray cs = callsign.toUtf8(), rg = reg.toUtf8(), ty = type.toUtf8(), fl = flag.toUtf8();
    TARNPlaneRow r = row(ty.constData(), 0, 1000, callsign.isNull() ? nullptr : cs.constData(),
        reg.isNull() ? nullptr : rg.constData(), nullptr);
    TARNPlane plane(m_context, QStringLiteral("000009"), std::string_view(fl.constData(), size_t(fl.size())), r);
    const QString first = plane.airlineICAO();
    QCOMPARE(first.isNull(), code.isNull());
    QCOMPARE(first, code);
    QCOMPARE(plane.airlineICAO(), code);
}

void TestPlaneMarker::labelTextFollowsTheSetting_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("fltno");
    QTest::addColumn<QString>("label");
    QTest::newRow("registration") << 0 << "BA123"
                                  << "G-ABCD";
    QTest::newRow("flight number") << 1 << "BA123"
                                   << "BA123";
    QTest::newRow("empty flight number shows the callsign") << 1 << ""
                                                            << "BAW123";
    QTest::newRow("callsign") << 2 << "BA123"
                              << "BAW123";
    QTest::newRow("beyond the choices") << 4 << "BA123"
                                        << "N/A";
}

void TestPlaneMarker::labelTextFollowsTheSetting()
{
    QFETCH(int, setting);
    QFETCH(QString, fltno);
    QFETCH(QString, label);
    TARNLiveTrafficSettings::setPlaneLabelContent(setting);
    const QByteArray flight = fltno.toUtf8();
    TARNPlane plane(
        m_context, QStringLiteral("00000A"), "0", row("B738", 0, 1000, "BAW123", "G-ABCD", flight.constData()));
    QCOMPARE(plane.labelTextContent(), label);
    QVERIFY(!plane.shouldUpdateLabelContent());
    const TARNLabelContent content = plane.labelContent();
    QCOMPARE(std::get<QString>(content), label);
    TARNLiveTrafficSettings::setPlaneLabelContent(3);
    // A logo that has not come yet is no label.
    QVERIFY(std::holds_alternative<std::monostate>(plane.labelContent()));

    // A callsign change forgets the airline code; the same callsign keeps it.
    QCOMPARE(plane.airlineICAO(), QStringLiteral("BAW"));
    plane.setAirlineICAO(QStringLiteral("XXX"));
    plane.setCallsign(QStringLiteral("BAW123"));
    QCOMPARE(plane.airlineICAO(), QStringLiteral("XXX"));
    plane.setCallsign(QStringLiteral("EZY1"));
    QCOMPARE(plane.airlineICAO(), QStringLiteral("EZY"));
}

void TestPlaneMarker::airportReadsItsRowAndNeverTurns()
{
    TARNAirport airport(
        QVariantList { QStringLiteral("Heathrow"), QStringLiteral("London"), QStringLiteral("United Kingdom"),
            QStringLiteral("LHR"), QStringLiteral("EGLL"), 51.4775, -0.461389, true, 0, true });
    QCOMPARE(airport.uniqueID(), QStringLiteral("EGLL"));
    QCOMPARE(airport.title(), QStringLiteral("Heathrow"));
    QCOMPARE(airport.subtitle(), QStringLiteral("London, United Kingdom"));
    QCOMPARE(airport.annotationName(), QStringLiteral("AIRPORT_LARGE"));
    QVERIFY(airport.clampRotation());
    QCOMPARE(airport.zIndex(), -99999);
    QVERIFY(airport.mapPoint() == sv::mapPointForCoordinate({ 51.4775, -0.461389 }));
    airport.didSelectAnnotation(m_context);
    QCOMPARE(airport.annotationName(), QStringLiteral("AIRPORT_LARGE"));

    TARNAirport nameless(QVariantList { QVariant::fromValue(nullptr), QStringLiteral("X"), QStringLiteral("Y"),
        QVariant(), QStringLiteral("ZZZZ"), 1, 2, false, 0, false });
    QVERIFY(nameless.title().isNull());
    QVERIFY(nameless.iata().isNull());
    QCOMPARE(nameless.annotationName(), QStringLiteral("AIRPORT_SMALL"));
    (void)nameless.glTexCoords();
    QCOMPARE(nameless.size(), QSizeF(0, 0));
}

QTEST_GUILESS_MAIN(TestPlaneMarker)
#include "tst_planemarker.moc"
