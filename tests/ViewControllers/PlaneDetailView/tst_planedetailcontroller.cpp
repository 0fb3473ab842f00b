#include "PlaneDetailTestSupport.h"
#include "Platform/Http/TestServer.h"
#include "WaitFor.h"

#include <DataManagers/TARNFlightDataManager.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <Networking/NetworkManager.h>
#include <Platform/Device/LoopingSound.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/MediaTime.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/SphericalGeometry.h>
#include <Platform/UI/ActivityIndicatorView.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/AttributedString.h>
#include <Platform/UI/CollectionView.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/LiveLabel.h>
#include <Platform/UI/PageControl.h>
#include <Platform/UI/Window.h>
#include <TARNUI/ProgressView.h>
#include <TARNUI/TARNLabel.h>
#include <TARNUI/UIImageViewAligned.h>
#include <ViewControllers/DetailPaneView/DetailNavigationController.h>
#include <ViewControllers/DetailPaneView/FadingView.h>
#include <ViewControllers/ImageGalleryView/ImageGalleryViewController.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailColumnCells.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailExpandedOverviewCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailExpansionCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailFlightCells.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailGraphCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailGraphDataCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailHeaderCell.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using namespace planedetailtest;

namespace {

std::shared_ptr<TARNPlane> makePlane(const QString& hex, const char* registration, const char* visFlag = "0",
    const char* flight = "EI123", const char* callsign = "EIN123")
{
    TARNPlaneRow row;
    row.type = "A320";
    row.reg = registration;
    row.callsign = callsign;
    row.squawk = "4521";
    row.fltno = flight;
    row.latitude = 51;
    row.longitude = 0.7;
    row.altitude = 35000;
    row.heading = 90;
    row.speed = 420;
    row.mtime = int64_t(sv::currentUnixTime());
    return std::make_shared<TARNPlane>(TARNPlaneDataManager::sharedInstance().context(), hex, visFlag, row);
}

constexpr int64_t kReplayed = 1700000000;

// The replayed aircraft's row in the snapshot of `reported`: at longitude 0.3, heading east.
TARNPlaneRow replayedRow(int64_t reported)
{
    TARNPlaneRow row;
    row.type = "A320";
    row.reg = "EI-ABC";
    row.callsign = "EIN123";
    row.fltno = "EI123";
    row.latitude = 51;
    row.longitude = 0.3;
    row.squawk = "4521";
    row.altitude = 35000;
    row.heading = 90;
    row.speed = 420;
    row.mtime = reported;
    return row;
}

// A replayed aircraft at `row` in one snapshot and at `next` in the next.
std::shared_ptr<TARNPlane> makeReplayedPlane(const TARNPlaneRow& row, const TARNPlaneRow& next)
{
    TARNLiveTrafficContext& shown = TARNPlaneDataManager::sharedInstance().context();
    auto plane
        = std::make_shared<TARNPlane>(TARNPlane::PlaybackRepresentation(), shown, QStringLiteral("4CA1F2"), "0", row);
    plane->updateWithFuturePlaybackData(&next, shown);
    return plane;
}

// The next snapshot's row of the aircraft of `row`: a minute later, at longitude 0.5.
TARNPlaneRow nextRow(const TARNPlaneRow& row)
{
    TARNPlaneRow next = row;
    next.longitude = 0.5;
    next.mtime = row.mtime + 60;
    return next;
}

// A replayed aircraft on its way east from AAA to BBB: at longitude 0.3 and 35,000 ft in the
// snapshot of `reported`, at 0.5 and `nextAltitude` in the next, a minute later.
std::shared_ptr<TARNPlane> makeReplayedPlane(int64_t reported, double nextAltitude = 35000)
{
    const TARNPlaneRow row = replayedRow(reported);
    TARNPlaneRow next = nextRow(row);
    next.altitude = nextAltitude;
    return makeReplayedPlane(row, next);
}

// The detail as the service answers it for a flight replayed from the day before: of its own
// clock, when the flight has landed and taxies in.
const QByteArray kServiceClockPayload = R"({"aircraftData":{"aircraftFullType":"Airbus A320"},
    "statusData":{"departureApt":"AAA","arrivalApt":"BBB","depSchdUTC":1699999700,"depActUTC":1699999700,
        "arrSchdUTC":1700003000,"arrEstUTC":1700003300,"arrActUTC":1700003300},
    "dynamic":{"trueAirSpeed":"34","indicatedAirSpeed":"34","mach":"0.051","vertRate":"0",
        "selectedAltitude":"36000","rollAngle":"0.0","magneticHeading":"196","targetHeading":"200",
        "trackAngle":"200","windSpeed":"12","windDirection":"240","outsideAirTemperature":"15",
        "barometer":"1011.4"}})";

// The first cell of the detail list's `section` as a `Cell`, once it is laid out; else null.
template <typename Cell> Cell* firstCellOf(PlaneDetailViewController& detail, int section)
{
    return dynamic_cast<Cell*>(detail.detailCollectionView()->cellForItemAtIndexPath(sv::IndexPath(section, 0)));
}

// The number of a distance as the overview writes it ("1,263.4 miles").
double milesIn(const sv::LiveLabel& label)
{
    QString number = label.text();
    number.remove(QLatin1Char(','));
    return QLocale::c().toDouble(number.section(QLatin1Char(' '), 0, 0));
}

const QByteArray kPayload = R"({"aircraftData":{"aircraftFullType":"Airbus A320","airlineICAO":"EIN"},
    "statusData":{"departureApt":"AAA","arrivalApt":"BBB"},
    "dynamic":{"vertRate":"0","trueAirSpeed":"450"}})";

// A private aircraft's detail: flight data without a timetable, no airline.
const QByteArray kPrivatePayload = R"({"aircraftData":{"aircraftFullType":"Cessna 172"},
    "statusData":{"departureApt":"AAA","arrivalApt":"BBB"},
    "flightData":{"routing":["AAA","BBB"]},
    "dynamic":{"vertRate":"0","trueAirSpeed":"110"}})";

QByteArray picture(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray logoPicture()
{
    return picture(QSize(60, 20), Qt::darkBlue);
}

// A flight-status host on 127.0.0.1: airline logos are answered with a picture, at once or,
// while logos are held, only when the test lets them go, as a slow server's; every other
// picture is not found.
class PictureHost {
public:
    PictureHost()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    [[nodiscard]] QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }
    void holdLogos(bool hold) { m_holding = hold; }
    [[nodiscard]] int heldLogos() const { return int(m_held.size()); }

    // Answers the logo requests held so far.
    void releaseLogos()
    {
        for (const QPointer<QTcpSocket>& socket : std::exchange(m_held, {}))
            if (socket)
                answer(socket, logoPicture());
    }

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const bool logo = request.split(' ').value(1).contains("getLogo");
        if (logo && m_holding)
            m_held.emplace_back(socket);
        else
            answer(socket, logo ? logoPicture() : QByteArray());
    }

    static void answer(QTcpSocket* socket, const QByteArray& picture)
    {
        const QByteArray status = picture.isEmpty() ? "404 Not Found" : "200 OK";
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: "
            + QByteArray::number(picture.size()) + "\r\nConnection: close\r\n\r\n" + picture);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_requests;
    std::vector<QPointer<QTcpSocket>> m_held;
    bool m_holding = false;
};

void setFlightPath(TARNPlane& plane, int points)
{
    auto path = std::make_unique<FlightPath>();
    for (int i = 0; i < points; ++i) {
        FlightPathPoint point;
        point.timestamp = 1700000000.0 + 60 * i;
        point.altitude = 1000.0 * i;
        point.speed = 200.0 + i;
        path->points.push_back(point);
    }
    plane.setFlightPath(std::move(path), TARNPlaneDataManager::sharedInstance().context());
}

} // namespace

// The aircraft detail screen over a real server: what it shows once the reply is in, the
// expansion rows and the graph row, a failed fetch, another aircraft, help sheets and timers.
class TestPlaneDetailController : public QObject {
    Q_OBJECT

    Environment m_environment;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<sv::Window> m_window;
    QPointer<PlaneDetailViewController> m_detail;

    PlaneDetailViewController* show(const std::shared_ptr<TARNPlane>& plane)
    {
        m_window = std::make_unique<sv::Window>();
        m_window->resize(390, 844);
        m_detail = new PlaneDetailViewController(plane, true);
        m_window->setRootViewController(new DetailNavigationController(m_detail));
        m_window->makeKeyAndVisible();
        return m_detail;
    }

    // The replay of a minute from kReplayed, `secondsIn` seconds into it, shown a day after it;
    // the server's clock comes back when the guard goes.
    [[nodiscard]] static auto replayADayLate(double secondsIn)
    {
        TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
        auto restore = qScopeGuard(
            [&planes, serverTS = planes.cachedCurrentServerTS()] { planes.setCachedCurrentServerTS(serverTS); });
        planes.setCachedCurrentServerTS(double(kReplayed) + 86400);
        planes.setPlaybackActive(true);
        planes.setPlaybackStartTS(double(kReplayed));
        planes.setPlaybackTargetTS(double(kReplayed) + 60);
        planes.setPlaybackCurrentTS(double(kReplayed) + secondsIn);
        return restore;
    }

    // The values of an extended live row as the list shows it ("Unknown" for a value not
    // known), scrolled into view; empty while the row is not there.
    QString extendedRow(int item)
    {
        const std::optional<int> section = m_detail->indexOfSection(DetailSections::liveExtended);
        if (!section)
            return {};
        sv::CollectionView* list = m_detail->detailCollectionView();
        list->scrollToItemAtIndexPathAtScrollPosition(
            sv::IndexPath(*section, item), sv::CollectionView::ScrollPosition::CenteredVertically, false);
        QCoreApplication::processEvents();
        auto* cell
            = dynamic_cast<PlaneDetailThreeColumnCell*>(list->cellForItemAtIndexPath(sv::IndexPath(*section, item)));
        if (!cell)
            return {};
        QStringList values;
        for (int column = 1; column <= 3; ++column)
            values << cell->columnValue(column)->text();
        return values.join(QStringLiteral(" | "));
    }

    static QString title(const PlaneDetailViewController& detail)
    {
        return detail.titleLabel()->attributedText().string();
    }

    // Scrolls the list down to its last row; answers whether the header row, which writes the
    // title as it is drawn, has gone out of view.
    [[nodiscard]] static bool headerRowScrolledAway(sv::CollectionView& list)
    {
        const int last = list.numberOfSections() - 1;
        list.scrollToItemAtIndexPathAtScrollPosition(sv::IndexPath(last, list.numberOfItemsInSection(last) - 1),
            sv::CollectionView::ScrollPosition::Bottom, false);
        return QTest::qWaitFor([&] { return !list.cellForItemAtIndexPath(sv::IndexPath(0, 0)); });
    }

    // Clicks the middle of an item that is on screen.
    void clickItem(int section, int item)
    {
        sv::CollectionView* list = m_detail->detailCollectionView();
        list->scrollToItemAtIndexPathAtScrollPosition(
            sv::IndexPath(section, item), sv::CollectionView::ScrollPosition::CenteredVertically, false);
        QCoreApplication::processEvents();
        sv::CollectionViewCell* cell = list->cellForItemAtIndexPath(sv::IndexPath(section, item));
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() / 2));
    }

private slots:
    void init()
    {
        m_server = std::make_unique<TestServer>();
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + "/"));
        m_server->on("/api.php", TestReply { 200, envelope(kPayload) });
        for (const char* key :
            { PlaneDetailSectionTable::kShowExtendedLiveDataKey, PlaneDetailSectionTable::kShowExtendedAircraftDataKey,
                PlaneDetailSectionTable::kShowExtendedFlightDataKey })
            sv::UserDefaults::standard().setBool(false, QString::fromLatin1(key));
    }

    void cleanup()
    {
        m_window.reset();
        m_server.reset();
        TARNPlaneDataManager::sharedInstance().setPlaybackActive(false);
    }

    void replyFillsTitleHeaderAndSections()
    {
        PlaneDetailViewController* detail = show(makePlane("4CA1F2", "EI-ABC"));
        QVERIFY(detail->loading());
        QVERIFY(detail->detailCollectionView()->isHidden());
        QTRY_VERIFY(!detail->loading());
        QVERIFY(!detail->detailCollectionView()->isHidden());
        QCOMPARE(title(*detail), QStringLiteral("Reg EI-ABC   Flight No. EI123"));
        QCOMPARE(detail->detailCollectionView()->numberOfSections(), 5);
        QTRY_VERIFY(detail->detailCollectionView()->cellForItemAtIndexPath(sv::IndexPath(0, 0)));
        auto* header = dynamic_cast<PlaneDetailHeaderCell*>(
            detail->detailCollectionView()->cellForItemAtIndexPath(sv::IndexPath(0, 0)));
        QVERIFY(header);
        QCOMPARE(header->departureAirportCode()->text(), QStringLiteral("AAA"));
        QCOMPARE(header->arrivalAirportCode()->text(), QStringLiteral("BBB"));
        QVERIFY2(header->statusLabel()->text().endsWith(QStringLiteral(" · Airbus A320")),
            qPrintable(header->statusLabel()->text()));
    }

    // A replayed flight's times are counted from the replayed moment: taken off five minutes
    // before it and landing fifty minutes after, whatever the device's clock says.
    void replayCountsTheFlightsTimesFromTheReplayedMoment()
    {
        m_server->on("/api.php", TestReply { 200, envelope(R"({"aircraftData":{"aircraftFullType":"Airbus A320"},
                "statusData":{"departureApt":"AAA","arrivalApt":"BBB","depSchdUTC":1699999700,
                    "depActUTC":1699999700,"arrSchdUTC":1700003000,"arrEstUTC":1700003000}})") });
        TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
        planes.setPlaybackActive(true);
        planes.setPlaybackCurrentTS(1700000000);
        PlaneDetailViewController* detail = show(makePlane("4CA1F2", "EI-ABC"));
        QTRY_VERIFY(!detail->loading());
        PlaneDetailHeaderCell* header = nullptr;
        PlaneDetailExpandedOverviewCell* overview = nullptr;
        QTRY_VERIFY((header = firstCellOf<PlaneDetailHeaderCell>(*detail, 0)));
        QTRY_VERIFY((overview = firstCellOf<PlaneDetailExpandedOverviewCell>(*detail, 1)));
        QTRY_COMPARE(header->depTime()->attributedText().string(), QStringLiteral("00:05 AGO"));
        QCOMPARE(header->arrTime()->attributedText().string(), QStringLiteral("IN 00:50"));
        QCOMPARE(overview->departureTime()->attributedText().string(), QStringLiteral("00:05 AGO"));
        QCOMPARE(overview->arrivalTime()->attributedText().string(), QStringLiteral("IN 00:50"));
        // The replay's clock moves on, and the times with it at the next refresh.
        planes.setPlaybackCurrentTS(1700000000 + 20 * 60);
        QTRY_COMPARE(header->depTime()->attributedText().string(), QStringLiteral("00:25 AGO"));
        QTRY_COMPARE(overview->arrivalTime()->attributedText().string(), QStringLiteral("IN 00:30"));
    }

    // The service knows a flight replayed from the day before as landed; at the replayed moment
    // it is still on its way: its arrival is the expected one, until the replay passes it.
    void replayedFlightLandsOnlyAsTheReplayPassesItsLanding()
    {
        m_server->on("/api.php", TestReply { 200, envelope(kServiceClockPayload) });
        TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
        const auto restoreServerTime = replayADayLate(30);
        PlaneDetailViewController* detail = show(makeReplayedPlane(kReplayed));
        QTRY_VERIFY(!detail->loading());
        PlaneDetailExpandedOverviewCell* overview = nullptr;
        QTRY_VERIFY((overview = firstCellOf<PlaneDetailExpandedOverviewCell>(*detail, 1)));
        QTRY_COMPARE(overview->arrivalActualLabel()->text(), QStringLiteral("ESTIMATED"));
        QCOMPARE(overview->departureActualLabel()->text(), QStringLiteral("ACTUAL"));
        // The landing, 3,300 s after the replayed minute began, as the replay passes it.
        planes.setPlaybackCurrentTS(double(kReplayed) + 3301);
        QTRY_COMPARE(overview->arrivalActualLabel()->text(), QStringLiteral("ACTUAL"));
    }

    // A flight replayed a day later: what the pane says the aircraft has flown and has still to
    // fly is measured from where the replay has it (where the map draws it), adds up to its
    // route, and both bars show the same share of it; all move on with the replay's clock.
    void replayedAircraftsDistancesAddUpToItsRouteAndBothBarsAgree()
    {
        TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
        const auto restoreServerTime = replayADayLate(30);
        PlaneDetailViewController* detail = show(makeReplayedPlane(kReplayed));
        QTRY_VERIFY(!detail->loading());
        PlaneDetailHeaderCell* header = nullptr;
        PlaneDetailExpandedOverviewCell* overview = nullptr;
        QTRY_VERIFY((header = firstCellOf<PlaneDetailHeaderCell>(*detail, 0)));
        QTRY_VERIFY((overview = firstCellOf<PlaneDetailExpandedOverviewCell>(*detail, 1)));
        const sv::Coordinate2D departure { 51.0, 0.0 };
        const sv::Coordinate2D arrival { 51.0, 1.4285 };
        const double route = sv::geometryDistance(departure, arrival) / 1609.344;
        for (const double longitude : { 0.4, 0.45 }) {
            if (longitude != 0.4)
                planes.setPlaybackCurrentTS(double(kReplayed) + 45);
            const double flown = sv::geometryDistance(departure, { 51.0, longitude }) / 1609.344;
            QTRY_VERIFY2(std::abs(milesIn(*overview->distanceTravelled()) - flown) < 0.1,
                qPrintable(overview->distanceTravelled()->text()));
            const double toGo = milesIn(*overview->distanceRemaining());
            QVERIFY2(std::abs(flown + toGo - route) < 0.2, qPrintable(overview->distanceRemaining()->text()));
            QVERIFY(std::abs(overview->progressView()->progressValue() - flown / route) < 0.001);
            QTRY_COMPARE(header->progressView()->progressValue(), overview->progressView()->progressValue());
        }
    }

    // A replayed aircraft climbing by 1,200 ft to its next snapshot a minute on, half a minute
    // past its snapshot: its altitude is carried on by the replay's half minute, as the map moves
    // it, whatever vertical rate the service's own clock gives.
    void replayedAircraftsAltitudeIsCarriedOnByTheReplaysClock()
    {
        m_server->on("/api.php", TestReply { 200, envelope(kServiceClockPayload) });
        const auto restoreServerTime = replayADayLate(30);
        PlaneDetailViewController* detail = show(makeReplayedPlane(kReplayed, 36200));
        QTRY_VERIFY(!detail->loading());
        PlaneDetailHeaderCell* header = nullptr;
        QTRY_VERIFY((header = firstCellOf<PlaneDetailHeaderCell>(*detail, 0)));
        const TARNFlightDataManager& units = TARNFlightDataManager::sharedInstance();
        QTRY_VERIFY2(header->statusLabel()->text().startsWith(units.formattedAltitudeWithFeet(35000 + 600)),
            qPrintable(header->statusLabel()->text()));
    }

    // The extended live rows of a flight replayed from the day before, whose detail the service
    // answers of its own clock (taxiing in): only what the replay gives shows (the vertical rate
    // and the track between its snapshots, squawk and source); the service's values of another
    // moment are not known. The same aircraft live again shows the service's values.
    void replayedAircraftsExtendedRowsShowOnlyWhatTheReplayGives_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("replayed");
        QTest::addColumn<QString>("live");
        QTest::newRow("speeds and mach") << 0 << "Unknown | Unknown | Unknown"
                                         << "34kts | 34kts | 0.051";
        QTest::newRow("vertical values") << 1 << "1,200ft/min | Unknown | Unknown"
                                         << "0ft/min | 36,000ft | 0.0";
        QTest::newRow("headings") << 2 << "Unknown | Unknown | 90"
                                  << "196 | 200 | 200";
        QTest::newRow("wind and temperature")
            << 3 << "Unknown | Unknown | Unknown" << QString::fromUtf8("12kts | 240 | 15°C");
        QTest::newRow("pressure, squawk and source") << 4 << "Unknown | 4521 | ADS-B"
                                                     << "1011.4 hPa | 4521 | ADS-B";
    }

    void replayedAircraftsExtendedRowsShowOnlyWhatTheReplayGives()
    {
        QFETCH(int, item);
        QFETCH(QString, replayed);
        QFETCH(QString, live);
        m_server->on("/api.php", TestReply { 200, envelope(kServiceClockPayload) });
        sv::UserDefaults::standard().setBool(
            true, QString::fromLatin1(PlaneDetailSectionTable::kShowExtendedLiveDataKey));
        {
            const auto restoreServerTime = replayADayLate(30);
            PlaneDetailViewController* detail = show(makeReplayedPlane(kReplayed, 36200));
            QTRY_VERIFY(!detail->loading());
            QTRY_COMPARE(extendedRow(item), replayed);
        }
        // The replay has ended; the pane shows the live aircraft.
        TARNPlaneDataManager::sharedInstance().setPlaybackActive(false);
        QSignalSpy loaded(m_detail, &PlaneDetailViewController::detailDidLoad);
        m_detail->setPlane(makePlane("4CA1F2", "EI-ABC"));
        QTRY_COMPARE(loaded.count(), 1);
        QTRY_COMPARE(extendedRow(item), live);
    }

    // No reply tells the pane that the replay has moved on to the next snapshot: the extended
    // rows follow the aircraft's snapshots on their own, and level off with it.
    void replayedAircraftsExtendedRowsFollowItsSnapshots()
    {
        m_server->on("/api.php", TestReply { 200, envelope(kServiceClockPayload) });
        sv::UserDefaults::standard().setBool(
            true, QString::fromLatin1(PlaneDetailSectionTable::kShowExtendedLiveDataKey));
        TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
        const auto restoreServerTime = replayADayLate(30);
        const std::shared_ptr<TARNPlane> plane = makeReplayedPlane(kReplayed, 36200);
        PlaneDetailViewController* detail = show(plane);
        QTRY_VERIFY(!detail->loading());
        QTRY_COMPARE(extendedRow(1), QStringLiteral("1,200ft/min | Unknown | Unknown"));

        // The next snapshot: level at 36,200 ft and on to the north-east.
        TARNPlaneRow reached = replayedRow(kReplayed + 60);
        reached.longitude = 0.5;
        reached.altitude = 36200;
        TARNPlaneRow next = reached;
        next.latitude = 51.2;
        next.longitude = 0.8;
        next.mtime = kReplayed + 120;
        plane->updateWithData(reached, "0", planes.context());
        plane->updateWithFuturePlaybackData(&next, planes.context());
        planes.setPlaybackStartTS(double(kReplayed) + 60);
        planes.setPlaybackTargetTS(double(kReplayed) + 120);
        planes.setPlaybackCurrentTS(double(kReplayed) + 70);
        const QString track = QString::number(std::lround(sv::geometryHeading({ 51.0, 0.5 }, { 51.2, 0.8 })));
        QTRY_COMPARE(extendedRow(1), QStringLiteral("0ft/min | Unknown | Unknown"));
        QTRY_COMPARE(extendedRow(2), QStringLiteral("Unknown | Unknown | ") + track);
    }

    // The pane scrolled down to its last row, the header row out of view, takes the replayed
    // aircraft as a replay starts and the live one as it ends: the title above the list says
    // "Replay" exactly while the replay runs, and the header row scrolled back into view agrees.
    void titleFollowsTheReplayWhileTheHeaderRowIsScrolledAway()
    {
        sv::UserDefaults::standard().setBool(
            true, QString::fromLatin1(PlaneDetailSectionTable::kShowExtendedLiveDataKey));
        PlaneDetailViewController* detail = show(makePlane("4CA1F2", "EI-ABC"));
        QTRY_VERIFY(!detail->loading());
        const QString aircraft = QStringLiteral("Reg EI-ABC   Flight No. EI123");
        QTRY_COMPARE(title(*detail), aircraft);
        sv::CollectionView* list = detail->detailCollectionView();
        QVERIFY(headerRowScrolledAway(*list));
        const auto headerRow = [list] { return list->cellForItemAtIndexPath(sv::IndexPath(0, 0)); };
        const QString replay = QStringLiteral("Replay") + QChar(QChar::LineSeparator) + aircraft;
        for (const bool replaying : { true, false }) {
            TARNPlaneDataManager::sharedInstance().setPlaybackActive(replaying);
            QSignalSpy loaded(detail, &PlaneDetailViewController::detailDidLoad);
            detail->setPlane(replaying ? makeReplayedPlane(kReplayed) : makePlane("4CA1F2", "EI-ABC"));
            QTRY_COMPARE(loaded.count(), 1);
            QTRY_COMPARE(title(*detail), replaying ? replay : aircraft);
            QVERIFY(!headerRow());
        }
        list->scrollToItemAtIndexPathAtScrollPosition(
            sv::IndexPath(0, 0), sv::CollectionView::ScrollPosition::Top, false);
        QTRY_VERIFY(headerRow());
        QCOMPARE(title(*detail), aircraft);
    }

    // A replayed aircraft on its take-off roll at 20 kt, its next snapshot a minute later at
    // 2,400 ft and 160 kt: the header and the live row give the altitude and the speed of one
    // replayed instant, eased between the snapshots by the replay's clock as the map moves it,
    // and the course the map points it along, whatever the device's clock does meanwhile. The
    // snapshot after turns it north-east: the course turns with the map at once.
    void replayedAircraftsSpeedAndCourseAreThoseOfTheReplayedMoment()
    {
        TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
        const auto restoreServerTime = replayADayLate(30);
        TARNPlaneRow rolling = replayedRow(kReplayed);
        rolling.altitude = 0;
        rolling.speed = 20;
        TARNPlaneRow airborne = nextRow(rolling);
        airborne.altitude = 2400;
        airborne.speed = 160;
        const std::shared_ptr<TARNPlane> plane = makeReplayedPlane(rolling, airborne);
        PlaneDetailViewController* detail = show(plane);
        QTRY_VERIFY(!detail->loading());
        const TARNFlightDataManager& units = TARNFlightDataManager::sharedInstance();
        // The header's altitude and speed, and the live row's altitude, speed and course.
        const auto shown = [detail] {
            sv::CollectionView* list = detail->detailCollectionView();
            auto* header = dynamic_cast<PlaneDetailHeaderCell*>(list->cellForItemAtIndexPath(sv::IndexPath(0, 0)));
            auto* live = dynamic_cast<PlaneDetailGraphDataCell*>(list->cellForItemAtIndexPath(sv::IndexPath(2, 1)));
            if (!header || !live)
                return QString();
            return header->statusLabel()->text().section(QStringLiteral(" · "), 0, 1) + QStringLiteral(" | ")
                + live->columnValue(1)->text() + ' ' + live->columnValue(2)->text() + ' '
                + live->columnValue(3)->text();
        };
        const auto expected = [&](double feet, double knots, double course) {
            return units.formattedAltitudeWithFeet(feet) + QStringLiteral(" · ") + units.formattedSpeedWithKnots(knots)
                + QStringLiteral(" | ") + units.formattedAltitudeWithFeet(feet) + ' '
                + units.formattedSpeedWithKnots(knots) + ' ' + units.formattedHeadingWithValue(course);
        };
        const double east = sv::geometryHeading({ 51.0, 0.3 }, { 51.0, 0.5 });
        QTRY_COMPARE(shown(), expected(1200, 90, east));
        planes.setPlaybackCurrentTS(double(kReplayed) + 45);
        QTRY_COMPARE(shown(), expected(1800, 125, east));

        // The next snapshot, and the one after on to the north-east, climbing to 4,000 ft at 220 kt.
        TARNPlaneRow beyond = airborne;
        beyond.latitude = 51.2;
        beyond.longitude = 0.8;
        beyond.altitude = 4000;
        beyond.speed = 220;
        beyond.mtime = airborne.mtime + 60;
        plane->updateWithData(airborne, "0", planes.context());
        plane->updateWithFuturePlaybackData(&beyond, planes.context());
        planes.setPlaybackStartTS(double(kReplayed) + 60);
        planes.setPlaybackTargetTS(double(kReplayed) + 120);
        planes.setPlaybackCurrentTS(double(kReplayed) + 63);
        sv::NotificationCenter::defaultCenter().postNotificationName(
            QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification), nullptr);
        QTRY_COMPARE(shown(), expected(2480, 163, sv::geometryHeading({ 51.0, 0.5 }, { 51.2, 0.8 })));
    }

    void expansionRowOpensItsSectionAndTheChoiceIsKept()
    {
        PlaneDetailViewController* detail = show(makePlane("4CA1F2", "EI-ABC"));
        QTRY_VERIFY(!detail->loading());
        detail->setInteractionEnabled(true);
        // The aircraft section's expansion row is its last item.
        clickItem(3, 3);
        QTRY_COMPARE(detail->detailCollectionView()->numberOfSections(), 6);
        QVERIFY(sv::UserDefaults::standard().boolForKey(
            QString::fromLatin1(PlaneDetailSectionTable::kShowExtendedAircraftDataKey)));
        QCOMPARE(detail->sections().sectionAt(4), DetailSections::aircraftExtended);
        // A data row changes nothing.
        clickItem(3, 1);
        QCOMPARE(detail->detailCollectionView()->numberOfSections(), 6);
        clickItem(3, 3);
        QTRY_COMPARE(detail->detailCollectionView()->numberOfSections(), 5);
        QVERIFY(!sv::UserDefaults::standard().boolForKey(
            QString::fromLatin1(PlaneDetailSectionTable::kShowExtendedAircraftDataKey)));
    }

    // A click on the expansion row again while its section is still sliding in or out, or while
    // the list owes a reload (a reply or a picture taken since the last layout pass): the
    // section still comes or goes as one batch that adds up.
    void expansionRowAddsUpWhileTheListIsStillBusy_data()
    {
        QTest::addColumn<bool>("expandedBefore");
        QTest::addColumn<bool>("clickTwice");
        QTest::newRow("opening with a reload owed") << false << false;
        QTest::newRow("closing with a reload owed") << true << false;
        QTest::newRow("opening and at once closing") << false << true;
        QTest::newRow("closing and at once opening") << true << true;
    }

    void expansionRowAddsUpWhileTheListIsStillBusy()
    {
        QFETCH(bool, expandedBefore);
        QFETCH(bool, clickTwice);
        sv::UserDefaults::standard().setBool(
            expandedBefore, QString::fromLatin1(PlaneDetailSectionTable::kShowExtendedLiveDataKey));
        PlaneDetailViewController* detail = show(makePlane("4CA1F2", "EI-ABC"));
        QTRY_VERIFY(!detail->loading());
        detail->setInteractionEnabled(true);
        sv::CollectionView* list = detail->detailCollectionView();
        QCOMPARE(list->numberOfSections(), expandedBefore ? 6 : 5);
        const int expansionRow = list->numberOfItemsInSection(2) - 1;
        list->scrollToItemAtIndexPathAtScrollPosition(
            sv::IndexPath(2, expansionRow), sv::CollectionView::ScrollPosition::CenteredVertically, false);
        QCoreApplication::processEvents();
        sv::CollectionViewCell* row = list->cellForItemAtIndexPath(sv::IndexPath(2, expansionRow));
        QVERIFY(row);
        const QPoint onScreen = row->mapToGlobal(QPoint(row->width() / 2, row->height() / 2));
        // A press makes the list catch up and lay its rows out again, which may hand this row's
        // widget to another item; the release still comes where the pointer is, as a user's.
        const auto click = [&] {
            QTest::mousePress(row, Qt::LeftButton, {}, row->mapFromGlobal(onScreen));
            QTest::mouseRelease(row, Qt::LeftButton, {}, row->mapFromGlobal(onScreen));
        };

        QTest::failOnWarning(QRegularExpression(QStringLiteral("Invalid collection update")));
        if (!clickTwice)
            list->reloadData();
        click();
        if (clickTwice) {
            QTRY_COMPARE(detail->sections().numberOfSections(), expandedBefore ? 5 : 6);
            click();
        }
        const bool expandedAfter = expandedBefore != !clickTwice;
        QTRY_COMPARE(detail->sections().numberOfSections(), expandedAfter ? 6 : 5);
        QTRY_COMPARE(list->numberOfSections(), expandedAfter ? 6 : 5);
        QCOMPARE(
            detail->sections().sectionAt(3), expandedAfter ? DetailSections::liveExtended : DetailSections::aircraft);
        // Settled, the list shows the rows the table has.
        QTRY_VERIFY(!list->isAnimatingUpdates());
        QVERIFY(waitfor::mainQueueDrained());
        QVERIFY(!list->isAnimatingUpdates());
        QCOMPARE(list->numberOfSections(), expandedAfter ? 6 : 5);
    }

    void graphRowComesAndGoesOnlyWithAFlightPath()
    {
        auto plane = makePlane("4CA1F2", "EI-ABC");
        PlaneDetailViewController* detail = show(plane);
        QTRY_VERIFY(!detail->loading());
        detail->toggleGraph();
        QVERIFY(!detail->showingGraph());

        setFlightPath(*plane, 5);
        detail->updateGraphData();
        QTRY_COMPARE(detail->graphView()->data().size(), size_t(5));
        detail->toggleGraph();
        QVERIFY(detail->showingGraph());
        QTRY_COMPARE(detail->detailCollectionView()->numberOfItemsInSection(2), 4);
        QTRY_VERIFY(dynamic_cast<PlaneDetailGraphCell*>(
            detail->detailCollectionView()->cellForItemAtIndexPath(sv::IndexPath(2, 2))));
        QCOMPARE(detail->graphView()->parentWidget(),
            detail->detailCollectionView()->cellForItemAtIndexPath(sv::IndexPath(2, 2)));

        // Twice in quick succession: in, then out, each in its own turn.
        detail->toggleGraph();
        QTRY_COMPARE(detail->detailCollectionView()->numberOfItemsInSection(2), 3);
        QVERIFY(!detail->showingGraph());
        // The lent graph outlives the rows that borrowed it.
        detail->detailCollectionView()->reloadData();
        QCoreApplication::processEvents();
        QVERIFY(detail->graphView());
    }

    void failedFetchSaysSoAndTheNextTickAsksAgain()
    {
        m_server->on("/api.php", TestReply { 500, "" });
        PlaneDetailViewController* detail = show(makePlane("4CA1F2", "EI-ABC"));
        QTRY_VERIFY(detail->loadFailedView()->isVisible());
        QVERIFY(!detail->bodyActivityIndicator()->isVisible());
        QVERIFY(detail->detailCollectionView()->isHidden());

        m_server->on("/api.php", TestReply { 200, envelope(kPayload) });
        detail->performDeltaPoll();
        QTRY_VERIFY(!detail->loading());
        QVERIFY(!detail->loadFailedView()->isVisible());
        QVERIFY(!detail->detailCollectionView()->isHidden());
    }

    void anotherAircraftForgetsTheFirstAtOnce_data()
    {
        QTest::addColumn<bool>("scrolledDown");
        QTest::newRow("list at its top") << false;
        // The header row, which writes the title as it is drawn, is out of sight: the title
        // names the next aircraft all the same (a pane reused for it keeps its scroll).
        QTest::newRow("list scrolled down") << true;
    }

    void anotherAircraftForgetsTheFirstAtOnce()
    {
        QFETCH(bool, scrolledDown);
        PlaneDetailViewController* detail = show(makePlane("4CA1F2", "EI-ABC"));
        QTRY_VERIFY(!detail->loading());
        QVERIFY(detail->data().info());
        if (scrolledDown)
            QVERIFY(headerRowScrolledAway(*detail->detailCollectionView()));
        detail->setPlane(makePlane("3C4B26", "D-ABCD"));
        QVERIFY(!detail->data().info());
        QVERIFY(detail->loading());
        QTRY_VERIFY(!detail->loading());
        QCOMPARE(title(*detail), QStringLiteral("Reg D-ABCD   Flight No. EI123"));
    }

    // The flight's header row shows the airline's logo; a private aircraft shown next, in the
    // same row, shows none, also when the airliner's logo comes only after the switch.
    void aPrivateAircraftAfterAnAirlinerShowsNoLogo_data()
    {
        QTest::addColumn<QString>("airlinerHex");
        QTest::addColumn<bool>("logoComesLate");
        // Each row its own aircraft, so that no logo of the other row is at hand.
        QTest::newRow("logo shown before") << QStringLiteral("4CA1F3") << false;
        QTest::newRow("logo arriving after the switch") << QStringLiteral("4CA1F4") << true;
    }

    void aPrivateAircraftAfterAnAirlinerShowsNoLogo()
    {
        QFETCH(QString, airlinerHex);
        QFETCH(bool, logoComesLate);
        PictureHost pictures;
        pictures.holdLogos(logoComesLate);
        QVERIFY(
            !sv::ServiceConfiguration::shared().setURL(sv::ServiceConfiguration::Host::FlightStatus, pictures.base()));
        const QString privateHex = QStringLiteral("C0FFEE");
        m_server->on("/api.php", [privateHex](const QHttpServerRequest& request) {
            const bool airliner = request.query().queryItemValue(QStringLiteral("adshex")) != privateHex;
            return TestReply { 200, envelope(airliner ? kPayload : kPrivatePayload) };
        });
        const auto flightHeader = [this]() -> PlaneDetailFlightHeaderCell* {
            const std::optional<int> flight = m_detail->indexOfSection(DetailSections::flight);
            if (!flight)
                return nullptr;
            sv::CollectionView* list = m_detail->detailCollectionView();
            list->scrollToItemAtIndexPathAtScrollPosition(
                sv::IndexPath(*flight, 0), sv::CollectionView::ScrollPosition::CenteredVertically, false);
            QCoreApplication::processEvents();
            return dynamic_cast<PlaneDetailFlightHeaderCell*>(list->cellForItemAtIndexPath(sv::IndexPath(*flight, 0)));
        };

        PlaneDetailViewController* detail = show(makePlane(airlinerHex, "EI-ABC"));
        QTRY_VERIFY(!detail->loading());
        QTRY_VERIFY(flightHeader());
        if (logoComesLate)
            QTRY_COMPARE(pictures.heldLogos(), 1);
        else
            QTRY_VERIFY(!flightHeader()->airlineImageView()->image().isNull());

        detail->setPlane(makePlane(privateHex, "C-GXYZ", "0", "", "CGXYZ"));
        QTRY_VERIFY(!detail->loading());
        QTRY_VERIFY(flightHeader());
        if (logoComesLate) {
            pictures.releaseLogos();
            // The answer travels through the network's queue to the main queue, where it must
            // not land.
            QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        }
        QVERIFY(detail->data().airlineImage().isNull());
        QVERIFY(flightHeader()->airlineImageView()->image().isNull());
    }

    void helpButtonsShowTheirTextAndOtherTagsNothing_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("vertical rate") << 2 << QStringLiteral("Vertical Rate");
        QTest::newRow("squawk") << 9 << QStringLiteral("Squawk");
        QTest::newRow("past the end") << 10 << QString();
        QTest::newRow("negative") << -1 << QString();
    }

    void helpButtonsShowTheirTextAndOtherTagsNothing()
    {
        QFETCH(int, tag);
        QFETCH(QString, expected);
        PlaneDetailViewController* detail = show(makePlane("4CA1F2", "EI-ABC"));
        QTRY_VERIFY(!detail->loading());
        QWidget button(detail->view());
        button.setProperty("tag", tag);
        detail->didSelectExpandedCell(&button);
        auto* sheet = qobject_cast<sv::AlertController*>(detail->presentedViewController());
        if (expected.isEmpty()) {
            QVERIFY(!sheet);
            return;
        }
        QVERIFY(sheet);
        QCOMPARE(sheet->alertTitle(), expected);
        QCOMPARE(sheet->actions().size(), size_t(1));
        QCOMPARE(sheet->actions().front().style, sv::AlertController::ActionStyle::Cancel);
        if (tag == 2)
            QVERIFY(sheet->message().contains(QChar(0x2013)));
    }

    // The gallery opens at the photo the header shows, also after a later reply has listed the
    // aircraft's photos in another order.
    void theGalleryOpensAtThePhotoTheHeaderShows()
    {
        const QHash<QString, QColor> colours { { QStringLiteral("first"), Qt::green },
            { QStringLiteral("second"), Qt::blue } };
        for (auto it = colours.cbegin(); it != colours.cend(); ++it)
            m_server->on("/photos/" + it.key() + ".png",
                TestReply { 200, picture(QSize(40, 30), it.value()), { { "Content-Type", "image/png" } } });
        const auto serveInOrder = [this](const QStringList& names) {
            QByteArray records;
            for (const QString& name : names) {
                records += (records.isEmpty() ? "{" : ",{")
                    + ("\"thumbnailPath\":\"" + m_server->url("/photos/" + name + ".png") + "\",\"fullPath\":\""
                        + m_server->url("/photos/full/" + name) + "\",\"authorText\":\"" + name + "\"}")
                          .toUtf8();
            }
            m_server->on("/api.php", TestReply { 200, envelope("{\"photos\":[" + records + "]}") });
        };
        const auto header = [this] {
            return dynamic_cast<PlaneDetailHeaderCell*>(
                m_detail->detailCollectionView()->cellForItemAtIndexPath(sv::IndexPath(0, 0)));
        };
        const auto headerShows = [&](const QColor& colour) {
            PlaneDetailHeaderCell* cell = header();
            return cell && !cell->photoImageView()->image().isNull()
                && cell->photoImageView()->image().pixelColor(1, 1) == colour;
        };

        serveInOrder({ QStringLiteral("first"), QStringLiteral("second") });
        PlaneDetailViewController* detail = show(makePlane("4CA1F2", "EI-ABC"));
        QTRY_VERIFY(headerShows(Qt::green));
        serveInOrder({ QStringLiteral("second"), QStringLiteral("first") });
        QSignalSpy loaded(detail, &PlaneDetailViewController::detailDidLoad);
        detail->performFullFetch();
        QTRY_COMPARE(loaded.count(), 1);
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        QTRY_VERIFY(headerShows(Qt::green));

        sv::ImageView* photo = header()->photoImageView();
        QTest::mouseClick(
            m_window->windowHandle(), Qt::LeftButton, {}, photo->mapTo(m_window.get(), photo->rect().center()));
        ImageGalleryViewController* gallery = nullptr;
        QTRY_VERIFY((gallery = qobject_cast<ImageGalleryViewController*>(detail->presentedViewController())));
        QCOMPARE(gallery->firstPage(), 1);
        QTRY_COMPARE(gallery->pageControl()->currentPage(), 1);
        QCOMPARE(gallery->attributionLabel()->text(), QStringLiteral("© first"));
    }

    void timersRunOnlyWhileTheDetailIsShown()
    {
        PlaneDetailViewController* detail = show(makePlane("4CA1F2", "EI-ABC"));
        QTRY_VERIFY(detail->isRefreshing());
        QVERIFY(detail->isPolling());
        m_window->hide();
        m_window->setRootViewController(nullptr);
        QVERIFY(!m_detail || (!m_detail->isRefreshing() && !m_detail->isPolling()));
    }

    void seasonalMarkerLoopsItsSoundAndOthersDropIt()
    {
        const QString resources = qEnvironmentVariable("SKYVANE_RESOURCES_DIR");
        QFile::copy(
            resources + QStringLiteral("/santa_loop.aiff"), sv::ApplicationPaths::bundleFile("santa_loop.aiff"));
        PlaneDetailViewController* detail = show(makePlane("S4NTA1", "SANTA", "99"));
        QVERIFY(detail->backgroundMusicPlayer());
        QVERIFY(detail->backgroundMusicPlayer()->isPlaying());
        QCOMPARE(detail->backgroundMusicPlayer()->numberOfLoops(), -1);
        detail->setPlane(makePlane("4CA1F2", "EI-ABC"));
        QVERIFY(!detail->backgroundMusicPlayer());
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TestPlaneDetailController test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_planedetailcontroller.moc"
