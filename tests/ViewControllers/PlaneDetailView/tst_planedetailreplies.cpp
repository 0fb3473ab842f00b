#include "PlaneDetailTestSupport.h"

#include <Application/TARNSettingsManager.h>
#include <Networking/NetworkManager.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailData.h>

#include <QTimeZone>

using namespace planedetailtest;

// How the aircraft detail reads the "aircraftMetadata" reply and keeps it: the typed
// look-ups, a full reply's photos, status flag and airports, the delta merge, and what a new
// aircraft, a late reply or a failed fetch does to what is shown.
class TestPlaneDetailReplies : public QObject {
    Q_OBJECT

    Environment m_environment;

    static PlaneDetailFullReply full(const QByteArray& payload)
    {
        return PlaneDetailReply::parseFullPayload(json(payload));
    }

    static constexpr int kUser = 1 << 30;

    static QString airportCode(const std::shared_ptr<TARNAirport>& airport)
    {
        return airport ? airport->iata() : QStringLiteral("-");
    }

private slots:
    void lookUpsAnswerOnlyTheirOwnType_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected"); // "-" for none
        const QByteArray section
            = R"({"s":1.5,"i":3600,"neg":-7200,"frac":3600.5,"txt":"12","arr":["a","b"],"mixed":["a",1],
                                      "empty":[],"t":true,"nul":null})";
        QTest::newRow("number as double") << section << "double s"
                                          << "1.5";
        QTest::newRow("integer as double") << section << "double i"
                                           << "3600";
        QTest::newRow("string of digits is no number") << section << "double txt"
                                                       << "-";
        QTest::newRow("Boolean is no number") << section << "double t"
                                              << "-";
        QTest::newRow("null is no number") << section << "double nul"
                                           << "-";
        QTest::newRow("whole number as integer") << section << "int i"
                                                 << "3600";
        QTest::newRow("negative integer") << section << "int neg"
                                          << "-7200";
        QTest::newRow("fraction is no integer") << section << "int frac"
                                                << "-";
        QTest::newRow("string") << section << "string txt"
                                << "12";
        QTest::newRow("number is no string") << section << "string s"
                                             << "-";
        QTest::newRow("string array") << section << "array arr"
                                      << "a,b";
        QTest::newRow("empty array") << section << "array empty"
                                     << "";
        QTest::newRow("array holding a number") << section << "array mixed"
                                                << "-";
        QTest::newRow("missing key") << section << "string nothing"
                                     << "-";
    }

    void lookUpsAnswerOnlyTheirOwnType()
    {
        QFETCH(QByteArray, section);
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        const PlaneDetailInfo info(json("{\"sec\":" + section + ",\"notObject\":[1]}"));
        const QString type = kind.section(' ', 0, 0);
        const QString key = kind.section(' ', 1, 1);
        const QString s = QStringLiteral("sec");
        QString answer = QStringLiteral("-");
        if (type == "double") {
            if (const auto v = info.doubleValue(s, key))
                answer = QString::number(*v);
        } else if (type == "int") {
            if (const auto v = info.intValue(s, key))
                answer = QString::number(*v);
        } else if (type == "string") {
            answer = info.stringValue(s, key).value_or(QStringLiteral("-"));
        } else if (const auto v = info.stringArrayValue(s, key)) {
            answer = v->join(',');
        }
        QCOMPARE(answer, expected);
        QVERIFY(!info.stringValue(QStringLiteral("notObject"), QStringLiteral("0")));
        QVERIFY(!info.stringValue(QStringLiteral("absent"), key));
        QVERIFY(!PlaneDetailInfo().doubleValue(s, key));
    }

    void fullReplyDerivesPhotosStatusAndAirports_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("photos");
        QTest::addColumn<int>("photoCount");
        QTest::addColumn<bool>("hasStatus");
        QTest::addColumn<bool>("changesAirports");
        QTest::addColumn<QString>("departure");
        QTest::addColumn<QString>("arrival");
        QTest::newRow("empty payload") << QByteArray("{}") << false << 0 << false << false << "-"
                                       << "-";
        QTest::newRow("status codes and times")
            << QByteArray(R"({"photos":[{"thumbnailPath":"t","fullPath":"f","authorText":"a"}],
                            "statusData":{"depSchdUTC":1700000000,"arrSchdUTC":1700003600,"departureApt":"AAA","arrivalApt":"BBB"}})")
            << true << 1 << true << true << "AAA"
            << "BBB";
        QTest::newRow("scheduled time as a string is no status")
            << QByteArray(R"({"statusData":{"depSchdUTC":"1700000000","arrSchdUTC":1700003600}})") << false << 0
            << false << false << "-"
            << "-";
        QTest::newRow("unknown arrival code falls back to the route") << QByteArray(
            R"({"statusData":{"departureApt":"AAA","arrivalApt":"ZZZ"},"flightData":{"routing":["BBB","NOC","SAM"]}})")
                                                                      << false << 0 << false << true << "BBB"
                                                                      << "SAM";
        QTest::newRow("unknown codes and a short route still name the airports") << QByteArray(
            R"({"statusData":{"departureApt":"AAA","arrivalApt":"ZZZ"},"flightData":{"routing":["BBB"]}})")
                                                                                 << false << 0 << false << true << "AAA"
                                                                                 << "-";
        QTest::newRow("no codes and a route of one keeps the airports")
            << QByteArray(R"({"statusData":{"arrivalApt":"BBB"},"flightData":{"routing":["AAA"]}})") << false << 0
            << false << false << "-"
            << "-";
        QTest::newRow("photo with a number is no photo list")
            << QByteArray(R"({"photos":[{"thumbnailPath":"t","authorText":5}]})") << false << 0 << false << false << "-"
            << "-";
        QTest::newRow("empty photo list") << QByteArray(R"({"photos":[]})") << true << 0 << false << false << "-"
                                          << "-";
    }

    void fullReplyDerivesPhotosStatusAndAirports()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, photos);
        QFETCH(int, photoCount);
        QFETCH(bool, hasStatus);
        QFETCH(bool, changesAirports);
        QFETCH(QString, departure);
        QFETCH(QString, arrival);
        const PlaneDetailFullReply reply = full(payload);
        QCOMPARE(reply.photos.has_value(), photos);
        if (photos)
            QCOMPARE(reply.photos->size(), photoCount);
        QCOMPARE(reply.hasStatusInformation, hasStatus);
        QCOMPARE(reply.changesAirports, changesAirports);
        QCOMPARE(airportCode(reply.departureAirport), departure);
        QCOMPARE(airportCode(reply.arrivalAirport), arrival);
    }

    void takingAFullReplyShowsItAndAReplyWithoutAirportsKeepsThem()
    {
        auto data = PlaneDetailData::create(aircraft(), 0);
        int taken = 0;
        data->setListener({ [&] { ++taken; }, {}, {}, {} });
        QVERIFY(data->loading());
        data->takeFullReply(data->requestNumber(), full(R"({"statusData":{"departureApt":"AAA","arrivalApt":"BBB"}})"));
        QCOMPARE(taken, 1);
        QVERIFY(!data->loading());
        QVERIFY(data->hasFetchedData());
        QCOMPARE(airportCode(data->departureAirport()), QStringLiteral("AAA"));
        data->takeFullReply(data->requestNumber(), full("{}"));
        QCOMPARE(airportCode(data->departureAirport()), QStringLiteral("AAA"));
        QCOMPARE(airportCode(data->arrivalAirport()), QStringLiteral("BBB"));
        QVERIFY(data->info() && data->info()->isEmpty());
        QVERIFY(!data->photos());
    }

    void deltaReplacesWholeSectionsAndNeedsAFullReplyFirst()
    {
        auto data = PlaneDetailData::create(aircraft(), 0);
        int deltas = 0;
        data->setListener({ {}, [&] { ++deltas; }, {}, {} });
        data->takeDeltaReply(data->requestNumber(), json(R"({"dynamic":{"mach":"0.780"}})"));
        QVERIFY(!data->info());
        QCOMPARE(deltas, 1); // the sections still refresh
        data->takeDeltaReply(data->requestNumber(), std::nullopt);
        QCOMPARE(deltas, 1); // an unusable delta does not even refresh

        data->takeFullReply(data->requestNumber(),
            full(
                R"({"photos":[{"thumbnailPath":"t"}],"dynamic":{"mach":"0.700","vertRate":"0"},"flightData":{"seats":"180"}})"));
        data->takeDeltaReply(
            data->requestNumber(), json(R"({"dynamic":{"mach":"0.780"},"statusData":{"depOffset":3600}})"));
        QCOMPARE(deltas, 2);
        const PlaneDetailInfo& info = *data->info();
        QCOMPARE(info.stringValue("dynamic", "mach"), QStringLiteral("0.780"));
        QVERIFY(!info.stringValue("dynamic", "vertRate"));
        QCOMPARE(info.stringValue("flightData", "seats"), QStringLiteral("180"));
        QCOMPARE(info.intValue("statusData", "depOffset"), 3600);
        QCOMPARE(data->photos()->size(), 1); // a delta never touches the photos
    }

    void newAircraftForgetsThePreviousReplyAndDropsItsLateReplies()
    {
        auto data = PlaneDetailData::create(aircraft(QStringLiteral("AAAAAA")), 0);
        const quint64 first = data->requestNumber();
        data->takeFullReply(first, full(R"({"aircraftData":{"aircraftFullType":"Airbus A320"},"photos":[],
                                           "statusData":{"departureApt":"AAA","arrivalApt":"BBB","depOffset":3600,"arrSchdUTC":1}})"));
        data->updateAirportTimezones(AirportTimeZone::airport);
        QVERIFY(data->arrivalStatus());

        data->reset(aircraft(QStringLiteral("BBBBBB")), 10);
        QVERIFY(!data->info());
        QVERIFY(!data->photos());
        QVERIFY(!data->departureAirport());
        QVERIFY(!data->depAirportTimezone());
        QVERIFY(!data->arrivalStatus());
        QVERIFY(!data->hasFetchedData());
        QVERIFY(data->requestNumber() != first);

        // Replies of the aircraft shown before arrive late: neither is taken up.
        data->takeFullReply(first, full(R"({"aircraftData":{"aircraftFullType":"Boeing 747"}})"));
        data->takeDeltaReply(first, json(R"({"dynamic":{"mach":"0.800"}})"));
        QVERIFY(!data->info());
        QVERIFY(data->loading());

        data->takeFullReply(data->requestNumber(), full(R"({"aircraftData":{"aircraftFullType":"Embraer 190"}})"));
        QCOMPARE(data->info()->stringValue("aircraftData", "aircraftFullType"), QStringLiteral("Embraer 190"));
        data->takeDeltaReply(first, json(R"({"aircraftData":{"aircraftFullType":"Boeing 747"}})"));
        QCOMPARE(data->info()->stringValue("aircraftData", "aircraftFullType"), QStringLiteral("Embraer 190"));
    }

    void failedFullFetchSaysSoUntilTheNextFetchWorks()
    {
        auto data = PlaneDetailData::create(aircraft(), 0);
        int loadingChanges = 0;
        data->setListener({ {}, {}, {}, [&] { ++loadingChanges; } });
        data->takeFullReply(data->requestNumber(), std::nullopt);
        QVERIFY(data->loadFailed());
        QVERIFY(data->loading());
        QCOMPARE(loadingChanges, 1);
        data->takeFullReply(data->requestNumber(), full("{}"));
        QVERIFY(!data->loadFailed());
        QVERIFY(!data->loading());
    }

    void timeZonesAreKeptOnceKnownAndStatusesFollowEachReply_data()
    {
        QTest::addColumn<AirportTimeZone>("setting");
        QTest::addColumn<QByteArray>("firstStatus");
        QTest::addColumn<QByteArray>("secondStatus");
        // The offset in seconds the formatter shows, or kUser for the user's zone.
        QTest::addColumn<int>("departureZone");
        QTest::addColumn<int>("arrivalZone");
        QTest::addColumn<int>("arrivalDesignation"); // -1 for no status
        QTest::newRow("airport zones") << AirportTimeZone::airport
                                       << QByteArray(R"({"depOffset":3600,"arrOffset":-18000})")
                                       << QByteArray(R"({"arrSchdUTC":1000,"arrEstUTC":2000})") << 3600 << -18000
                                       << int(FlightStatusDesignation::late);
        QTest::newRow("a delta without status clears the status")
            << AirportTimeZone::airport << QByteArray(R"({"arrSchdUTC":1000,"arrEstUTC":2000})") << QByteArray("{}")
            << kUser << kUser << -1;
        QTest::newRow("user's zone by the setting")
            << AirportTimeZone::user << QByteArray(R"({"depOffset":3600,"arrOffset":-18000})") << QByteArray("{}")
            << kUser << kUser << -1;
        QTest::newRow("offsets arriving only in the second reply")
            << AirportTimeZone::airport << QByteArray(R"({"arrSchdUTC":1000})")
            << QByteArray(R"({"depOffset":7200,"arrOffset":7200,"arrSchdUTC":1000,"arrActUTC":50})") << 7200 << 7200
            << int(FlightStatusDesignation::early);
        QTest::newRow("a later change of offsets is ignored")
            << AirportTimeZone::airport << QByteArray(R"({"depOffset":3600})") << QByteArray(R"({"depOffset":7200})")
            << 3600 << kUser << -1;
        QTest::newRow("an offset outside any zone is none")
            << AirportTimeZone::airport << QByteArray(R"({"depOffset":999999,"arrOffset":"3600"})") << QByteArray("{}")
            << kUser << kUser << -1;
    }

    void timeZonesAreKeptOnceKnownAndStatusesFollowEachReply()
    {
        QFETCH(AirportTimeZone, setting);
        QFETCH(QByteArray, firstStatus);
        QFETCH(QByteArray, secondStatus);
        QFETCH(int, departureZone);
        QFETCH(int, arrivalZone);
        QFETCH(int, arrivalDesignation);
        auto data = PlaneDetailData::create(aircraft(), 0);
        const QTimeZone user("Pacific/Auckland");
        data->setUserTimezone(user);
        data->takeFullReply(data->requestNumber(), full("{\"statusData\":" + firstStatus + "}"));
        data->updateAirportTimezones(setting);
        data->takeDeltaReply(data->requestNumber(), json("{\"statusData\":" + secondStatus + "}"));
        data->updateAirportTimezones(setting);
        const QDateTime instant = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        const auto offsetOf = [&](const QTimeZone& zone, int expected) {
            return expected == kUser ? zone == user : zone.offsetFromUtc(instant) == expected;
        };
        QVERIFY(offsetOf(data->depFormatterTimeZone(), departureZone));
        QVERIFY(offsetOf(data->arrFormatterTimeZone(), arrivalZone));
        QCOMPARE(data->arrivalStatus() ? int(data->arrivalStatus()->status) : -1, arrivalDesignation);
    }

    void requestParametersNameTheAircraftAndTheKindOfRequest_data()
    {
        QTest::addColumn<bool>("delta");
        QTest::addColumn<bool>("playback");
        QTest::addColumn<bool>("withIdentifiers");
        QTest::addColumn<QString>("query");
        QTest::newRow("full fetch")
            << false << false << true
            << "adshex=4CA1F2&callsign=EIN123&flightno=EI123&isPlayback=0&r=aircraftMetadata&type=0";
        QTest::newRow("full fetch in playback with a flight id")
            << false << true << true
            << "adshex=4CA1F2&callsign=EIN123&flightID=77&flightno=EI123&isPlayback=1&r=aircraftMetadata&type=0";
        QTest::newRow("delta poll without flight number or callsign")
            << true << false << false << "adshex=4CA1F2&isPoll=1&r=aircraftMetadata&type=0";
        QTest::newRow("delta poll in playback")
            << true << true << false << "adshex=4CA1F2&flightID=77&isPoll=1&r=aircraftMetadata&type=0";
    }

    void requestParametersNameTheAircraftAndTheKindOfRequest()
    {
        QFETCH(bool, delta);
        QFETCH(bool, playback);
        QFETCH(bool, withIdentifiers);
        QFETCH(QString, query);
        PlaneDetailAircraft plane = aircraft();
        plane.visFlag = 0;
        plane.flightId = 77;
        if (!withIdentifiers) {
            plane.fltno = QString();
            plane.callsign = QString();
        }
        const QVariantMap parameters = delta ? PlaneDetailData::deltaPollParameters(plane, playback)
                                             : PlaneDetailData::fullFetchParameters(plane, playback);
        QCOMPARE(NetworkManager::queryString(parameters), query);
    }
};

QTEST_MAIN(TestPlaneDetailReplies)
#include "tst_planedetailreplies.moc"
