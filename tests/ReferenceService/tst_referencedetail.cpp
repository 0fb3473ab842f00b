/*
 * Checks the detail replies of an in-process reference service against its own live rows. One
 * service and one snapshot of rows are set up at the start and shared by the tests, which look up
 * aircraft by their hex key. Wide scans call the service directly, while checks of status, headers
 * and pictures go through HTTP. Tests that need a certain kind of aircraft search the rows for the
 * first one that fits, so they depend on the variety in the fixture data. The rows belong to one
 * fixed time, so a test that moves the service's clock must put it back.
 */
#include "ServiceTestSupport.h"

#include <QImage>
#include <QUrlQuery>

#include <functional>

using namespace refsvctest;

// The aircraft detail ("r=aircraftMetadata"), its poll, its photos and the live rows' placeholders.
class TestReferenceDetail : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fullDetailHoldsEveryKeyTheSectionsRead();
    void detailAgreesWithTheLivePoll();
    void pollHoldsWholeTimeBoundSectionsOfTheFullReply();
    void someAircraftLackSectionsOrValues();
    void privateAircraftHaveNoScheduleNorAirlineData();
    void photoRecordsPointAtPicturesAndPagesTheServiceServes();
    void someGalleryPhotosCarryNoCredit();
    // Qt Test pairs this slot with the test of the same name without the suffix and runs that test
    // once for each row added here.
    void photosAreServedOnlyForTheRecordsListed_data();
    void photosAreServedOnlyForTheRecordsListed();
    void detailIsTheSameForTheSameSeedAndTime();
    void placeholdersStandInForMissingIdentifiersOnlyWhenAsked();

private:
    // Takes paths without a leading slash, such as "api.php?r=...", and resolves them against the
    // address the service listens on, so no test has to know the port.
    QUrl url(const QString& pathAndQuery) const { return m_service->baseUrl().resolved(QUrl(pathAndQuery)); }
    // The detail payload of an aircraft, asked in-process (many aircraft are scanned).
    QJsonObject detailOf(const QString& hex, bool poll = false);
    // The first aircraft of the poll whose row and detail pass the test.
    std::pair<QString, QJsonObject> findAircraft(
        const std::function<bool(const QJsonArray&, const QJsonObject&)>& test);

    // Shared by all tests, so a changed setting stays in force for the tests that run afterwards.
    std::unique_ptr<refsvc::ReferenceService> m_service;
    QNetworkAccessManager m_network;
    // Keyed by hex, each value being one row array. The tests read index 0 as the type code, 1 as
    // the route, 2 as the registration, 3 as the callsign, 6 as the altitude, 8 as the ground
    // speed and 11 as the flight number.
    QJsonObject m_rows;
};

namespace {

// A body that isn't JSON, or whose "success" is anything but the boolean true (the text "true" or
// the number 1 included), gives Undefined. Callers that then use toObject() see an empty object,
// so a failed request shows up as missing keys.
QJsonValue payloadOf(const QByteArray& body)
{
    const QJsonObject envelope = QJsonDocument::fromJson(body).object();
    if (envelope.value(QStringLiteral("success")) != QJsonValue(true))
        return QJsonValue(QJsonValue::Undefined);
    return envelope.value(QStringLiteral("payload"));
}

// An absent section reads as Undefined and fails the type test. An empty photos list still passes,
// so callers that need a picture must check the size themselves.
bool hasAllSections(const QJsonObject& payload)
{
    for (const char* section : { "statusData", "flightData", "aircraftData", "dynamic" }) {
        if (!payload.value(QLatin1String(section)).isObject())
            return false;
    }
    return payload.value(QStringLiteral("photos")).isArray();
}

} // namespace

void TestReferenceDetail::initTestCase()
{
    m_service = std::make_unique<refsvc::ReferenceService>(fixtureData(), fixtureOptions());
    // A failure here stops the whole run, because Qt Test runs no test function after
    // initTestCase() has failed.
    QVERIFY(m_service->listen());
    m_rows = liveRows(m_network, *m_service);
    // The searches for rare kinds of aircraft and the share limits in
    // someAircraftLackSectionsOrValues() need a large sample to mean anything.
    QVERIFY(m_rows.size() > 1000);
}

// Goes through replyTo() instead of the network, which keeps scans over more than a thousand rows
// cheap. A status other than 200 gives an empty object, the same result as an unsuccessful
// envelope.
QJsonObject TestReferenceDetail::detailOf(const QString& hex, bool poll)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("r"), QStringLiteral("aircraftMetadata"));
    query.addQueryItem(QStringLiteral("adshex"), hex);
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("0"));
    // Exactly one of the two parameters is sent: isPoll=1 for the short reply, isPlayback=0 for
    // the full one.
    query.addQueryItem(poll ? QStringLiteral("isPoll") : QStringLiteral("isPlayback"),
        poll ? QStringLiteral("1") : QStringLiteral("0"));
    const refsvc::Reply reply = m_service->replyTo("GET", QStringLiteral("/api.php"), query);
    return reply.status == 200 ? payloadOf(reply.body).toObject() : QJsonObject();
}

std::pair<QString, QJsonObject> TestReferenceDetail::findAircraft(
    const std::function<bool(const QJsonArray&, const QJsonObject&)>& test)
{
    // QJsonObject keeps its keys sorted, so the same rows and test pick the same aircraft on every
    // run. Each step builds a full detail reply, and the walk ends at the first match.
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        const QJsonObject detail = detailOf(it.key());
        if (test(it.value().toArray(), detail))
            return { it.key(), detail };
    }
    // An empty hex means that nothing matched. Callers check for it before using the pair, or they
    // would go on to test an empty detail.
    return {};
}

void TestReferenceDetail::fullDetailHoldsEveryKeyTheSectionsRead()
{
    const auto [hex, found] = findAircraft([](const QJsonArray& row, const QJsonObject& detail) {
        // Some aircraft lack sections or single values by design, so the search insists on one
        // that has the optional ones this test reads, including all 13 entries of "dynamic".
        return row.at(6).toDouble() > 20000 && row.at(11).isString() && hasAllSections(detail)
            && detail.value(QStringLiteral("aircraftData")).toObject().contains(QStringLiteral("airlineICAO"))
            && detail.value(QStringLiteral("aircraftData")).toObject().contains(QStringLiteral("aicraftOperator"))
            && detail.value(QStringLiteral("dynamic")).toObject().size() == 13
            && !detail.value(QStringLiteral("photos")).toArray().isEmpty();
    });
    QVERIFY(!hex.isEmpty());
    const QJsonArray row = m_rows.value(hex).toArray();
    // Over HTTP, as the client asks: flight number and callsign given.
    const Fetched fetched = fetch(m_network,
        url(QStringLiteral("api.php?r=aircraftMetadata&adshex=%1&flightno=%2&callsign=%3&type=0&isPlayback=0")
                .arg(hex, row.at(11).toString(), row.at(3).toString())));
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.header("Content-Type"), QByteArray("application/json"));
    const QJsonObject payload = payloadOf(fetched.body).toObject();
    // The search asked in-process and without flight number or callsign, so equality also shows
    // that neither the transport nor those two parameters alter the payload for this aircraft.
    QCOMPARE(payload, found);

    const QJsonObject status = payload.value(QStringLiteral("statusData")).toObject();
    // These must be JSON numbers, not texts. The key is passed as the message so that a failure
    // names the value at fault.
    for (const char* key :
        { "depSchdUTC", "depEstUTC", "depActUTC", "arrSchdUTC", "arrEstUTC", "depOffset", "arrOffset" })
        QVERIFY2(status.value(QLatin1String(key)).isDouble(), key);
    QVERIFY(!status.contains(QStringLiteral("arrActUTC"))); // still in the air
    // Offsets are whole seconds of at most 14 hours either way, 14 * 3600 = 50400. For example
    // 7200 passes, while 7200.5 differs from its floor and fails.
    for (const char* key : { "depOffset", "arrOffset" }) {
        const double offset = status.value(QLatin1String(key)).toDouble();
        QCOMPARE(offset, std::floor(offset));
        QVERIFY(std::abs(offset) <= 14 * 3600);
    }

    const QJsonObject flight = payload.value(QStringLiteral("flightData")).toObject();
    for (const char* key :
        { "journeyTime", "daysOfOperation", "serviceType", "seats", "freightClass", "freightCapacity" })
        QVERIFY2(flight.value(QLatin1String(key)).isString(), key);
    // An empty list is accepted. Only the elements that are present have to be texts.
    for (const char* key : { "routing", "passengerClasses", "codeshares" }) {
        QVERIFY2(flight.value(QLatin1String(key)).isArray(), key);
        for (const QJsonValue& element : flight.value(QLatin1String(key)).toArray())
            QVERIFY2(element.isString(), key);
    }
    bool capacityIsNumber = false;
    // toInt() accepts only a text that is a number throughout: "12000" passes, "12000 kg" doesn't.
    flight.value(QStringLiteral("freightCapacity")).toString().toInt(&capacityIsNumber);
    QVERIFY(capacityIsNumber); // the client adds the unit
    // Days are digits from 1 to 7, as in "135". The empty text matches too, since some flights are
    // sent with no days at all.
    QVERIFY(QRegularExpression(QStringLiteral("^[1-7]*$"))
                .match(flight.value(QStringLiteral("daysOfOperation")).toString())
                .hasMatch());

    const QJsonObject aircraft = payload.value(QStringLiteral("aircraftData")).toObject();
    for (const QJsonValue& value : aircraft)
        QVERIFY(value.isString());
    // Keys are matched letter for letter, "aicraftOperator" included, so a spelling changed here
    // no longer finds the value in the reply.
    for (const char* key : { "airlineICAO", "aircraftFullType", "aircraftAgeString", "rolloutDate", "deliveredDate",
             "registeredDate", "typeCode", "engineString", "aicraftOperator", "airlineATCCallsign" })
        QVERIFY2(aircraft.contains(QLatin1String(key)), key);
    QCOMPARE(aircraft.value(QStringLiteral("typeCode")).toString(), row.at(0).toString());
    // The airline code is expected to be the first three characters of the callsign: "ABC123"
    // gives "ABC".
    QCOMPARE(aircraft.value(QStringLiteral("airlineICAO")).toString(), row.at(3).toString().left(3));

    // Every extended live value is a text holding a decimal number.
    const QJsonObject dynamic = payload.value(QStringLiteral("dynamic")).toObject();
    QCOMPARE(dynamic.size(), 13);
    for (auto it = dynamic.begin(); it != dynamic.end(); ++it) {
        bool isNumber = false;
        // A value sent as a JSON number would turn into an empty text here and fail, so the check
        // covers both the type and the content.
        it.value().toString().toDouble(&isNumber);
        QVERIFY2(it.value().isString() && isNumber, qPrintable(it.key()));
    }
}

void TestReferenceDetail::detailAgreesWithTheLivePoll()
{
    int checked = 0;
    // The limit of 40 counts aircraft that were compared, not those visited, because the ones
    // skipped below don't raise the counter.
    for (auto it = m_rows.begin(); it != m_rows.end() && checked < 40; ++it) {
        const QJsonArray row = it.value().toArray();
        const QJsonObject detail = detailOf(it.key());
        const QJsonObject status = detail.value(QStringLiteral("statusData")).toObject();
        const QJsonObject dynamic = detail.value(QStringLiteral("dynamic")).toObject();
        // Only aircraft with a route, a timetable, extended live values and flight data can be
        // compared. The others are valid replies, so they are passed over and not failed.
        if (!row.at(1).isString() || !status.contains(QStringLiteral("depSchdUTC")) || dynamic.isEmpty()
            || !detail.value(QStringLiteral("flightData")).isObject())
            continue;
        ++checked;
        // A route "AAA-BBB" splits into "AAA" and "BBB", the departure and the arrival. The
        // routing list must hold the same parts in the same order.
        const QStringList route = row.at(1).toString().split(QLatin1Char('-'));
        QCOMPARE(status.value(QStringLiteral("departureApt")).toString(), route.value(0));
        QCOMPARE(status.value(QStringLiteral("arrivalApt")).toString(), route.value(1));
        QCOMPARE(detail.value(QStringLiteral("flightData")).toObject().value(QStringLiteral("routing")).toArray(),
            QJsonArray::fromStringList(route));
        // The aircraft is listed, so it has left the gate and not yet reached the other one.
        QVERIFY(status.value(QStringLiteral("depActUTC")).toDouble() <= double(fixedNow));
        QVERIFY(!status.contains(QStringLiteral("arrActUTC")));
        QVERIFY(status.value(QStringLiteral("arrEstUTC")).toDouble() > double(fixedNow));
        QVERIFY(status.value(QStringLiteral("arrSchdUTC")).toDouble()
            > status.value(QStringLiteral("depSchdUTC")).toDouble());
        // The air speed is the listed ground speed corrected by the wind.
        const double trueAirSpeed = dynamic.value(QStringLiteral("trueAirSpeed")).toString().toDouble();
        const double wind = dynamic.value(QStringLiteral("windSpeed")).toString().toDouble();
        // The wind can add to or take from the ground speed, and 40 more is allowed as slack. With
        // a ground speed of 450 and a wind of 60, an air speed from 350 to 550 passes.
        QVERIFY2(std::abs(trueAirSpeed - row.at(8).toDouble()) <= wind + 40, qPrintable(it.key()));
        // Level, climbing or descending as the listed altitude and the selected one say.
        const double verticalRate = dynamic.value(QStringLiteral("vertRate")).toString().toDouble();
        const double selected = dynamic.value(QStringLiteral("selectedAltitude")).toString().toDouble();
        // The margin of 500 lets an aircraft sit slightly beyond its selected altitude. Climbing
        // at 20000 needs a selected altitude of at least 19500, descending at 20000 one of at most
        // 20500. A rate of zero is not checked.
        if (verticalRate > 0)
            QVERIFY(selected >= row.at(6).toDouble() - 500);
        if (verticalRate < 0)
            QVERIFY(selected <= row.at(6).toDouble() + 500);
    }
    // Without this the test would pass with nothing compared if every aircraft were skipped above.
    QVERIFY(checked >= 20);
}

void TestReferenceDetail::pollHoldsWholeTimeBoundSectionsOfTheFullReply()
{
    const auto [hex, full] = findAircraft([](const QJsonArray& row, const QJsonObject& detail) {
        return row.at(6).toDouble() > 10000 && hasAllSections(detail);
    });
    QVERIFY(!hex.isEmpty());
    const Fetched fetched
        = fetch(m_network, url(QStringLiteral("api.php?r=aircraftMetadata&adshex=%1&type=0&isPoll=1").arg(hex)));
    QCOMPARE(fetched.status, 200);
    const QJsonObject poll = payloadOf(fetched.body).toObject();
    QStringList keys = poll.keys();
    keys.sort();
    // The poll must hold these two sections and nothing else, so a further section added to the
    // poll reply fails here.
    QCOMPARE(keys, QStringList({ QStringLiteral("dynamic"), QStringLiteral("statusData") }));
    QCOMPARE(poll.value(QStringLiteral("statusData")), full.value(QStringLiteral("statusData")));
    QCOMPARE(poll.value(QStringLiteral("dynamic")), full.value(QStringLiteral("dynamic")));

    // A minute later the sections are sent whole again, with the values of that minute.
    m_service->setFixedTime(fixedNow + 60);
    const QJsonObject later = detailOf(hex, true);
    // The clock goes back before the next comparison, not at the end of the test. A failing
    // QCOMPARE returns at once and would leave the later tests a minute ahead of m_rows.
    m_service->setFixedTime(fixedNow);
    // Only the names of the live values are compared, since the values themselves may move within
    // the minute. The scheduled departure below must stay the same.
    QCOMPARE(later.value(QStringLiteral("dynamic")).toObject().keys(),
        full.value(QStringLiteral("dynamic")).toObject().keys());
    QCOMPARE(later.value(QStringLiteral("statusData")).toObject().value(QStringLiteral("depSchdUTC")),
        full.value(QStringLiteral("statusData")).toObject().value(QStringLiteral("depSchdUTC")));
}

void TestReferenceDetail::someAircraftLackSectionsOrValues()
{
    // Counts, for each section or value, the aircraft that come without it. The counts are judged
    // together after the scan.
    QHash<QString, int> lacking;
    int scanned = 0;
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it, ++scanned) {
        const QJsonObject detail = detailOf(it.key());
        for (const char* section : { "statusData", "flightData", "aircraftData", "dynamic", "photos" }) {
            if (!detail.contains(QLatin1String(section)))
                ++lacking[QLatin1String(section)];
        }
        const QJsonObject aircraft = detail.value(QStringLiteral("aircraftData")).toObject();
        // A value counts as lacking only when its section is there. Otherwise each missing section
        // would also raise the counts of the values inside it.
        if (detail.contains(QStringLiteral("aircraftData")) && !aircraft.contains(QStringLiteral("firstFlightDate")))
            ++lacking[QStringLiteral("firstFlightDate")];
        if (detail.contains(QStringLiteral("aircraftData")) && !aircraft.contains(QStringLiteral("lineNumber")))
            ++lacking[QStringLiteral("lineNumber")];
        const QJsonObject dynamic = detail.value(QStringLiteral("dynamic")).toObject();
        if (!dynamic.isEmpty() && !dynamic.contains(QStringLiteral("rollAngle")))
            ++lacking[QStringLiteral("rollAngle")];
        // Counts the days sent as an empty text. An absent key reads as Undefined, which is not
        // equal to an empty text, so private flights without a timetable don't add to this count.
        if (detail.value(QStringLiteral("flightData")).toObject().value(QStringLiteral("daysOfOperation"))
            == QJsonValue(QString()))
            ++lacking[QStringLiteral("daysOfOperation")];
        if (aircraft.contains(QStringLiteral("airlineICAO")) && !aircraft.contains(QStringLiteral("aicraftOperator")))
            ++lacking[QStringLiteral("aicraftOperator")];
        if (!dynamic.isEmpty() && !dynamic.contains(QStringLiteral("indicatedAirSpeed")))
            ++lacking[QStringLiteral("indicatedAirSpeed")];
        // A thumbnail on another site, which the client must not fetch.
        const QJsonArray photos = detail.value(QStringLiteral("photos")).toArray();
        if (!photos.isEmpty()
            && QUrl(photos.first().toObject().value(QStringLiteral("thumbnailPath")).toString()).host()
                != QLatin1String("127.0.0.1"))
            ++lacking[QStringLiteral("thumbnail of ours")];
    }
    for (const char* what :
        { "statusData", "flightData", "aircraftData", "dynamic", "photos", "firstFlightDate", "lineNumber", "rollAngle",
            "daysOfOperation", "aicraftOperator", "indicatedAirSpeed", "thumbnail of ours" }) {
        const int count = lacking.value(QLatin1String(what));
        // Each gap must occur, yet in fewer than a fifth of all scanned aircraft. The division is
        // in integers: with 1004 scanned the limit is 200, so counts from 1 to 199 pass. A gap
        // that was never seen reads as 0 and fails.
        QVERIFY2(count > 0 && count < scanned / 5,
            qPrintable(QStringLiteral("%1: %2 of %3").arg(QLatin1String(what)).arg(count).arg(scanned)));
    }
}

void TestReferenceDetail::privateAircraftHaveNoScheduleNorAirlineData()
{
    // A private flight's callsign is its registration without the dash; its detail has positions
    // and a route but no timetable and no airline.
    const auto [hex, detail] = findAircraft([](const QJsonArray& row, const QJsonObject& detail) {
        // The registration must be a text, because a null registration and a null callsign would
        // both read as empty and so match each other. With "D-ABCD" the callsign looked for is
        // "DABCD".
        return row.at(2).isString() && row.at(3).toString() == row.at(2).toString().remove(QLatin1Char('-'))
            && hasAllSections(detail);
    });
    QVERIFY(!hex.isEmpty());
    const QJsonObject status = detail.value(QStringLiteral("statusData")).toObject();
    QVERIFY(status.contains(QStringLiteral("departureApt")));
    // The search made sure that every section is present, so a key missing here was left out of
    // its section and didn't vanish along with it.
    QVERIFY(!status.contains(QStringLiteral("depSchdUTC")));
    QVERIFY(!detail.value(QStringLiteral("aircraftData")).toObject().contains(QStringLiteral("airlineICAO")));
    QVERIFY(!detail.value(QStringLiteral("flightData")).toObject().contains(QStringLiteral("daysOfOperation")));
}

void TestReferenceDetail::photoRecordsPointAtPicturesAndPagesTheServiceServes()
{
    const auto [hex, detail] = findAircraft([](const QJsonArray&, const QJsonObject& detail) {
        const QJsonArray photos = detail.value(QStringLiteral("photos")).toArray();
        // At least two photos are wanted so that the loop goes beyond index 0. The host check
        // passes over aircraft whose first thumbnail lies on another site, which this test must
        // not fetch.
        return photos.size() >= 2
            && QUrl(photos.first().toObject().value(QStringLiteral("thumbnailPath")).toString()).host()
            == QLatin1String("127.0.0.1");
    });
    QVERIFY(!hex.isEmpty());
    const QJsonArray photos = detail.value(QStringLiteral("photos")).toArray();
    for (const QJsonValue& value : photos) {
        const QJsonObject record = value.toObject();
        for (const QJsonValue& field : record)
            QVERIFY(field.isString());
        const Fetched thumb = fetch(m_network, QUrl(record.value(QStringLiteral("thumbnailPath")).toString()));
        QCOMPARE(thumb.status, 200);
        QCOMPARE(thumb.header("Content-Type"), QByteArray("image/png"));
        QCOMPARE(QImage::fromData(thumb.body, "PNG").size(), QSize(160, 107));
        // The gallery appends "=s" and its width to the full path.
        const QString fullPath = record.value(QStringLiteral("fullPath")).toString();
        // QUrl::port() gives -1 when an address names no port, so the full path has to carry the
        // service's port explicitly.
        QCOMPARE(QUrl(fullPath).port(), int(m_service->port()));
        const Fetched full = fetch(m_network, QUrl(fullPath + QStringLiteral("=s1024")));
        QCOMPARE(full.status, 200);
        // The height follows from the width in a ratio near 3:2, but the exact pixels count: 1024
        // * 2 / 3 is 682.67 and 682 is expected, while for the thumbnail 160 * 2 / 3 is 106.67 and
        // 107 is expected.
        QCOMPARE(QImage::fromData(full.body, "PNG").size(), QSize(1024, 682));
        // Without a width suffix the same path is served 800 pixels wide.
        QCOMPARE(QImage::fromData(fetch(m_network, QUrl(fullPath)).body, "PNG").width(), 800);
        // The shared page is named by its last path component.
        const QUrl page(record.value(QStringLiteral("ningURL")).toString());
        // The slash in front makes the whole last component match. Without it, a page name that
        // merely ends in the photo's name would pass too.
        QVERIFY(page.path().endsWith(QLatin1String("/") + QUrl(fullPath).fileName()));
        const Fetched shared = fetch(m_network, page);
        QCOMPARE(shared.status, 200);
        QVERIFY(shared.header("Content-Type").startsWith("text/html"));
    }
}

void TestReferenceDetail::someGalleryPhotosCarryNoCredit()
{
    int credited = 0;
    int uncredited = 0;
    // Stops after the first aircraft by which both kinds of record have been seen, since one of
    // each is enough.
    for (auto it = m_rows.begin(); it != m_rows.end() && (credited == 0 || uncredited == 0); ++it) {
        for (const QJsonValue& record : detailOf(it.key()).value(QStringLiteral("photos")).toArray()) {
            if (record.toObject().contains(QStringLiteral("authorText")))
                ++credited;
            else
                ++uncredited;
        }
    }
    QVERIFY(credited > 0);
    QVERIFY(uncredited > 0);
}

void TestReferenceDetail::photosAreServedOnlyForTheRecordsListed_data()
{
    // The paths are templates. The test fills in {hex}, {count} and {unused} once it has picked an
    // aircraft. A path of the wrong form expects 400, a well-formed one that names nothing listed
    // expects 404.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("width too small") << QStringLiteral("photos/full/{hex}-0=s10") << 400;
    QTest::newRow("width too large") << QStringLiteral("photos/full/{hex}-0=s99999") << 400;
    QTest::newRow("hex with a letter too many") << QStringLiteral("photos/full/{hex}G-0=s1024") << 400;
    QTest::newRow("width in capitals") << QStringLiteral("photos/full/{hex}-0=S1024") << 400;
    QTest::newRow("no index") << QStringLiteral("photos/full/{hex}") << 400;
    // Photo indexes start at 0, so the count itself is the first index past the end: with 2
    // photos, 0 and 1 exist and 2 must give 404.
    QTest::newRow("photo past the last") << QStringLiteral("photos/full/{hex}-{count}=s1024") << 404;
    QTest::newRow("thumbnail past the last")
        << QStringLiteral("photos/photo.php?adshex={hex}&index={count}&size=thumb") << 404;
    QTest::newRow("page past the last") << QStringLiteral("web/photo/{hex}-{count}") << 404;
    QTest::newRow("page with a width") << QStringLiteral("web/photo/{hex}-0=s1024") << 400;
    QTest::newRow("unknown aircraft") << QStringLiteral("photos/full/{unused}-0") << 404;
}

void TestReferenceDetail::photosAreServedOnlyForTheRecordsListed()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    const auto [hex, detail] = findAircraft([](const QJsonArray&, const QJsonObject& detail) {
        const qsizetype count = detail.value(QStringLiteral("photos")).toArray().size();
        // At least one photo makes index 0 exist, so the rows that use it with a bad width fail
        // for the width alone. The upper bound keeps {count} at 3 or less.
        return count >= 1 && count < 4;
    });
    QVERIFY(!hex.isEmpty());
    quint32 unused = 0;
    // Counts up from 0 to the first hex that no simulated aircraft holds, so the "unknown
    // aircraft" row doesn't rely on a fixed number staying free.
    while (m_service->simulation().slotWithHex(unused))
        ++unused;
    // The free number is written as six upper-case hex digits padded with zeros: 0 becomes
    // "000000" and 10 becomes "00000A".
    path.replace(QStringLiteral("{hex}"), hex)
        .replace(QStringLiteral("{count}"), QString::number(detail.value(QStringLiteral("photos")).toArray().size()))
        .replace(QStringLiteral("{unused}"), QStringLiteral("%1").arg(unused, 6, 16, QLatin1Char('0')).toUpper());
    const Fetched fetched = fetch(m_network, url(path));
    QCOMPARE(fetched.status, status);
    // Refusals carry the JSON envelope as well, with "success" as the boolean false. A body that
    // isn't JSON would read as Undefined and fail.
    QCOMPARE(fetched.json().object().value(QStringLiteral("success")), QJsonValue(false));
}

void TestReferenceDetail::detailIsTheSameForTheSameSeedAndTime()
{
    // A second service built from the same data and options runs beside the first, so equal
    // replies can't come from state shared through one instance.
    refsvc::ReferenceService twin(fixtureData(), fixtureOptions());
    QVERIFY(twin.listen());
    const QString hex = m_rows.begin().key();
    const QString path = QStringLiteral("api.php?r=aircraftMetadata&adshex=%1&type=0&isPlayback=0").arg(hex);
    const QByteArray mine = fetch(m_network, url(path)).body;
    // The photo records name the host they were asked on.
    const QByteArray theirs = fetch(m_network, twin.baseUrl().resolved(QUrl(path))).body;
    // The twin's address is replaced by the first service's before comparing. After that the
    // bodies must agree byte for byte, key order and number format included.
    QCOMPARE(QByteArray(theirs).replace(twin.baseUrl().toEncoded(), m_service->baseUrl().toEncoded()), mine);
    // Asking the first service again must give the same bytes, so answering a request may not
    // change later answers.
    QCOMPARE(fetch(m_network, url(path)).body, mine);
}

void TestReferenceDetail::placeholdersStandInForMissingIdentifiersOnlyWhenAsked()
{
    refsvc::ServiceOptions options = fixtureOptions();
    options.placeholderIdentifiers = true;
    refsvc::ReferenceService withPlaceholders(fixtureData(), options);
    QVERIFY(withPlaceholders.listen());
    const QJsonObject rows = liveRows(m_network, withPlaceholders);
    // Placeholders may fill cells but not add or drop aircraft. The loop below also relies on this
    // when it looks up each row by the same key.
    QCOMPARE(rows.keys(), m_rows.keys());
    int registrations = 0, callsigns = 0, flightNumbers = 0;
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        const QJsonArray plain = it.value().toArray();
        const QJsonArray marked = rows.value(it.key()).toArray();
        for (int index = 0; index < plain.size(); ++index) {
            if (plain.at(index) == marked.at(index))
                continue;
            // A cell may differ only where the plain row has null, so a real identifier is never
            // replaced by a placeholder.
            QVERIFY2(plain.at(index).isNull(), qPrintable(it.key()));
            const QString placeholder = marked.at(index).toString();
            if (index == 2) {
                QVERIFY(placeholder == QLatin1String("z.NO-REG") || placeholder == QLatin1String("zNO-REG"));
                ++registrations;
            } else if (index == 3) {
                // The callsign placeholder contains the aircraft's own hex, which makes it
                // different for each aircraft, unlike the registration placeholder.
                QCOMPARE(placeholder, QStringLiteral("z.NO-") + it.key());
                ++callsigns;
            } else {
                // Index 11 is the only other cell that may differ. Its placeholder is an empty
                // text, and isString() is needed to tell that from null, which also reads as
                // empty.
                QCOMPARE(index, 11);
                QVERIFY(marked.at(index).isString() && placeholder.isEmpty());
                ++flightNumbers;
            }
        }
    }
    // Each kind of placeholder must have turned up at least once, or the branches above would have
    // proved nothing.
    QVERIFY(registrations > 0);
    QVERIFY(callsigns > 0);
    QVERIFY(flightNumbers > 0);
    // The client sends a placeholder callsign back in its detail request.
    const Fetched detail = fetch(m_network,
        withPlaceholders.baseUrl().resolved(
            QUrl(QStringLiteral("api.php?r=aircraftMetadata&adshex=%1&flightno=&callsign=z.NO-%1&type=0&isPlayback=0")
                     .arg(m_rows.begin().key()))));
    QCOMPARE(detail.status, 200);
}

QTEST_MAIN(TestReferenceDetail)
#include "tst_referencedetail.moc"
