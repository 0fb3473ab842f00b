#include "ServiceTestSupport.h"

#include <QImage>

using namespace refsvctest;

class TestReferenceEndpoints : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void metadataRequestServesTheAnnouncedFile();
    void metadataRequestForAnUnknownFileIsNotFound();
    void raisedMetadataVersionIsAnnounced();
    void livePathRunsNewestFirstUpToTheTimestamp();
    void pathOfAnUnknownAircraftIsEmpty();
    void playbackChunkCoversFiveMinutesFromUtc();
    void playbackPathOfAFlightIdentifierCoversTheFlight();
    void airlineLogoAndTypePictureArePngs_data();
    void airlineLogoAndTypePictureArePngs();
    void logoOfAnUnknownAirlineIsNotFound();
    void serverMessagePollAnswersTheConfiguredMessageAndVersion();
    void spotlightListsFlightsInTheAir();
    void volcanicAshAreasArePolygonsOfLatLon();
    void notFoundPagesEscapeWhatTheyAreGiven();
    void malformedParametersGetBadRequest_data();
    void malformedParametersGetBadRequest();

private:
    QUrl url(const QString& pathAndQuery) const { return m_service->baseUrl().resolved(QUrl(pathAndQuery)); }
    // An aircraft of the world poll that is airborne now, with its row.
    std::pair<QString, QJsonArray> airborneAircraft();
    QJsonValue payloadOf(const Fetched& fetched);

    std::unique_ptr<refsvc::ReferenceService> m_service;
    QNetworkAccessManager m_network;
};

void TestReferenceEndpoints::initTestCase()
{
    m_service = std::make_unique<refsvc::ReferenceService>(fixtureData(), fixtureOptions());
    QVERIFY(m_service->listen());
}

std::pair<QString, QJsonArray> TestReferenceEndpoints::airborneAircraft()
{
    const QJsonObject planes = fetch(m_network, url(QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=0")))
                                   .json()
                                   .object()
                                   .value(QStringLiteral("planes"))
                                   .toObject();
    const QJsonObject byHex = planes.value(QStringLiteral("0")).toObject();
    for (auto it = byHex.begin(); it != byHex.end(); ++it) {
        const QJsonArray row = it.value().toArray();
        if (row.at(6).toDouble() > 20000 && row.at(11).isString() && row.at(2).isString())
            return { it.key(), row };
    }
    return {};
}

QJsonValue TestReferenceEndpoints::payloadOf(const Fetched& fetched)
{
    const QJsonObject envelope = fetched.json().object();
    if (envelope.value(QStringLiteral("success")) != QJsonValue(true))
        return QJsonValue(QJsonValue::Undefined);
    return envelope.value(QStringLiteral("payload"));
}

void TestReferenceEndpoints::metadataRequestServesTheAnnouncedFile()
{
    const Fetched fetched = fetch(m_network, url(QStringLiteral("api.php?r=metadata&f=airports")));
    QCOMPARE(fetched.status, 200);
    const QJsonValue payload = payloadOf(fetched);
    QVERIFY(payload.isArray());
    QFile fixture(fixtureAirports());
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QCOMPARE(payload.toArray(), QJsonDocument::fromJson(fixture.readAll()).array());
}

void TestReferenceEndpoints::metadataRequestForAnUnknownFileIsNotFound()
{
    for (const QString& name : { QStringLiteral("markers"), QStringLiteral("passwords") }) {
        const Fetched fetched = fetch(m_network, url(QStringLiteral("api.php?r=metadata&f=") + name));
        QCOMPARE(fetched.status, 404);
        QCOMPARE(fetched.json().object().value(QStringLiteral("success")), QJsonValue(false));
    }
}

void TestReferenceEndpoints::raisedMetadataVersionIsAnnounced()
{
    QCOMPARE(fetch(m_network, url(QStringLiteral("APPAPIv2/vaa.php"))).header("X-SV-AIRPORTS-METADATA-VERSION"),
        QByteArray("0"));
    m_service->setMetadataVersion(13);
    const Fetched fetched = fetch(m_network, url(QStringLiteral("APPAPIv2/vaa.php")));
    m_service->setMetadataVersion(0);
    QCOMPARE(fetched.header("X-SV-AIRPORTS-METADATA-VERSION"), QByteArray("13"));
    QCOMPARE(fetched.header("X-SV-MARKERS-METADATA-VERSION"), QByteArray("13"));
}

void TestReferenceEndpoints::livePathRunsNewestFirstUpToTheTimestamp()
{
    const auto [hex, row] = airborneAircraft();
    QVERIFY(!hex.isEmpty());
    const qint64 timestamp = row.at(9).toInteger();
    const Fetched fetched = fetch(m_network,
        url(QStringLiteral("APPAPIv4/planeFlightPath.php?adshex=%1&timestamp=%2&flightno=%3")
                .arg(hex)
                .arg(timestamp)
                .arg(row.at(11).toString())));
    QCOMPARE(fetched.status, 200);
    const QJsonArray path = fetched.json().object().value(QStringLiteral("path")).toArray();
    QVERIFY(path.size() > 10);
    qint64 previous = std::numeric_limits<qint64>::max();
    for (const QJsonValue& value : path) {
        const QJsonArray point = value.toArray();
        QCOMPARE(point.size(), 5);
        for (int i = 0; i < 5; ++i)
            QVERIFY(point.at(i).isDouble());
        QVERIFY(point.at(4).toInteger() < previous);
        previous = point.at(4).toInteger();
    }
    QVERIFY(path.first().toArray().at(4).toInteger() <= timestamp);
    QVERIFY(path.first().toArray().at(4).toInteger() > timestamp - 60);
    QCOMPARE(path.last().toArray().at(2).toInt(), 0); // it started on the ground
}

void TestReferenceEndpoints::pathOfAnUnknownAircraftIsEmpty()
{
    // Hex addresses are a bijection of the slots, so some address is always unused; find one.
    quint32 unused = 0;
    while (m_service->simulation().slotWithHex(unused))
        ++unused;
    const Fetched fetched = fetch(m_network,
        url(QStringLiteral("APPAPIv4/planeFlightPath.php?adshex=%1&timestamp=%2&flightno=(null)")
                .arg(unused, 6, 16, QLatin1Char('0'))
                .arg(fixedNow)));
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.json().object().value(QStringLiteral("path")).toArray().size(), 0);
    // The client's seasonal marker is no aircraft of ours either.
    const Fetched seasonal = fetch(m_network,
        url(QStringLiteral("APPAPIv4/planeFlightPath.php?adshex=S4NTA1&timestamp=%1&flightno=SANTA2016")
                .arg(fixedNow)));
    QCOMPARE(seasonal.status, 200);
    QCOMPARE(seasonal.json().object().value(QStringLiteral("path")).toArray().size(), 0);
    QCOMPARE(
        fetch(m_network, url(QStringLiteral("api.php?r=aircraftMetadata&adshex=S4NTA1&type=99&isPlayback=0"))).status,
        404);
}

void TestReferenceEndpoints::playbackChunkCoversFiveMinutesFromUtc()
{
    const qint64 utc = fixedNow - 3 * 3600 + 17;
    const Fetched fetched
        = fetch(m_network, url(QStringLiteral("APPAPIv4/playback/planeUpdate.php?utc=%1&firstPoll=1").arg(utc)));
    QCOMPARE(fetched.status, 200);
    const QJsonArray chunk = fetched.json().array();
    QCOMPARE(chunk.size(), 5);
    QSet<qint64> times;
    for (const QJsonValue& value : chunk) {
        const QJsonArray pair = value.toArray();
        QCOMPARE(pair.size(), 2);
        const qint64 time = pair.at(0).toInteger();
        QVERIFY(time >= utc && time < utc + 300);
        times.insert(time);
        const QJsonObject planes = pair.at(1).toObject().value(QStringLiteral("planes")).toObject();
        QVERIFY(!planes.isEmpty());
        for (auto flag = planes.begin(); flag != planes.end(); ++flag) {
            QVERIFY(flag.key() == QLatin1String("0") || flag.key() == QLatin1String("1"));
            const QJsonObject byHex = flag.value().toObject();
            for (auto row = byHex.begin(); row != byHex.end(); ++row) {
                const QString problem = rowProblem(row.value().toArray(), true);
                QVERIFY2(problem.isEmpty(), qPrintable(problem));
                QVERIFY(row.value().toArray().at(9).toInteger() <= time);
            }
        }
    }
    QCOMPARE(times.size(), 5);
    // The snapshot of the chunk's first minute is the live poll of that instant.
    refsvc::ReferenceService then(fixtureData(), fixtureOptions());
    then.setFixedTime(chunk.first().toArray().at(0).toInteger());
    QVERIFY(then.listen());
    const QJsonObject live = fetch(
        m_network, then.baseUrl().resolved(QUrl(QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=0"))))
                                 .json()
                                 .object()
                                 .value(QStringLiteral("planes"))
                                 .toObject();
    const QJsonObject snapshot = chunk.first().toArray().at(1).toObject().value(QStringLiteral("planes")).toObject();
    QCOMPARE(snapshot.value(QStringLiteral("0")).toObject().keys(), live.value(QStringLiteral("0")).toObject().keys());
    QCOMPARE(snapshot.value(QStringLiteral("1")).toObject().keys(), live.value(QStringLiteral("12")).toObject().keys());

    // A chunk reaching past our clock stops at it.
    const QJsonArray recent = fetch(
        m_network, url(QStringLiteral("APPAPIv4/playback/planeUpdate.php?utc=%1&firstPoll=0").arg(fixedNow - 100)))
                                  .json()
                                  .array();
    QVERIFY(recent.size() < 5);
    for (const QJsonValue& value : recent)
        QVERIFY(value.toArray().at(0).toInteger() <= fixedNow);
}

void TestReferenceEndpoints::playbackPathOfAFlightIdentifierCoversTheFlight()
{
    const QJsonArray chunk = fetch(
        m_network, url(QStringLiteral("APPAPIv4/playback/planeUpdate.php?utc=%1&firstPoll=1").arg(fixedNow - 7200)))
                                 .json()
                                 .array();
    const QJsonObject byHex = chunk.first()
                                  .toArray()
                                  .at(1)
                                  .toObject()
                                  .value(QStringLiteral("planes"))
                                  .toObject()
                                  .value(QStringLiteral("0"))
                                  .toObject();
    QVERIFY(!byHex.isEmpty());
    const QJsonArray row = byHex.begin().value().toArray();
    const qint64 flightId = row.at(12).toInteger();
    const Fetched fetched = fetch(m_network,
        url(QStringLiteral("APPAPIv4/playback/planeFlightPath.php?flight_id=%1&timestamp=%2")
                .arg(flightId)
                .arg(row.at(9).toInteger())));
    QCOMPARE(fetched.status, 200);
    const QJsonArray path = fetched.json().object().value(QStringLiteral("path")).toArray();
    QVERIFY(path.size() > 10);
    QVERIFY(path.last().toArray().at(4).toInteger() <= row.at(9).toInteger());
    bool hasFiveMinuteMark = false;
    for (const QJsonValue& point : path)
        hasFiveMinuteMark = hasFiveMinuteMark || point.toArray().at(4).toInteger() % 300 == 0;
    QVERIFY(hasFiveMinuteMark);
}

void TestReferenceEndpoints::airlineLogoAndTypePictureArePngs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("logo thumb") << QStringLiteral(
        "flightstatus/v2/getLogo3x.php?airlineCode=BAW&requestThumb=1&hex=4CA87D")
                                << QSize(96, 32);
    QTest::newRow("logo full") << QStringLiteral(
        "flightstatus/v2/getLogo3x.php?airlineCode=BAW&requestThumb=0&hex=4CA87D")
                               << QSize(288, 96);
    QTest::newRow("logo without hex") << QStringLiteral("flightstatus/v2/getLogo3x.php?airlineCode=DLH&hex=3C6444")
                                      << QSize(288, 96);
    QTest::newRow("type picture") << QStringLiteral(
        "flightstatus/v1/getImage.php?airlineCode=DLH&aircraftType=A320&skipFuzzy=1")
                                  << QSize(320, 200);
    QTest::newRow("type with z") << QStringLiteral(
        "flightstatus/v1/getImage.php?airlineCode=AAL&aircraftType=zzzz&skipFuzzy=1")
                                 << QSize(320, 200);
}

void TestReferenceEndpoints::airlineLogoAndTypePictureArePngs()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const Fetched fetched = fetch(m_network, url(path));
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.header("Content-Type"), QByteArray("image/png"));
    const QImage image = QImage::fromData(fetched.body, "PNG");
    QCOMPARE(image.size(), size);
    QCOMPARE(fetch(m_network, url(path)).body, fetched.body);
}

void TestReferenceEndpoints::logoOfAnUnknownAirlineIsNotFound()
{
    QCOMPARE(
        fetch(m_network, url(QStringLiteral("flightstatus/v2/getLogo3x.php?airlineCode=QQQ&requestThumb=1&hex=4CA87D")))
            .status,
        404);
}

void TestReferenceEndpoints::serverMessagePollAnswersTheConfiguredMessageAndVersion()
{
    const QString poll = QStringLiteral(
        "APPAPIv2/TARNPoll/tarnPOLL.php?bundleID=net.skyvane.app&lastMessage=0&seenVersion=0&currentVersion=1.0");
    Fetched fetched = fetch(m_network, url(poll), "POST");
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.json().object(), QJsonObject());

    m_service->setMessageId(13);
    fetched = fetch(m_network, url(poll), "POST");
    const QJsonObject message = fetched.json().object().value(QStringLiteral("message")).toObject();
    QCOMPARE(message.value(QStringLiteral("messageID")).toInt(), 13);
    const Fetched page = fetch(m_network, QUrl(message.value(QStringLiteral("messageURL")).toString()));
    QCOMPARE(page.status, 200);
    QVERIFY(page.header("Content-Type").startsWith("text/html"));

    m_service->setLatestVersion(42);
    const QJsonObject both = fetch(m_network, url(poll), "POST").json().object();
    QCOMPARE(both.value(QStringLiteral("version")).toObject().value(QStringLiteral("latestVersion")).toInt(), 42);
    QVERIFY(both.value(QStringLiteral("version")).toObject().value(QStringLiteral("versionURL")).isString());
    m_service->setMessageId(0);
    m_service->setLatestVersion(0);
}

void TestReferenceEndpoints::spotlightListsFlightsInTheAir()
{
    const QJsonObject payload = payloadOf(fetch(m_network, url(QStringLiteral("api.php?r=spotlight")))).toObject();
    const QJsonArray flights = payload.value(QStringLiteral("activeFlights")).toArray();
    QVERIFY(flights.size() > 100);
    QVERIFY(flights.size() <= 1000);
    for (const QJsonValue& flight : flights) {
        QVERIFY(flight.toObject().value(QStringLiteral("flightno")).isString());
        QVERIFY(flight.toObject().value(QStringLiteral("callsign")).isString());
    }
}

void TestReferenceEndpoints::volcanicAshAreasArePolygonsOfLatLon()
{
    const Fetched fetched = fetch(m_network, url(QStringLiteral("APPAPIv2/vaa.php")));
    QCOMPARE(fetched.status, 200);
    const QJsonObject reply = fetched.json().object();
    QVERIFY(reply.contains(QStringLiteral("position")));
    int areas = 0;
    for (auto it = reply.begin(); it != reply.end(); ++it) {
        if (it.key() == QLatin1String("position"))
            continue;
        const QJsonArray points = it.value().toArray();
        QVERIFY(points.size() >= 3);
        for (const QJsonValue& point : points) {
            QVERIFY(point.toObject().value(QStringLiteral("lat")).isDouble());
            QVERIFY(point.toObject().value(QStringLiteral("lon")).isDouble());
        }
        ++areas;
    }
    QVERIFY(areas >= 1);
    QCOMPARE(fetch(m_network, url(QStringLiteral("APPAPIv2/vaa.php"))).body, fetched.body);
}

void TestReferenceEndpoints::notFoundPagesEscapeWhatTheyAreGiven()
{
    const Fetched byFlight = fetch(m_network, url(QStringLiteral("APPAPIv3/playback/notfoundfaq.php?flightno=BA117")));
    QCOMPARE(byFlight.status, 200);
    QVERIFY(byFlight.header("Content-Type").startsWith("text/html"));
    QVERIFY(byFlight.body.contains("BA117"));
    const Fetched byHex = fetch(m_network, url(QStringLiteral("APPAPIv3/playback/notfoundfaq.php?adshex=4ca87d")));
    QCOMPARE(byHex.status, 200);
    QVERIFY(byHex.body.contains("4CA87D"));
    QCOMPARE(
        fetch(m_network, url(QStringLiteral("APPAPIv3/playback/notfoundfaq.php?flightno=%3Cscript%3E"))).status, 400);
}

void TestReferenceEndpoints::malformedParametersGetBadRequest_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("path without adshex") << QStringLiteral("APPAPIv4/planeFlightPath.php?timestamp=1&flightno=BA1");
    QTest::newRow("path with bad adshex")
        << QStringLiteral("APPAPIv4/planeFlightPath.php?adshex=4CA87D4CA87D&timestamp=1&flightno=BA1");
    QTest::newRow("path with bad timestamp")
        << QStringLiteral("APPAPIv4/planeFlightPath.php?adshex=4CA87D&timestamp=soon&flightno=BA1");
    QTest::newRow("playback path without id") << QStringLiteral("APPAPIv4/playback/planeFlightPath.php?timestamp=1");
    QTest::newRow("playback path with id 0")
        << QStringLiteral("APPAPIv4/playback/planeFlightPath.php?flight_id=0&timestamp=1");
    QTest::newRow("chunk before 2000") << QStringLiteral("APPAPIv4/playback/planeUpdate.php?utc=0&firstPoll=1");
    QTest::newRow("chunk without utc") << QStringLiteral("APPAPIv4/playback/planeUpdate.php?firstPoll=1");
    QTest::newRow("chunk with bad firstPoll")
        << QStringLiteral("APPAPIv4/playback/planeUpdate.php?utc=1&firstPoll=yes");
    QTest::newRow("web api without r") << QStringLiteral("api.php");
    QTest::newRow("web api unknown r") << QStringLiteral("api.php?r=launchMissiles");
    QTest::newRow("metadata without f") << QStringLiteral("api.php?r=metadata");
    QTest::newRow("metadata with a path") << QStringLiteral("api.php?r=metadata&f=../../etc/passwd");
    QTest::newRow("detail without adshex") << QStringLiteral("api.php?r=aircraftMetadata&type=0&isPlayback=0");
    QTest::newRow("detail without type") << QStringLiteral("api.php?r=aircraftMetadata&adshex=4CA87D&isPlayback=0");
    QTest::newRow("detail neither full nor poll") << QStringLiteral("api.php?r=aircraftMetadata&adshex=4CA87D&type=0");
    QTest::newRow("detail both full and poll")
        << QStringLiteral("api.php?r=aircraftMetadata&adshex=4CA87D&type=0&isPlayback=0&isPoll=1");
    QTest::newRow("detail with bad flightID")
        << QStringLiteral("api.php?r=aircraftMetadata&adshex=4CA87D&type=0&isPlayback=1&flightID=x");
    QTest::newRow("message poll without bundle")
        << QStringLiteral("APPAPIv2/TARNPoll/tarnPOLL.php?lastMessage=0&seenVersion=0&currentVersion=1");
    QTest::newRow("message poll bad lastMessage")
        << QStringLiteral("APPAPIv2/TARNPoll/tarnPOLL.php?bundleID=a&lastMessage=x&seenVersion=0&currentVersion=1");
    QTest::newRow("not found page with both")
        << QStringLiteral("APPAPIv3/playback/notfoundfaq.php?flightno=BA1&adshex=4CA87D");
    QTest::newRow("not found page with neither") << QStringLiteral("APPAPIv3/playback/notfoundfaq.php");
    QTest::newRow("logo without code") << QStringLiteral("flightstatus/v2/getLogo3x.php?requestThumb=1");
    QTest::newRow("logo with lower-case code")
        << QStringLiteral("flightstatus/v2/getLogo3x.php?airlineCode=baw&requestThumb=1");
    QTest::newRow("type picture without type")
        << QStringLiteral("flightstatus/v1/getImage.php?airlineCode=BAW&skipFuzzy=1");
    QTest::newRow("photo with bad size") << QStringLiteral("photos/photo.php?adshex=4CA87D&index=0&size=huge");
    QTest::newRow("photo with bad index") << QStringLiteral("photos/photo.php?adshex=4CA87D&index=7&size=thumb");
}

void TestReferenceEndpoints::malformedParametersGetBadRequest()
{
    QFETCH(QString, path);
    const Fetched fetched = fetch(m_network, url(path));
    QCOMPARE(fetched.status, 400);
    const QJsonObject error = fetched.json().object();
    QCOMPARE(error.value(QStringLiteral("success")), QJsonValue(false));
    QVERIFY(!error.value(QStringLiteral("payload")).toString().isEmpty());
}

QTEST_MAIN(TestReferenceEndpoints)
#include "tst_referenceendpoints.moc"
